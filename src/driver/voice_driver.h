// The voice driver: one object per emulated machine, entered through CallDriver.
//
// It drives the card's DSP through its four ports at basePort (+0x06 reset, +0x0A read data,
// +0x0C write data / write status, +0x0E read status and interrupt acknowledge), runs every
// transfer as single-cycle DMA on channel 1 through the transferBuffer, and carries playback and
// recording forward from its own interrupt routines, which it installs on the machine once and
// hooks onto the card's line only while a test or a transfer runs. On line 7 each routine first
// asks the interrupt controller whether the interrupt is a spurious one, and ignores it if so.
//
// The routines are grouped as the driver's parts are: the call interface (voice_driver.cpp), the
// DSP protocol and card start-up (dsp_protocol.cpp), DMA and interrupts (dma_irq.cpp), the
// playback engine (playback.cpp) and the recording engine (recording.cpp). They are public so that
// tests and tools can exercise each one on its own; the application uses CallDriver and context().
//
// Every port access goes through the machine, so interrupts arrive exactly where hardware would
// deliver them: between two port accesses of the driver's own code. Busy-wait iterations that
// touch no port cost one idle step each.
//
// Waits that the protocol leaves without a limit are bounded by kDspWaitLimit of emulated time;
// running into the bound counts as a DSP that stopped answering (see each routine).
//
// The walk over the block chain costs the processor's time: kWalkStepCost for every block it
// visits. A walk that has run for kWalkSlice hands the machine back to whoever runs it and goes on
// from the same block at the machine's next boundary, so a chain of many blocks, or a loop of
// many passes, plays on emulated time like any sound and never holds the caller for long. Until it
// has gone on and ended, the walk is under way: the function that started it has returned.
//
// The VoiceBuffer's extent is taken from its selectors' limits when a run starts; nothing outside
// it is read or written, and a block that does not fit ends the run as the terminator would.
#pragma once

#include "driver/driver_context.h"
#include "platform/pc/machine.h"

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <optional>

namespace driver {

// Generous for a DSP that is slow to take a byte (a speaker ramp takes about 13 ms), far below
// what a user would notice as a hang.
inline constexpr pc::Nanoseconds kDspWaitLimit = 50 * pc::kMillisecond;

// One block of the walk: its type and 24-bit length read through a far pointer, the handler's
// call through the table, the step to the next block with its selector carry. About a hundred
// cycles of a 386 in protected mode, where every segment load is a descriptor fetch.
inline constexpr pc::Nanoseconds kWalkStepCost = 4 * pc::kMicrosecond;
// How long a walk runs on before it lets the machine's caller have its turn: 250 blocks.
inline constexpr pc::Nanoseconds kWalkSlice = 1 * pc::kMillisecond;

// DSP ports, as offsets from basePort.
enum class DspPort : uint16_t {
    Reset = 0x06,
    ReadData = 0x0A,
    WriteData = 0x0C,
    WriteStatus = 0x0C,
    ReadStatus = 0x0E
};
// Bit 7 of both status ports: write status busy / a byte waiting at read data.
inline constexpr uint8_t kDspStatusFlag = 0x80;

enum class DspCommand : uint8_t {
    Output8Bit = 0x14,
    Input8Bit = 0x24,
    SetTimeConstant = 0x40,
    Silence = 0x80,
    HaltDma = 0xD0,
    SpeakerOn = 0xD1,
    SpeakerOff = 0xD3,
    ContinueDma = 0xD4,
    Identify = 0xE0,
    GetVersion = 0xE1,
    DmaIdentify = 0xE2,
    WriteTestRegister = 0xE4,
    ReadTestRegister = 0xE8,
};

// DMA mode register bits for channel 1.
enum class DmaMode : uint8_t {
    Channel1 = 0x01,
    WriteToMemory = 0x04,
    ReadFromMemory = 0x08,
    SingleTransfer = 0x40
};
constexpr uint8_t operator|(DmaMode a, DmaMode b) {
    return uint8_t(uint8_t(a) | uint8_t(b));
}
constexpr uint8_t operator|(uint8_t a, DmaMode b) {
    return uint8_t(a | uint8_t(b));
}
inline constexpr uint8_t kDmaDeviceToMemory =
    DmaMode::SingleTransfer | DmaMode::WriteToMemory |
    DmaMode::Channel1; // 0x45: recording, DMA identification
inline constexpr uint8_t kDmaMemoryToDevice =
    DmaMode::SingleTransfer | DmaMode::ReadFromMemory | DmaMode::Channel1; // 0x49: output

// The count register after terminal count: 0 bytes left, minus one.
inline constexpr uint16_t kDmaCountFinished = 0xFFFF;

// The direction of a transfer, which picks the DMA mode and the way a chunk is copied.
enum class Direction : uint8_t { Output, Input };

class VoiceDriver {
public:
    explicit VoiceDriver(pc::Machine& machine);
    ~VoiceDriver();
    VoiceDriver(const VoiceDriver&) = delete;
    VoiceDriver& operator=(const VoiceDriver&) = delete;

