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
// The VoiceBuffer's extent is taken from its selectors' limits when a run starts; nothing outside
// it is read or written, and a block that does not fit ends the run as the terminator would.
#pragma once

#include "driver/driver_context.h"
#include "platform/pc/machine.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace driver {

// Generous for a DSP that is slow to take a byte (a speaker ramp takes about 13 ms), far below
// what a user would notice as a hang.
inline constexpr pc::Nanoseconds kDspWaitLimit = 50 * pc::kMillisecond;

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
    static PhysicalAddress physicalAddress(uint16_t segment, uint16_t offset);
    // Installs `routine` (a far address) on irqLine and unmasks the line. Refuses (false, touching
    // nothing) a line above 7, which the master controller alone cannot serve.
    bool hookIrq(uint32_t routine);
    void unhookIrq();
    void endVoiceIo();
    pc::FarPtr advancePosition(pc::FarPtr p, uint32_t bytes) const;

    // --- Playback engine.
    void walkBlocks();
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

private:
    // Bookkeeping of the run that the record does not carry: the extent of the VoiceBuffer and
    // what the walk has seen since the run (or the loop's current pass) began.
    struct RunGuard {
        uint32_t extent = 0;           // bytes of the VoiceBuffer
        bool playedThisPass = false;   // a chunk or silence started since the loop was (re)entered
        bool hasVoiceFormat = false;   // a voice block set rate and command, and no block stepped
                                       // over since stands between it and a continuation
        uint8_t voiceTimeConstant = 0; // of the last voice block played
        uint8_t cardTimeConstant = 0;  // the last one sent to the DSP (a silence sends its own)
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
    uint32_t positionOf(pc::FarPtr p) const;
    bool fits(pc::FarPtr p, uint32_t bytes) const;
    uint32_t blockLength(pc::FarPtr block) const;
    // Little-endian fields of 1 to 3 bytes read and written byte by byte with huge-pointer
    // arithmetic, so a field that lies across a 64 KiB boundary of the VoiceBuffer follows the
    // selector increment into the next segment.
    uint32_t readField(pc::FarPtr p, unsigned bytes) const;
    void writeField(pc::FarPtr p, unsigned bytes, uint32_t value);
    void markPlayed() { run_.playedThisPass = true; }
    void endWalk();

    pc::Machine& machine_;
    DriverContext context_{};
    RunGuard run_{};
    uint32_t testRoutine_ = 0;
    uint32_t outputRoutine_ = 0;
    uint32_t inputRoutine_ = 0;
    bool hooked_ = false;
};

} // namespace driver
