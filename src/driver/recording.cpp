// The recording engine: Start input and the input interrupt routine, which fill one voice data
// block of the VoiceBuffer chunk by chunk through the transferBuffer.
//
// The block at blockOffset: +0 type 1, +1..+3 length (grows by each chunk as it starts; corrected
// at the end by the bytes not transferred, plus 2), +4 the time constant, +5 pack code 0, samples
// from +6. The request's length counts the 6-byte header and one byte more, so the samples may
// fill length - 7 bytes. The first chunk is transferSize - 32 bytes, every later one 4096 or the
// rest, so with the samples 32 bytes past a 4096-byte boundary no chunk crosses 64 KiB.
//
// Start input refuses with 2, changing nothing: a length of 7 or less; a rate below 3906 Hz (the
// time constant would wrap); a capacity above 16,777,213 bytes (the 24-bit length field would
// wrap); a block whose samples do not start 32 bytes past a 4096-byte boundary; a block that does
// not fit in the VoiceBuffer.
//
// The transferBuffer is cleared after every copy, so the unrecorded rest of a stopped chunk reads
// as zeros. Once a chunk has been copied no chunk is under way (chunkLength 0) until the next one
// starts, so the ender never copies a chunk twice; once Stop has begun, no new chunk starts.
#include "driver/rate_clock.h"
#include "driver/voice_driver.h"

#include <algorithm>

namespace driver {

namespace {
constexpr uint16_t kChunkSize = 4096;
constexpr uint16_t kFirstChunkShortfall = 32;
constexpr uint32_t kBlockOverhead = 7; // 6 header bytes and the terminator's
constexpr uint32_t kLargestCapacity = 0xFFFFFF - 2;
constexpr uint8_t kVoiceDataType = 1;
constexpr uint8_t kUnpacked = 0;
} // namespace

uint16_t VoiceDriver::startInput(const DriverRequest& r) {
    DriverContext& c = context_;
    if (c.ioState != IoState::Idle) return kResultBusy;
    const uint32_t length = uint32_t(r.lengthHigh) << 16 | r.lengthLow;
    if (length <= kBlockOverhead || r.value < kLowestRate) return kInputRefused;
    const uint32_t capacity = length - kBlockOverhead;
    if (capacity > kLargestCapacity) return kInputRefused;
    if ((r.blockOffset + 6u) % kChunkSize != kFirstChunkShortfall) return kInputRefused;
    const uint32_t extent = measureVoiceBuffer();
    if (uint64_t(r.blockOffset) + length > extent) return kInputRefused;

    run_ = RunGuard{};
    run_.extent = extent;
    c.ioState = IoState::Input;
    c.blockRemaining = capacity;
    c.recordTimeConstant = timeConstantForRate(r.value);
    if (!sendDsp({uint8_t(DspCommand::SetTimeConstant), c.recordTimeConstant})) {
        c.ioState = IoState::Idle; // nothing hooked yet: the run ends before it began
        return kResultOk;
    }
    c.stopRequested = 0;
    c.currentBlock = pc::FarPtr{r.blockOffset, c.voiceBuffer.selector};
    c.dataPosition = advancePosition(c.currentBlock, 6);
    c.transferPhysical = physicalAddress(c.transferSegment, 0);

    pc::Memory& memory = machine_.memory();
    memory.write8(c.currentBlock, kVoiceDataType);
    writeField(advancePosition(c.currentBlock, 1), 3, 0);
    memory.write8(advancePosition(c.currentBlock, 4), c.recordTimeConstant);
    memory.write8(advancePosition(c.currentBlock, 5), kUnpacked);

    c.VoiceStatus = kVoiceIdle;
    // From the hook until the first chunk is under way, an interrupt is none of this run's.
    run_.engineBusy = true;
    if (!hookIrq(inputRoutine_)) {
        c.ioState = IoState::Idle;
        run_.engineBusy = false;
        return kResultBusy;
    }
    c.VoiceStatus = kVoiceBusy;
    memory.fill(pc::FarPtr{0, c.transferSelector}, 0, c.transferSize);
    c.chunkLength = 0;
    startInputChunk(uint16_t(
        std::min<uint32_t>(uint32_t(c.transferSize - kFirstChunkShortfall), c.blockRemaining)));
    run_.engineBusy = false;
    return kResultOk;
}

void VoiceDriver::startInputChunk(uint16_t bytes) {
    DriverContext& c = context_;
    c.chunkLength = bytes;
    c.blockRemaining -= bytes;
    const pc::FarPtr lengthField = advancePosition(c.currentBlock, 1);
    writeField(lengthField, 3, (readField(lengthField, 3) + bytes) & 0xFFFFFF);
    if (!startTransfer(Direction::Input, uint8_t(DspCommand::Input8Bit), bytes)) endVoiceIo();
}

void VoiceDriver::copyInputChunk() {
    DriverContext& c = context_;
    copyChunk(Direction::Input, c.dataPosition, c.chunkLength);
    c.dataPosition = advancePosition(c.dataPosition, c.chunkLength);
    c.chunkLength = 0;
    machine_.memory().fill(pc::FarPtr{0, c.transferSelector}, 0, c.transferSize);
}

// Only the end of the chunk under way is the routine's to serve: one whose DMA has reached
// terminal count (the channel's count reads 0xFFFF). A line that pulses twice rises again just
// after the routine has acknowledged it, when the next chunk has only begun; an interrupt left
// from before the run may come while Start input is still at work. Taken for the end of a chunk,
// either would copy a transferBuffer that holds no samples yet into the block and start the next
// chunk early: a run of zeros in the take. Such an interrupt is acknowledged and ends nothing.
void VoiceDriver::inputInterrupt() {
    if (isSpuriousInterrupt()) return;
    if (run_.engineBusy || context_.chunkLength == 0 || readDmaCount() != kDmaCountFinished) {
        acknowledgeDsp();
        endOfInterrupt();
        return;
    }
    machine_.enableInterrupts();
    DriverContext& c = context_;
    if (c.ioState == IoState::Input) {
        copyInputChunk();
        if (c.blockRemaining == 0) {
            if (c.stopRequested == 0) haltDsp();
            if (c.ioState != IoState::Idle) endVoiceIo();
        } else if (c.stopRequested == 0) {
            startInputChunk(uint16_t(std::min<uint32_t>(kChunkSize, c.blockRemaining)));
        }
    }
    acknowledgeDsp();
    endOfInterrupt();
}

} // namespace driver