    // The one entry: reads the seven words, refuses unknown numbers and, before the card's
    // interrupt has been seen, every function from 4 on (0xFFFF, touching nothing).
    uint16_t CallDriver(const DriverRequest* request);

    DriverContext& context() { return context_; }
    const DriverContext& context() const { return context_; }
    pc::Machine& machine() { return machine_; }

    // --- Functions behind the numbers.
    uint16_t getVersion() const { return context_.driverVersion; }
    uint16_t initialise();                    // 3: 0, kInitDspTooOld, kInitNoDsp, kInitNoInterrupt
    uint16_t speaker(const DriverRequest& r); // 4
    // 6 and 7 also give 1, starting nothing, when irqLine is above 7.
    uint16_t startOutput(const DriverRequest& r);   // 6
    uint16_t startInput(const DriverRequest& r);    // 7
    uint16_t stop();                                // 8
    uint16_t terminate();                           // 9
    uint16_t pauseOutput();                         // 10
    uint16_t continueOutput();                      // 11
    uint16_t breakLoop(const DriverRequest& r);     // 12
    uint16_t setFarAddress(const DriverRequest& r); // 13

    // --- DSP protocol. The limited forms poll 512 times; the waiting forms until kDspWaitLimit.
    bool dspWrite(uint8_t byte);
    std::optional<uint8_t> dspRead();
    bool dspWriteWait(uint8_t byte);
    std::optional<uint8_t> dspReadWait();
    uint16_t resetDsp();        // 0 or kInitNoDsp
    uint16_t identifyDsp();     // 0 or kInitNoDsp
    uint16_t checkDspVersion(); // 0, kInitDspTooOld, or kInitNoDsp when the DSP stops answering
    uint16_t testDmaAndIrq();   // 0 or kInitNoInterrupt (also when the DSP stops answering in it)
    void testInterrupt();
    // Sends the halt command once the DSP has shown itself busy within 4096 polls, never once the
    // run has ended under it; interrupts are enabled on return in every case.
    void haltDsp();
    bool setSpeaker(bool on);

    // --- DMA and interrupts.
    void programDma(uint8_t mode, PhysicalAddress address, uint16_t count);
    // Channel 1's current count, low byte then high byte: the bytes still to move, minus one;
    // kDmaCountFinished once the chunk has reached terminal count.
    uint16_t readDmaCount();
    static PhysicalAddress physicalAddress(uint16_t segment, uint16_t offset);
    // Installs `routine` (a far address) on irqLine and unmasks the line. Refuses (false, touching
    // nothing) a line above 7, which the master controller alone cannot serve.
    bool hookIrq(uint32_t routine);
    void unhookIrq();
    void endVoiceIo();
    pc::FarPtr advancePosition(pc::FarPtr p, uint32_t bytes) const {
        return pc::hugeAdvance(p, bytes, context_.selectorIncrement);
    }

    // --- Playback engine.
    // Walks from currentBlock until a handler stops it (Stop) or the slice runs out (GoOn: the
    // walk has more to do; runWalk arranges for it to go on).
    WalkStep walkBlocks();
    void nextBlock();
    void sendChunk(uint16_t limit);
    void outputInterrupt();
    WalkStep playTerminator();
    WalkStep playVoiceData();
    WalkStep playContinuation();
    WalkStep playSilence();
    WalkStep passMarker();
    WalkStep passText();
    WalkStep openLoop();
    WalkStep closeLoop();
    // The command for every chunk after a voice block's first; applying it twice changes nothing.
    static uint8_t laterChunkCommand(uint8_t firstChunkCommand);

    // --- Recording engine.
    void startInputChunk(uint16_t bytes);
    void copyInputChunk();
    void inputInterrupt();

    // Far addresses of the three interrupt routines, as installed on the machine.
    uint32_t testRoutine() const { return testRoutine_; }
    uint32_t outputRoutine() const { return outputRoutine_; }
    uint32_t inputRoutine() const { return inputRoutine_; }

    // Bytes of the VoiceBuffer reachable from voiceBuffer's selector, read from the descriptors.
    uint32_t measureVoiceBuffer() const;

    // Blocks the walk (and Break loop's search) has visited since the driver was made.
    uint64_t walkSteps() const { return walkSteps_; }
    // A walk ran out of its slice and goes on at the machine's next boundary.
    bool isWalkUnderWay() const { return run_.walkEvent != 0; }

private:
    // The segment the engines last read a field in, mapped whole once, as the processor keeps a
    // segment's descriptor from the moment its register is loaded: the walk reads a block or two
    // in every step, and each read is then one check against the limit. The VoiceBuffer's
    // descriptors stay as they are while a run lasts.
    struct SegmentWindow {
        uint16_t selector = 0;
        const uint8_t* bytes = nullptr;
        uint32_t size = 0; // the segment's limit + 1
    };

