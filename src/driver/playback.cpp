// The playback engine: Start output, Stop, Pause, Continue, Break loop, and the walk over the VOC
// block chain that the output interrupt routine carries on after Start output has returned.
//
// Blocks: type at +0, 24-bit length at +1..+3 (bytes after these four; the terminator, type 0,
// has none), the next block at block + 4 + length. Types 1 to 7 have handlers; every other type
// is stepped over by its length.
//
// Chunks: a voice block's first chunk ends on a 4096-byte boundary of the offset, every later one
// is 4096 bytes or the block's rest, so no chunk crosses a 64 KiB boundary of the offsets.
//
// Choices where a chain would misbehave:
// - A block that does not fit in the VoiceBuffer ends the run as the terminator would.
// - A voice block without samples, a continuation of length 0, and a silence, marker or repeat
//   start too short for its fields are stepped over.
// - A continuation plays only with the format of a voice block played earlier in the run, and not
//   after a stepped-over block of type 9 or above (16-bit data would play as noise).
// - Pack codes above 10 play as 8-bit.
// - A continuation after a silence of another rate gets its voice block's time constant again.
// - A counted loop whose pass starts nothing (markers, text, blocks stepped over) runs its passes
//   all the same, on the walk's time, and falls through. An endless loop whose pass starts nothing
//   would walk without end and never be heard: the run ends at its repeat end.
// - Break loop's search stops at the terminator (or a block that does not fit) and ends the run.
//   It starts at the current block, which is the walk's next one when a walk is under way.
// - Once Stop has begun, or the run has reached its end, an interrupt starts nothing new.
#include "driver/voice_driver.h"

#include <algorithm>
#include <utility>

