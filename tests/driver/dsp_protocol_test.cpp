// The DSP protocol and the card's start-up, against the emulated card and, for the paths that
// need a DSP to answer in a particular way at a particular moment, against a scripted one.
#include "driver_rig.h"

#include <gtest/gtest.h>

namespace drivertest {
namespace {

using driver::DriverFunction;

// The DMA programming of one transfer on channel 1, as the trace shows it.
std::vector<std::string> dmaWrites(const std::string& mode, const std::string& low,
                                   const std::string& high, const std::string& countLow,
                                   const std::string& countHigh, const std::string& page) {
    return {"out 000a 05",           "out 000c 00",      "out 000b " + mode,
            "out 0002 " + low,       "out 0002 " + high, "out 0003 " + countLow,
            "out 0003 " + countHigh, "out 0083 " + page, "out 000a 01"};
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The probe block sits at physical 0x11000 (segment 0x1100); the probe start value 0x1234 gives
// the two challenges 0x34 and 0x12.
TEST(Initialise, WritesTheStartUpSequenceStepByStep) {
    Rig rig;
    const card::SoundCard& card = rig.attachCard();
    ASSERT_EQ(rig.ctx().probeSegment, 0x1100);
    const uint32_t vectorBefore = rig.machine.vector(kVector);
    rig.record();
    ASSERT_EQ(rig.initialise(), 0);

    std::vector<std::string> expected = {
        "out 022c d3",                // speaker off
        "out 0226 01", "out 0226 00", // reset
        "out 022c e0", "out 022c aa", // identification
        "out 022c e1",                // version
        "out 0021 f7",                // hook: unmask line 3
    };
    append(expected, dmaWrites("45", "00", "10", "01", "00", "01"));
    append(expected, {"out 022c e2", "out 022c 34", "out 022c e2", "out 022c 12", "out 022c e4",
                      "out 022c aa", "out 022c e8"});
    append(expected, dmaWrites("49", "00", "10", "00", "00", "01"));
    append(expected, {"out 022c 40", "out 022c 64", "out 022c 14", "out 022c 00", "out 022c 00",
                      "int 0b", "out 0020 20", "iret",
                      "out 0021 ff",   // unhook: mask line 3 again
                      "out 022c d1"}); // speaker on
    EXPECT_EQ(writeTrace(rig.events()), expected);

    // The reads between: folded status polls, four reset-port reads, the answers.
    const std::vector<std::string> folded = foldedTrace(rig.events());
    const std::vector<std::string> head(folded.begin(), folded.begin() + 21);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "poll 022c",   "out 022c d3", "out 0226 01", "in  0226 ff", "in  0226 ff",
                        "in  0226 ff", "in  0226 ff", "out 0226 00", "poll 022e",   "in  022a aa",
                        "poll 022c",   "out 022c e0", "poll 022c",   "out 022c aa", "poll 022e",
                        "in  022a 55", "poll 022c",   "out 022c e1", "poll 022e",   "in  022a 02",
                        "poll 022e"}));

    EXPECT_EQ(rig.ctx().initialised, 1);
    EXPECT_EQ(rig.ctx().selectorIncrement, pc::kSelectorIncrement);
    EXPECT_TRUE(card.state().speakerOn);
    EXPECT_EQ(rig.machine.vector(kVector), vectorBefore);
    EXPECT_TRUE(rig.machine.pic().state().imr & 1u << kLine);
    EXPECT_TRUE(rig.machine.interruptsEnabled());
}

// The card's answers to the two challenges land in the probe block; a working card never leaves
// the skip value there, so the settings dialog's re-initialisation runs the tests again.
TEST(Initialise, ReinitialisationRunsTheTestsAgain) {
    Rig rig;
    rig.attachCard();
    ASSERT_EQ(rig.initialise(), 0);
    const pc::FarPtr probe{0, rig.ctx().probeSelector};
    EXPECT_EQ(rig.machine.memory().read16(probe), 0x034C);
    EXPECT_EQ(rig.ctx().probeSeed, driver::kProbeStartValue);
    EXPECT_NE(rig.machine.memory().read16(probe), driver::kProbeSkipValue);
    EXPECT_NE(driver::kProbeStartValue, driver::kProbeSkipValue);

    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(rig.call(DriverFunction::Terminate), 0);
        rig.ctx().probeSeed = driver::kProbeStartValue;
        rig.ctx().initialised = 0;
        rig.record();
        ASSERT_EQ(rig.initialise(), 0);
        const auto writes = writeTrace(rig.events());
        EXPECT_NE(std::find(writes.begin(), writes.end(), "out 0226 01"), writes.end());
        EXPECT_EQ(rig.ctx().initialised, 1);
        EXPECT_EQ(rig.machine.memory().read16(probe), 0x034C);
    }
}