    // Who started a walk, which decides what its end at the terminator does: after Start output
    // the routine stays installed with the status idle; otherwise the run ends.
    enum class WalkOrigin : uint8_t { StartOutput, Interrupt, BreakLoop };

    // Bookkeeping of the run that the record does not carry: the extent of the VoiceBuffer, the
    // walk under way, and what the walk has seen since the run (or the loop's current pass) began.
    struct RunGuard {
        uint32_t extent = 0;    // bytes of the VoiceBuffer
        uint64_t walkEvent = 0; // the machine's event that carries an unfinished walk on
        WalkOrigin walkOrigin = WalkOrigin::StartOutput; // of that walk
        bool walkPaused =
            false; // Pause output came while a walk was under way; Continue resumes it
        bool seekingRepeatEnd = false; // Break loop's search is under way in the walk
        // The block the walk visited last and its length, which the VoiceBuffer keeps while the
        // run lasts: its handler and the step past it need not read it again.
        pc::FarPtr walkedBlock{};
        uint32_t walkedLength = 0;
        mutable SegmentWindow window{}; // moved by reads
        bool playedThisPass = false;    // a chunk or silence started since the loop was (re)entered
        bool engineBusy = false;        // the output routine, a walk or Start input is at work
        bool hasVoiceFormat = false;    // a voice block set rate and command, and no block stepped
                                        // over since stands between it and a continuation
        uint8_t voiceTimeConstant = 0;  // of the last voice block played
        uint8_t cardTimeConstant = 0;   // the last one sent to the DSP (a silence sends its own)
    };

    uint16_t port(DspPort p) const { return uint16_t(context_.basePort + uint16_t(p)); }
    void acknowledgeDsp();
    void endOfInterrupt();
    bool isSpuriousInterrupt();
    bool sendDsp(std::initializer_list<uint8_t> bytes);
    bool setTimeConstant(uint8_t timeConstant);
    bool waitForEcho(uint8_t expected);
    bool waitWhileBusy(); // false when the write status stays busy for kDspWaitLimit
    void busyWait(uint32_t iterations);

    // Shared by both engines: the chunk's DMA and DSP command, and its copy between the
    // transferBuffer and the VoiceBuffer.
    bool startTransfer(Direction direction, uint8_t command, uint16_t bytes);
    void copyChunk(Direction direction, pc::FarPtr voice, uint16_t bytes);

    // Positions are byte offsets from the VoiceBuffer's first byte.
    // The walk asks both for every block; they live here, where the compiler sees them.
    uint32_t positionOf(pc::FarPtr p) const {
        const uint16_t increment = context_.selectorIncrement == 0 ? 1 : context_.selectorIncrement;
        const uint16_t distance = uint16_t(p.selector - context_.voiceBuffer.selector);
        const bool isPowerOfTwo = (increment & (increment - 1)) == 0;
        const uint32_t piece = isPowerOfTwo ? uint32_t(distance) >> std::countr_zero(increment)
                                            : uint32_t(distance) / increment;
        return piece * pc::kSegmentSize + p.offset;
    }
    bool fits(pc::FarPtr p, uint32_t bytes) const {
        return uint64_t(positionOf(p)) + bytes <= run_.extent;
    }
    uint32_t blockLength(pc::FarPtr block) const;
    // Little-endian fields of 1 to 4 bytes (written: 1 to 3), with huge-pointer arithmetic byte
    // by byte where the field lies across a 64 KiB boundary of the VoiceBuffer, so that it
    // follows the selector increment into the next segment.
    uint32_t readField(pc::FarPtr p, unsigned bytes) const;
    // The field's bytes, inside one segment, through the window (which it moves as needed).
    const uint8_t* mapField(pc::FarPtr p, unsigned bytes) const;
    void writeField(pc::FarPtr p, unsigned bytes, uint32_t value);
    void markPlayed() { run_.playedThisPass = true; }
    void endWalk();
    // The type of `block` when the whole block lies in the VoiceBuffer (the terminator needs only
    // its type byte); nothing when it runs beyond. Notes its length for blockLength.
    std::optional<uint8_t> visitBlock(pc::FarPtr block);
    WalkStep seekRepeatEnd(std::optional<uint8_t> type);
    // walkBlocks, then what the end of the walk asks of `origin`; or the walk's continuation.
    void runWalk(WalkOrigin origin);
    void resumeWalk();
    void cancelWalk();

    pc::Machine& machine_;
    DriverContext context_{};
    RunGuard run_{};
    uint32_t testRoutine_ = 0;
    uint32_t outputRoutine_ = 0;
    uint32_t inputRoutine_ = 0;
    bool hooked_ = false;
    uint64_t walkSteps_ = 0;
};

} // namespace driver