namespace driver {

namespace {
constexpr uint16_t kChunkSize = 4096;
constexpr uint8_t kTerminator = 0;
constexpr uint8_t kRepeatEnd = 7;
constexpr uint8_t kFirstStepOverType = 8;
constexpr uint8_t kFirstNewFormatType = 9;
constexpr uint16_t kEndlessRepeat = 0xFFFF;
constexpr uint8_t kFirstMultiDac = 0x61, kLastMultiDac = 0x67, kLastMultiDacLater = 0x6F;
constexpr uint8_t kMultiDacLaterBit = 0x08;
constexpr uint8_t kReferenceByteBit = 0x01;

// Bytes from the offset to its next 4096-byte boundary.
uint16_t toChunkBoundary(pc::FarPtr p) {
    return uint16_t(kChunkSize - p.offset % kChunkSize);
}
} // namespace

const std::array<BlockHandler, 8> kBlockHandlers = {
    [](VoiceDriver& d) { return d.playTerminator(); },
    [](VoiceDriver& d) { return d.playVoiceData(); },
    [](VoiceDriver& d) { return d.playContinuation(); },
    [](VoiceDriver& d) { return d.playSilence(); },
    [](VoiceDriver& d) { return d.passMarker(); },
    [](VoiceDriver& d) { return d.passText(); },
    [](VoiceDriver& d) { return d.openLoop(); },
    [](VoiceDriver& d) { return d.closeLoop(); },
};

uint8_t VoiceDriver::laterChunkCommand(uint8_t command) {
    if (command >= kFirstMultiDac && command <= kLastMultiDac)
        return uint8_t(command | kMultiDacLaterBit);
    if (command > kLastMultiDac && command <= kLastMultiDacLater) return command;
    return uint8_t(command & ~kReferenceByteBit);
}

uint16_t VoiceDriver::startOutput(const DriverRequest& r) {
    DriverContext& c = context_;
    if (c.ioState != IoState::Idle) return kResultBusy;
    cancelWalk();
    run_ = RunGuard{};
    run_.extent = measureVoiceBuffer();
    c.ioState = IoState::Output;
    c.currentBlock = c.dataPosition = pc::FarPtr{r.blockOffset, c.voiceBuffer.selector};
    c.endOfData = 0;
    c.repeatCount = 0;
    c.inLoop = 0;
    c.blockRemaining = 0;
    c.stopRequested = 0;
    c.VoiceStatus = kVoiceIdle;
    if (!hookIrq(outputRoutine_)) {
        c.ioState = IoState::Idle;
        return kResultBusy;
    }
    c.VoiceStatus = kVoiceBusy;
    runWalk(WalkOrigin::StartOutput);
    return kResultOk;
}

uint16_t VoiceDriver::stop() {
    if (context_.ioState == IoState::Idle) return kResultBusy;
    context_.stopRequested = 1;
    haltDsp();
    if (context_.ioState != IoState::Idle) endVoiceIo();
    return kResultOk;
}

uint16_t VoiceDriver::pauseOutput() {
    if (context_.ioState != IoState::Output) return kResultBusy;
    haltDsp();
    // A walk under way waits where it is, as a halted transfer does: what it would start next
    // must not play while the run is paused.
    if (run_.walkEvent != 0) {
        cancelWalk();
        run_.walkPaused = true;
    }
    return kResultOk;
}

uint16_t VoiceDriver::continueOutput() {
    if (context_.ioState != IoState::Output) return kResultBusy;
    if (run_.walkPaused) {
        // Nothing was halted: the walk goes on from the block it was about to visit.
        run_.walkPaused = false;
        run_.walkEvent = machine_.schedule(machine_.now() + 1, [this] { resumeWalk(); });
        return kResultOk;
    }
    if (!dspWriteWait(uint8_t(DspCommand::ContinueDma))) endVoiceIo();
    return kResultOk;
}

uint16_t VoiceDriver::breakLoop(const DriverRequest& r) {
    DriverContext& c = context_;
    if (c.inLoop == 0) return kResultBusy;
    c.repeatCount = 0;
    c.inLoop = 0;
    if (r.value == 0) return kResultOk;
    // A walk under way is taken over by the search, from the block it was about to visit.
    cancelWalk();
    haltDsp();
    if (c.ioState != IoState::Output) return kResultOk;
    run_.seekingRepeatEnd = true;
    runWalk(WalkOrigin::BreakLoop);
    return kResultOk;
}

bool VoiceDriver::setTimeConstant(uint8_t timeConstant) {
    run_.cardTimeConstant = timeConstant;
    return sendDsp({uint8_t(DspCommand::SetTimeConstant), timeConstant});
}

uint32_t VoiceDriver::blockLength(pc::FarPtr block) const {
    if (block == run_.walkedBlock) return run_.walkedLength;
    return readField(advancePosition(block, 1), 3);
}

uint32_t VoiceDriver::readField(pc::FarPtr p, unsigned bytes) const {
    const pc::Memory& memory = machine_.memory();
    uint32_t value = 0;
    if (p.offset + bytes <= pc::kSegmentSize) {
        const uint8_t* b = mapField(p, bytes);
        for (unsigned i = 0; i < bytes; ++i) value |= uint32_t(b[i]) << (8 * i);
        return value;
    }
    for (unsigned i = 0; i < bytes; ++i)
        value |= uint32_t(memory.read8(advancePosition(p, i))) << (8 * i);
    return value;
}

const uint8_t* VoiceDriver::mapField(pc::FarPtr p, unsigned bytes) const {
    SegmentWindow& w = run_.window;
    if (w.bytes == nullptr || w.selector != p.selector) {
        const pc::Descriptor d = machine_.memory().descriptor(p.selector);
        if (!d.present) return machine_.memory().map(p, bytes).data(); // faults
        w = SegmentWindow{p.selector,
                          machine_.memory().map(pc::FarPtr{0, p.selector}, d.limit + 1).data(),
                          d.limit + 1};
    }
    if (uint32_t(p.offset) + bytes > w.size)
        return machine_.memory().map(p, bytes).data(); // faults
    return w.bytes + p.offset;
}

void VoiceDriver::writeField(pc::FarPtr p, unsigned bytes, uint32_t value) {
    for (unsigned i = 0; i < bytes; ++i)
        machine_.memory().write8(advancePosition(p, i), uint8_t(value >> (8 * i)));
}

void VoiceDriver::nextBlock() {
    context_.currentBlock =
        advancePosition(context_.currentBlock, 4 + blockLength(context_.currentBlock));
}

void VoiceDriver::endWalk() {
    context_.endOfData = 1;
}

std::optional<uint8_t> VoiceDriver::visitBlock(pc::FarPtr block) {
    if (!fits(block, 4)) {
        if (!fits(block, 1) || machine_.memory().read8(block) != kTerminator) return std::nullopt;
        return kTerminator;
    }
    const uint32_t header = readField(block, 4);
    const uint8_t type = uint8_t(header);
    const uint32_t length = header >> 8;
    if (type != kTerminator && !fits(block, 4 + length)) return std::nullopt;
    run_.walkedBlock = block;
    run_.walkedLength = length;
    return type;
}

WalkStep VoiceDriver::walkBlocks() {
    const pc::Nanoseconds sliceEnd = machine_.now() + kWalkSlice;
    while (machine_.now() < sliceEnd) {
        machine_.execute(kWalkStepCost);
        ++walkSteps_;
        const std::optional<uint8_t> type = visitBlock(context_.currentBlock);
        if (run_.seekingRepeatEnd) {
            if (seekRepeatEnd(type) == WalkStep::Stop) return WalkStep::Stop;
        } else if (!type) {
            endWalk();
            return WalkStep::Stop;
        } else if (*type >= kFirstStepOverType) {
            if (*type >= kFirstNewFormatType) run_.hasVoiceFormat = false;
            nextBlock();
        } else if (context_.blockHandlers[*type](*this) == WalkStep::Stop) {
            return WalkStep::Stop;
        }
    }
    return WalkStep::GoOn;
}

// One block of Break loop's search: a repeat end ends the search and the walk goes on after it;
// the terminator, which has no length to step by, or a block that does not fit ends the run.
WalkStep VoiceDriver::seekRepeatEnd(std::optional<uint8_t> type) {
    if (type == kRepeatEnd) {
        run_.seekingRepeatEnd = false;
    } else if (!type || *type == kTerminator) {
        endWalk();
        return WalkStep::Stop;
    }
    nextBlock();
    return WalkStep::GoOn;
}

void VoiceDriver::runWalk(WalkOrigin origin) {
    DriverContext& c = context_;
    const bool wasBusy = std::exchange(run_.engineBusy, true);
    const WalkStep step = walkBlocks();
    run_.engineBusy = wasBusy;
    if (step == WalkStep::GoOn) {
        // From the next instant on, not now: the machine runs every event due now before it
        // returns, so a walk that went on now would never hand the machine back.
        run_.walkOrigin = origin;
        run_.walkEvent = machine_.schedule(machine_.now() + 1, [this] { resumeWalk(); });
        return;
    }
    if (c.endOfData == 0) return;
    if (origin == WalkOrigin::StartOutput) {
        // Met the terminator before anything started: idle for the application, but the routine
        // stays installed until the next Stop.
        if (c.ioState == IoState::Output) c.VoiceStatus = kVoiceIdle;
    } else if (c.ioState != IoState::Idle) {
        endVoiceIo();
    }
}

// The walk goes on as the interrupt routine (or the function) that began it would have: not once
// Stop has begun, and not inside a stretch that runs with interrupts off.
void VoiceDriver::resumeWalk() {
    run_.walkEvent = 0;
    const DriverContext& c = context_;
    if (c.ioState != IoState::Output || c.stopRequested != 0 || c.endOfData != 0) return;
    if (!machine_.interruptsEnabled()) {
        run_.walkEvent =
            machine_.schedule(machine_.now() + kWalkStepCost, [this] { resumeWalk(); });
        return;
    }
    runWalk(run_.walkOrigin);
}

void VoiceDriver::cancelWalk() {
    if (run_.walkEvent != 0) machine_.cancel(run_.walkEvent);
    run_.walkEvent = 0;
}

void VoiceDriver::sendChunk(uint16_t limit) {
    DriverContext& c = context_;
    const uint16_t n = uint16_t(std::min<uint32_t>(limit, c.blockRemaining));
    copyChunk(Direction::Output, c.dataPosition, n);
    c.chunkLength = n;
    c.blockRemaining -= n;
    c.dataPosition = advancePosition(c.dataPosition, n);
    markPlayed();
    if (!startTransfer(Direction::Output, c.outputCommand, n)) endVoiceIo();
}

void VoiceDriver::outputInterrupt() {
    if (isSpuriousInterrupt()) return;
    endOfInterrupt();
    acknowledgeDsp();
    // A second interrupt while the routine or a walk is at work (a line that pulses twice) has
    // nothing to report: the chunk being started cannot have ended. Taken for the end of one, it
    // would carry the run on from fields half written, and read outside the block.
    if (run_.engineBusy) return;
    run_.engineBusy = true;
    machine_.enableInterrupts();
    DriverContext& c = context_;
    if (c.ioState == IoState::Output && c.endOfData == 0 && c.stopRequested == 0) {
        if (c.blockRemaining == 0) {
            nextBlock();
            runWalk(WalkOrigin::Interrupt);
        } else {
            sendChunk(kChunkSize);
        }
    }
    run_.engineBusy = false;
}

WalkStep VoiceDriver::playTerminator() {
    endWalk();
    return WalkStep::Stop;
}

WalkStep VoiceDriver::playVoiceData() {
    DriverContext& c = context_;
    const pc::Memory& memory = machine_.memory();
    const uint32_t length = blockLength(c.currentBlock);
    if (length <= 2) {
        nextBlock();
        return WalkStep::GoOn;
    }
    const uint8_t timeConstant = memory.read8(advancePosition(c.currentBlock, 4));
    const uint8_t pack = memory.read8(advancePosition(c.currentBlock, 5));
    if (!setTimeConstant(timeConstant)) {
        endVoiceIo();
        return WalkStep::Stop;
    }
    run_.voiceTimeConstant = timeConstant;
    c.outputCommand = pack < c.packCommands.size() ? c.packCommands[pack] : c.packCommands[0];
    c.transferPhysical = physicalAddress(c.transferSegment, 0);
    c.blockRemaining = length - 2;
    c.dataPosition = advancePosition(c.currentBlock, 6);
    run_.hasVoiceFormat = true;
    sendChunk(toChunkBoundary(c.dataPosition));
    c.outputCommand = laterChunkCommand(c.outputCommand);
    return WalkStep::Stop;
}

WalkStep VoiceDriver::playContinuation() {
    DriverContext& c = context_;
    const uint32_t length = blockLength(c.currentBlock);
    if (length == 0 || !run_.hasVoiceFormat) {
        nextBlock();
        return WalkStep::GoOn;
    }
    // The continuation plays at its voice block's rate, which a silence in between has replaced.
    if (run_.cardTimeConstant != run_.voiceTimeConstant &&
        !setTimeConstant(run_.voiceTimeConstant)) {
        endVoiceIo();
        return WalkStep::Stop;
    }
    c.transferPhysical = physicalAddress(c.transferSegment, 0);
    c.blockRemaining = length;
    c.dataPosition = advancePosition(c.currentBlock, 4);
    c.outputCommand = laterChunkCommand(c.outputCommand);
    sendChunk(toChunkBoundary(c.dataPosition));
    return WalkStep::Stop;
}

WalkStep VoiceDriver::playSilence() {
    const pc::Memory& memory = machine_.memory();
    const pc::FarPtr block = context_.currentBlock;
    if (blockLength(block) < 3) {
        nextBlock();
        return WalkStep::GoOn;
    }
    const uint16_t periods = uint16_t(readField(advancePosition(block, 4), 2));
    const uint8_t timeConstant = memory.read8(advancePosition(block, 6));
    markPlayed();
    if (!setTimeConstant(timeConstant) ||
        !sendDsp({uint8_t(DspCommand::Silence), uint8_t(periods), uint8_t(periods >> 8)}))
        endVoiceIo();
    return WalkStep::Stop;
}

WalkStep VoiceDriver::passMarker() {
    if (blockLength(context_.currentBlock) >= 2)
        context_.VoiceStatus = uint16_t(readField(advancePosition(context_.currentBlock, 4), 2));
    nextBlock();
    return WalkStep::GoOn;
}

WalkStep VoiceDriver::passText() {
    nextBlock();
    return WalkStep::GoOn;
}

WalkStep VoiceDriver::openLoop() {
    DriverContext& c = context_;
    if (blockLength(c.currentBlock) < 2) {
        nextBlock();
        return WalkStep::GoOn;
    }
    c.repeatCount = uint16_t(readField(advancePosition(c.currentBlock, 4), 2));
    nextBlock();
    c.loopStart = c.currentBlock;
    c.inLoop = 1;
    run_.playedThisPass = false;
    return WalkStep::GoOn;
}

WalkStep VoiceDriver::closeLoop() {
    DriverContext& c = context_;
    if (c.repeatCount == 0) {
        c.inLoop = 0;
        nextBlock();
        return WalkStep::GoOn;
    }
    // An endless loop whose pass started nothing would be walked for ever and never heard.
    if (c.repeatCount == kEndlessRepeat && !run_.playedThisPass) {
        endWalk();
        return WalkStep::Stop;
    }
    c.currentBlock = c.loopStart;
    if (c.repeatCount != kEndlessRepeat) --c.repeatCount;
    run_.playedThisPass = false;
    return WalkStep::GoOn;
}

} // namespace driver