TEST(Initialise, SkipValueInTheProbeBlockSkipsTheTests) {
    Rig rig;
    rig.attachCard();
    rig.machine.memory().write16(pc::FarPtr{0, rig.ctx().probeSelector}, driver::kProbeSkipValue);
    rig.record();
    EXPECT_EQ(rig.initialise(), 0);
    EXPECT_EQ(writeTrace(rig.events()), std::vector<std::string>{"out 022c d1"});
    EXPECT_EQ(rig.ctx().selectorIncrement, pc::kSelectorIncrement);
    EXPECT_EQ(rig.ctx().initialised, 0);
    EXPECT_EQ(rig.call(DriverFunction::Speaker, 1), 0xFFFF);
}

struct CardCase {
    const char* name;
    card::CardConfig config;
    uint16_t result;
};

// Every outcome against the emulated card's jumpers and faults. Whatever the outcome, the line
// ends masked with the previous vector in place, and no wait runs into its bound twice.
TEST(Initialise, OutcomesAgainstTheCardsFaults) {
    const std::vector<CardCase> cases = {
        {"no card", {.present = false}, 2},
        {"wrong identification", {.wrongIdentification = true}, 2},
        {"dsp 1.02", {.version = {1, 2}}, 1},
        {"dsp 1.03", {.version = {1, 3}}, 0},
        {"dsp 2.00", {.version = {2, 0}}, 0},
        {"dsp 3.02", {.version = {3, 2}}, 0},
        {"line not connected", {.irqLine = std::nullopt}, 3},
        {"card on line 5", {.irqLine = 5}, 3},
        {"card on DMA channel 3", {.dmaChannel = 3}, 3},
        {"card at 0x240", {.basePort = 0x240}, 2},
    };
    for (const CardCase& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        if (k.config.present) rig.attachCard(k.config);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        const pc::Nanoseconds start = rig.machine.now();
        EXPECT_EQ(rig.initialise(), k.result);
        EXPECT_EQ(rig.ctx().initialised, k.result == 0 ? 1 : 0);
        EXPECT_EQ(rig.machine.vector(kVector), vectorBefore);
        EXPECT_TRUE(rig.machine.pic().state().imr & 1u << kLine);
        EXPECT_TRUE(rig.machine.interruptsEnabled());
        // Emulated time, not host time: a card that does not answer is given up on in bounded time.
        EXPECT_LT(rig.machine.now() - start, driver::kDspWaitLimit + 20 * pc::kMillisecond);
        if (k.result != 0) {
            EXPECT_EQ(rig.call(DriverFunction::Speaker, 1), 0xFFFF);
        }
    }
}

TEST(Initialise, IdentificationMustBeTheComplement) {
    for (const uint8_t answer : {uint8_t(0x54), uint8_t(0x56), uint8_t(0xAA), uint8_t(0x55)}) {
        SCOPED_TRACE(int(answer));
        Rig rig;
        ScriptedDsp::Script script;
        script.identifyAnswer = answer;
        ScriptedDsp dsp(rig.machine, script);
        EXPECT_EQ(rig.initialise(), answer == 0x55 ? 0 : 2);
    }
}

TEST(Initialise, ResetAnswerWithinSixteenReads) {
    const struct {
        int answerOnRead;
        uint16_t result;
    } cases[] = {{1, 0}, {15, 0}, {16, 0}, {17, 2}, {0, 2}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.answerOnRead);
        Rig rig;
        ScriptedDsp::Script script;
        script.resetAnswerOnRead = k.answerOnRead;
        ScriptedDsp dsp(rig.machine, script);
        EXPECT_EQ(rig.initialise(), k.result);
    }
}

