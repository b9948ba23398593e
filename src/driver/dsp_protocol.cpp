// The DSP's port protocol and the card's start-up: reset, identification, version, the DMA and
// interrupt test, the speaker, the halt command, Initialise, Speaker and Terminate.
//
// Ports (offsets from basePort): every byte goes to +0x0C once its bit 7 reads 0; every byte comes
// from +0x0A once +0x0E's bit 7 reads 1. The limited routines (dspWrite, dspRead) poll 512 times
// and serve only the start of Initialise, resetDsp and identifyDsp; everything else waits up to
// kDspWaitLimit of emulated time. A DSP that stops answering makes Initialise give 2, or 3 when
// it happens during the DMA and interrupt test; a transfer run then ends (VoiceStatus 0).
//
// Counts are loop iterations: 65535 for the start-up delay and 8192 polls of `initialised` (one
// idle step each), 4096 polls of the write status in haltDsp.
#include "driver/voice_driver.h"

namespace driver {

namespace {
constexpr int kLimitedPolls = 512;
constexpr int kResetTries = 16;
constexpr int kResetDelayReads = 4;
constexpr uint8_t kResetAnswer = 0xAA;
constexpr uint8_t kIdentifyChallenge = 0xAA;
constexpr uint8_t kIdentifyAnswer = 0x55;
constexpr uint8_t kTestRegisterValue = 0xAA;
constexpr uint8_t kTestTimeConstant = 100;
constexpr uint32_t kStartupDelay = 65535;
constexpr int kInterruptPolls = 8192;
constexpr int kHaltPolls = 4096;
constexpr uint8_t kDpmiServices = 0x31;
constexpr uint16_t kDpmiSelectorIncrement = 0x0003;
} // namespace

bool VoiceDriver::dspWrite(uint8_t byte) {
    for (int i = 0; i < kLimitedPolls; ++i) {
        if ((machine_.in(port(DspPort::WriteStatus)) & kDspStatusFlag) == 0) {
            machine_.out(port(DspPort::WriteData), byte);
            return true;
        }
    }
    return false;
}

std::optional<uint8_t> VoiceDriver::dspRead() {
    for (int i = 0; i < kLimitedPolls; ++i)
        if (machine_.in(port(DspPort::ReadStatus)) & kDspStatusFlag)
            return machine_.in(port(DspPort::ReadData));
    return std::nullopt;
}

bool VoiceDriver::dspWriteWait(uint8_t byte) {
    if (!waitWhileBusy()) return false;
    machine_.out(port(DspPort::WriteData), byte);
    return true;
}

std::optional<uint8_t> VoiceDriver::dspReadWait() {
    const pc::Nanoseconds deadline = machine_.now() + kDspWaitLimit;
    do {
        if (machine_.in(port(DspPort::ReadStatus)) & kDspStatusFlag)
            return machine_.in(port(DspPort::ReadData));
    } while (machine_.now() < deadline);
    return std::nullopt;
}

bool VoiceDriver::waitWhileBusy() {
    const pc::Nanoseconds deadline = machine_.now() + kDspWaitLimit;
    do {
        if ((machine_.in(port(DspPort::WriteStatus)) & kDspStatusFlag) == 0) return true;
    } while (machine_.now() < deadline);
    return false;
}

bool VoiceDriver::sendDsp(std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes)
        if (!dspWriteWait(b)) return false;
    return true;
}

void VoiceDriver::busyWait(uint32_t iterations) {
    for (uint32_t i = 0; i < iterations; ++i) machine_.idle();
}

uint16_t VoiceDriver::resetDsp() {
    machine_.out(port(DspPort::Reset), 1);
    for (int i = 0; i < kResetDelayReads; ++i) machine_.in(port(DspPort::Reset));
    machine_.out(port(DspPort::Reset), 0);
    for (int i = 0; i < kResetTries; ++i)
        if (dspRead() == kResetAnswer) return kResultOk;
    return kInitNoDsp;
}

uint16_t VoiceDriver::identifyDsp() {
    if (!dspWrite(uint8_t(DspCommand::Identify)) || !dspWrite(kIdentifyChallenge))
        return kInitNoDsp;
    return dspRead() == kIdentifyAnswer ? kResultOk : kInitNoDsp;
}

uint16_t VoiceDriver::checkDspVersion() {
    if (!dspWriteWait(uint8_t(DspCommand::GetVersion))) return kInitNoDsp;
    const std::optional<uint8_t> major = dspReadWait();
    if (!major) return kInitNoDsp;
    const std::optional<uint8_t> minor = dspReadWait();
    if (!minor) return kInitNoDsp;
    const uint16_t version = uint16_t(*major << 8 | *minor);
    return version < context_.minDspVersion ? kInitDspTooOld : kResultOk;
}

// Reads test-register answers until `expected` arrives; other bytes are discarded. The whole
// search, not each read, is bounded, so a DSP that keeps answering wrongly cannot hold it either.
bool VoiceDriver::waitForEcho(uint8_t expected) {
    const pc::Nanoseconds deadline = machine_.now() + kDspWaitLimit;
    while (machine_.now() < deadline) {
        const std::optional<uint8_t> b = dspReadWait();
        if (!b) return false;
        if (*b == expected) return true;
    }
    return false;
}

void VoiceDriver::testInterrupt() {
    if (isSpuriousInterrupt()) return;
    acknowledgeDsp();
    context_.initialised = 1;
    endOfInterrupt();
}

uint16_t VoiceDriver::testDmaAndIrq() {
    context_.initialised = 0;
    const pc::FarPtr probe{0, context_.probeSelector};
    if (context_.probeSeed != 0) machine_.memory().write16(probe, context_.probeSeed);
    context_.probeSeed = machine_.memory().read16(probe);

    if (!hookIrq(testRoutine_)) return kInitNoInterrupt; // a line the driver cannot serve
    const PhysicalAddress probeAddress = physicalAddress(context_.probeSegment, 0);

    // The DSP writes its two identification answers by DMA into bytes 0 and 1; each challenge is
    // the byte's value when it is sent.
    programDma(kDmaDeviceToMemory, probeAddress, 1);
    bool answered = true;
    for (uint16_t i = 0; i < 2 && answered; ++i) {
        const uint8_t challenge = machine_.memory().read8(pc::FarPtr{i, context_.probeSelector});
        answered = sendDsp({uint8_t(DspCommand::DmaIdentify), challenge});
    }
    answered = answered &&
               sendDsp({uint8_t(DspCommand::WriteTestRegister), kTestRegisterValue,
                        uint8_t(DspCommand::ReadTestRegister)}) &&
               waitForEcho(kTestRegisterValue);
    if (answered) {
        // One byte of output; the DSP raises its interrupt when it has been played.
        programDma(kDmaMemoryToDevice, probeAddress, 0);
        answered = sendDsp({uint8_t(DspCommand::SetTimeConstant), kTestTimeConstant,
                            uint8_t(DspCommand::Output8Bit), 0x00, 0x00});
    }
    // A DSP that stops answering in the middle of the test is most likely waiting for a DMA
    // channel that does not serve it: the test's own failure.
    uint16_t result = kInitNoInterrupt;
    if (answered) {
        for (int i = 0; i < kInterruptPolls; ++i) {
            machine_.idle();
            if (context_.initialised != 0) {
                result = kResultOk;
                break;
            }
        }
    }
    unhookIrq();
    return result;
}

uint16_t VoiceDriver::initialise() {
    // A run in progress would otherwise lose its vector to the test routine's hook.
    if (context_.ioState != IoState::Idle) stop();

    pc::Registers regs;
    regs.ax = kDpmiSelectorIncrement;
    machine_.int86(kDpmiServices, regs);
    context_.selectorIncrement = regs.ax;

    if (machine_.memory().read16(pc::FarPtr{0, context_.probeSelector}) != kProbeSkipValue) {
        dspWrite(uint8_t(DspCommand::SpeakerOff)); // a card that does not take it fails below
        busyWait(kStartupDelay);
        if (const uint16_t r = resetDsp()) return r;
        if (const uint16_t r = identifyDsp()) return r;
        if (const uint16_t r = checkDspVersion()) return r;
        if (const uint16_t r = testDmaAndIrq()) return r;
    }
    return setSpeaker(true) ? kResultOk : kInitNoDsp;
}

bool VoiceDriver::setSpeaker(bool on) {
    return dspWriteWait(uint8_t(on ? DspCommand::SpeakerOn : DspCommand::SpeakerOff));
}

uint16_t VoiceDriver::terminate() {
    if (context_.ioState != IoState::Idle) stop();
    setSpeaker(false);
    return kResultOk;
}

void VoiceDriver::haltDsp() {
    const bool entryFlag = machine_.interruptsEnabled();
    for (int budget = kHaltPolls; budget > 0; --budget) {
        // The end-of-transfer interrupt may end the run here, between two polls.
        machine_.enableInterrupts();
        if (context_.ioState == IoState::Idle) return;
        machine_.disableInterrupts();
        if (machine_.in(port(DspPort::WriteStatus)) & kDspStatusFlag) {
            // Busy once: wait for the byte to be taken, still without interrupts, then halt. A
            // DSP that stays busy is stalled and would take the halt command as data: send none.
            if (waitWhileBusy())
                machine_.out(port(DspPort::WriteData), uint8_t(DspCommand::HaltDma));
            break;
        }
    }
    machine_.restoreInterrupts(entryFlag);
    machine_.enableInterrupts();
}

} // namespace driver