// The test polls `initialised` 8192 times, one idle step each, after the output command's last
// byte: an interrupt delivered at the 8192nd poll still counts, one poll later it does not.
TEST(Initialise, InterruptOnTheLastPollStillPasses) {
    const struct {
        const char* name;
        pc::Nanoseconds delay;
        uint16_t result;
    } cases[] = {
        {"first poll", 1 * pc::kIdleStepCost, 0},
        {"8191st poll", 8191 * pc::kIdleStepCost, 0},
        {"8192nd poll", 8192 * pc::kIdleStepCost, 0},
        {"just after the 8191st poll", 8191 * pc::kIdleStepCost + 1, 0},
        {"8193rd poll", 8193 * pc::kIdleStepCost, 3},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        ScriptedDsp::Script script;
        script.interruptDelay = k.delay;
        ScriptedDsp dsp(rig.machine, script);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        EXPECT_EQ(rig.initialise(), k.result);
        EXPECT_EQ(rig.machine.vector(kVector), vectorBefore);
        EXPECT_TRUE(rig.machine.pic().state().imr & 1u << kLine);
        if (k.result == 0) {
            EXPECT_EQ(dsp.written().back(), 0xD1);
        }
    }
}

// A DSP that stops taking bytes: each bounded wait gives up after kDspWaitLimit of emulated time
// with the failure Initialise already reports. The bytes are counted as the scripted DSP takes
// them: speaker off, E0 AA, E1, E2 34 E2 12 E4 AA E8, 40 64 14 00 00, D1.
TEST(Initialise, DspThatStopsAnsweringIsGivenUpOn) {
    const struct {
        const char* name;
        int bytesTaken;
        uint16_t result;
    } cases[] = {
        {"before the version", 3, 2},
        {"inside the DMA test", 5, 3},
        {"before the test output", 11, 3},
        {"before speaker on", 16, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        ScriptedDsp::Script script;
        script.commandsBeforeStuck = k.bytesTaken;
        ScriptedDsp dsp(rig.machine, script);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        const pc::Nanoseconds start = rig.machine.now();
        EXPECT_EQ(rig.initialise(), k.result);
        EXPECT_EQ(dsp.written().size(), size_t(k.bytesTaken));
        EXPECT_EQ(rig.machine.vector(kVector), vectorBefore);
        EXPECT_TRUE(rig.machine.pic().state().imr & 1u << kLine);
        EXPECT_LT(rig.machine.now() - start, driver::kDspWaitLimit + 20 * pc::kMillisecond);
    }
}

// Initialise while a transfer runs ends the run first, so that the test's hook cannot take the
// transfer routine for the vector to put back.
TEST(Initialise, DuringARunEndsTheRunFirst) {
    Rig rig;
    rig.startCard();
    rig.loadVoiceBuffer(VocBuilder().voice(131, 0, pattern(8000)).terminator().bytes());
    const uint32_t vectorBefore = rig.machine.vector(kVector);
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    rig.machine.runFor(100 * pc::kMillisecond);
    EXPECT_EQ(rig.initialise(), 0);
    rig.expectRunOver(vectorBefore);
    EXPECT_EQ(rig.ctx().initialised, 1);
}

TEST(Initialise, LineAboveSevenGivesThreeWithoutHookingAnything) {
    Rig rig;
    rig.attachCard();
    rig.ctx().irqLine = 9;
    std::vector<uint32_t> vectors;
    for (int v = 0; v < 256; ++v) vectors.push_back(rig.machine.vector(uint8_t(v)));
    rig.record();
    EXPECT_EQ(rig.initialise(), 3);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(rig.machine.vector(uint8_t(v)), vectors[size_t(v)]) << v;
    for (const auto& line : writeTrace(rig.events()))
        EXPECT_NE(line.substr(0, 8), "out 0021") << line;
}

TEST(Speaker, OnlyTheLowByteCounts) {
    const struct {
        uint16_t value;
        const char* write;
    } cases[] = {{0x0001, "out 022c d1"}, {0x00FF, "out 022c d1"}, {0x0100, "out 022c d3"},
                 {0x0000, "out 022c d3"}, {0xFF00, "out 022c d3"}, {0x0101, "out 022c d1"}};
    Rig rig;
    const card::SoundCard& card = rig.attachCard();
    ASSERT_EQ(rig.initialise(), 0);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.value);
        rig.record();
        EXPECT_EQ(rig.call(DriverFunction::Speaker, k.value), 0);
        EXPECT_EQ(writeTrace(rig.events()), std::vector<std::string>{k.write});
        rig.machine.runFor(pc::kMillisecond);
        EXPECT_EQ(card.state().speakerOn, std::string(k.write) == "out 022c d1");
    }
}

// haltDsp with interrupts disabled or enabled on entry: interrupts are enabled on return, and
// nothing is written unless the DSP showed itself busy.
TEST(HaltDsp, SendsNothingWhenIdleOrNeverBusy) {
    for (const bool enabledOnEntry : {false, true}) {
        SCOPED_TRACE(enabledOnEntry);
        {
            Rig rig;
            rig.attachCard();
            if (!enabledOnEntry) rig.machine.disableInterrupts();
            rig.record();
            rig.driver.haltDsp();
            EXPECT_TRUE(rig.events().empty());
            EXPECT_TRUE(rig.machine.interruptsEnabled());
        }
        {
            Rig rig;
            ScriptedDsp::Script script;
            script.neverBusy = true;
            ScriptedDsp dsp(rig.machine, script);
            rig.ctx().ioState = driver::IoState::Output;
            if (!enabledOnEntry) rig.machine.disableInterrupts();
            rig.record();
            rig.driver.haltDsp();
            EXPECT_EQ(rig.events().size(), 4096u);
            for (const pc::BusEvent& e : rig.events()) {
                EXPECT_EQ(e.kind, pc::BusEvent::Kind::In);
                EXPECT_EQ(e.port, kBase + 0x0C);
            }
            EXPECT_TRUE(rig.machine.interruptsEnabled());
        }
        {
            // Busy and never ready again: a stalled DSP would take the halt as data.
            Rig rig;
            ScriptedDsp::Script script;
            script.alwaysBusy = true;
            ScriptedDsp dsp(rig.machine, script);
            rig.ctx().ioState = driver::IoState::Output;
            if (!enabledOnEntry) rig.machine.disableInterrupts();
            rig.driver.haltDsp();
            EXPECT_TRUE(dsp.written().empty());
            EXPECT_TRUE(rig.machine.interruptsEnabled());
        }
    }
}

TEST(HaltDsp, HaltsARunningTransferOnce) {
    Rig rig;
    const card::SoundCard& card = rig.attachCard();
    ASSERT_EQ(rig.initialise(), 0);
    rig.loadVoiceBuffer(VocBuilder().voice(131, 0, pattern(3000)).terminator().bytes());
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    rig.machine.runFor(50 * pc::kMillisecond);
    rig.record();
    rig.machine.disableInterrupts();
    rig.driver.haltDsp();
    EXPECT_TRUE(rig.machine.interruptsEnabled());
    EXPECT_EQ(writeTrace(rig.events()), std::vector<std::string>{"out 022c d0"});
    EXPECT_TRUE(card.state().transfer.halted);
    ASSERT_EQ(rig.call(DriverFunction::Stop), 0);
}

TEST(Terminate, EndsTheRunAndSwitchesTheSpeakerOffButStaysInitialised) {
    Rig rig;
    const card::SoundCard& card = rig.attachCard();
    ASSERT_EQ(rig.initialise(), 0);
    rig.loadVoiceBuffer(VocBuilder().voice(131, 0, pattern(6000)).terminator().bytes());
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    rig.machine.runFor(100 * pc::kMillisecond);
    EXPECT_EQ(rig.call(DriverFunction::Terminate), 0);
    EXPECT_EQ(rig.ctx().ioState, driver::IoState::Idle);
    EXPECT_EQ(rig.ctx().VoiceStatus, 0);
    EXPECT_EQ(rig.ctx().initialised, 1);
    rig.machine.runFor(pc::kMillisecond);
    EXPECT_FALSE(card.state().speakerOn);
    EXPECT_TRUE(rig.machine.pic().state().imr & 1u << kLine);
    // Idle: Terminate only switches the speaker off.
    rig.record();
    EXPECT_EQ(rig.call(DriverFunction::Terminate), 0);
    EXPECT_EQ(writeTrace(rig.events()), std::vector<std::string>{"out 022c d3"});
}

} // namespace
} // namespace drivertest
