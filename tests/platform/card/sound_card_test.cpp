// The card driven through its ports and the DMA controller, on a clock the test steps.
#include "card_rig.h"
#include "platform/card/sample_sources.h"
#include "platform/card/sound_card.h"

#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <set>
#include <string>

namespace {

using cardtest::kBuffer;
using cardtest::kModePlay;
using cardtest::kModeRecord;
using cardtest::Rig;
using pc::kMicrosecond;
using pc::kMillisecond;
using pc::Nanoseconds;

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(gen());
    return v;
}

card::CardConfig configOf(const char* setting) {
    const auto result = card::parseCardSetting(setting);
    EXPECT_EQ(result.error, "") << setting;
    return result.config;
}

// ---- reset ----

TEST(SoundCardReset, AnswersAaSomeTensOfMicrosecondsAfterReleaseAndShowsBusyUntilThen) {
    Rig r;
    r.machine.out(0x226, 1);
    EXPECT_EQ(r.machine.peek(0x22C), 0xFF); // held in reset: busy, bits 0-6 float high
    r.machine.runFor(5 * kMicrosecond);
    EXPECT_EQ(r.machine.peek(0x22C), 0xFF);
    EXPECT_EQ(r.machine.peek(0x22E), 0x7F); // no byte waits: the power-on answer is gone

    r.machine.out(0x226, 0);
    const Nanoseconds released = r.machine.now();
    // Timeline: released ... released + kInitialisation (0xAA appears, busy drops).
    r.machine.runUntil(released + card::kInitialisation - 1);
    EXPECT_EQ(r.machine.peek(0x22C), 0xFF);
    EXPECT_EQ(r.machine.peek(0x22E), 0x7F);
    r.machine.runUntil(released + card::kInitialisation);
    EXPECT_EQ(r.machine.peek(0x22C), 0x7F);
    EXPECT_EQ(r.machine.peek(0x22E), 0xFF);
    EXPECT_EQ(r.machine.in(0x22A), 0xAA);
    EXPECT_EQ(r.machine.peek(0x22E), 0x7F);
    EXPECT_EQ(r.machine.in(0x22A), 0xAA); // the latch gives its byte again
}

// The 8051 needs its reset pin held for two machine cycles; back-to-back writes of 1 and 0 are
// only one bus cycle apart.
TEST(SoundCardReset, APulseShorterThanTwoMachineCyclesGoesUnnoticed) {
    for (const Nanoseconds held : {card::kMinimumResetPulse - 1, card::kMinimumResetPulse}) {
        const bool resets = held >= card::kMinimumResetPulse;
        Rig r;
        ASSERT_TRUE(r.reset());
        r.programDma(kModePlay, kBuffer, 999);
        r.sendWithLength(0x14, 999);
        r.machine.runFor(1 * kMillisecond);
        r.machine.out(0x226, 1);
        const Nanoseconds t = r.machine.now();
        r.machine.runUntil(t + held - kMicrosecond);
        r.machine.out(0x226, 0); // lands at t + held
        ASSERT_EQ(r.machine.now(), t + held);
        const uint16_t count = r.dmaCount();
        r.machine.runFor(1 * kMillisecond);
        EXPECT_EQ(r.dmaCount() != count, !resets) << held;
        EXPECT_EQ(r.read(), resets ? 0xAA : -1) << held;
    }
}

TEST(SoundCardReset, TheDriverProcedureGetsAaWellInsideOnePollBudget) {
    Rig r;
    r.machine.out(0x226, 1);
    for (int i = 0; i < 4; ++i) r.machine.in(0x226);
    r.machine.out(0x226, 0);
    int polls = 0;
    while (polls < cardtest::kPollLimit && !(r.machine.in(0x22E) & 0x80)) ++polls;
    EXPECT_LT(polls, 100);
    EXPECT_EQ(r.machine.in(0x22A), 0xAA);
}

TEST(SoundCardReset, RestoresTheDefaultsButKeepsTheTestRegister) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xE4, 0x5A, 0xD1, 0x40, 0x10, 0xE2, 0x00});
    r.read(); // the identification answer, which no DMA took
    ASSERT_TRUE(r.reset());

    r.send({0xD8});
    EXPECT_EQ(r.read(), 0x00); // speaker off after a reset
    r.send({0xE8});
    EXPECT_EQ(r.read(), 0x5A);
    // The identification state starts again: the first worked answer after a reset.
    r.programDma(kModeRecord, kBuffer, 0);
    r.send({0xE2, 0x00});
    r.machine.runFor(20 * kMicrosecond);
    EXPECT_EQ(*r.memory(), 0x40);
    // The time constant is 0x9C again: a one-period silence lasts 100 us.
    r.send({0x80, 0, 0});
    const Nanoseconds t0 = r.machine.now();
    r.machine.runUntil(t0 + 100 * kMicrosecond - 1);
    EXPECT_FALSE(r.lineHigh());
    r.machine.runUntil(t0 + 100 * kMicrosecond);
    EXPECT_TRUE(r.lineHigh());
}

TEST(SoundCardReset, AbandonsARunningTransferAndReleasesTheLine) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.programDma(kModePlay, kBuffer, 999);
    r.send({0x40, 0x9C});
    r.sendWithLength(0x14, 999);
    r.machine.runFor(1 * kMillisecond);
    const uint16_t count = r.dmaCount();
    ASSERT_TRUE(r.reset());
    r.machine.runFor(10 * kMillisecond);
    EXPECT_EQ(r.dmaCount(), count);
    EXPECT_FALSE(r.lineHigh());
    EXPECT_FALSE(r.card().state().transfer.isRunning());
}

// ---- ports, identification and the fault models ----

TEST(SoundCardPorts, UnusedOffsetsReadOpenBus) {
    Rig r(configOf("port=0x240"));
    for (uint16_t offset = 0; offset < 16; ++offset) {
        if (offset == 0xA || offset == 0xC || offset == 0xE) continue;
        EXPECT_EQ(r.machine.in(uint16_t(0x240 + offset)), 0xFF) << offset;
    }
    EXPECT_EQ(r.machine.in(0x22E), 0xFF); // nothing at the default base any more
}

TEST(SoundCardPorts, NoCardLeavesEveryPortOpen) {
    Rig r(configOf("none"));
    EXPECT_EQ(r.slot, nullptr);
    for (uint16_t offset = 0; offset < 16; ++offset)
        EXPECT_EQ(r.machine.in(uint16_t(0x220 + offset)), 0xFF);
}

struct FaultCase {
    const char* name;
    const char* setting;
    int identAnswer;
    int major, minor;
    bool dmaReachesMemory; // the E2 answer and the output bytes move on channel 1
    bool interruptRises;
};

class SoundCardFaults : public testing::TestWithParam<FaultCase> {};

// The driver's start-up sequence, step by step, against each setting.
TEST_P(SoundCardFaults, StartUpSequenceSeesWhatTheSettingDescribes) {
    const FaultCase& c = GetParam();
    Rig r(configOf(c.setting));
    ASSERT_TRUE(r.reset());

    r.send({0xE0, 0xAA});
    EXPECT_EQ(r.read(), c.identAnswer);
    r.send({0xE1});
    EXPECT_EQ(r.read(), c.major);
    EXPECT_EQ(r.read(), c.minor);

    // E2 with channel 1 programmed for one byte into memory.
    *r.memory() = 0x11;
    r.programDma(kModeRecord, kBuffer, 0);
    r.send({0xE2, 0x00});
    r.machine.runFor(50 * kMicrosecond);
    if (c.dmaReachesMemory) {
        EXPECT_EQ(*r.memory(), 0x40);
        EXPECT_EQ(r.machine.in(uint16_t(r.base() + 0xE)) & 0x80, 0);
    } else {
        // The answer waits in the mailbox with the DSP busy; a read of the data port takes it.
        EXPECT_EQ(*r.memory(), 0x11);
        EXPECT_NE(r.machine.in(uint16_t(r.base() + 0xC)) & 0x80, 0);
        EXPECT_EQ(r.read(), 0x40);
        EXPECT_EQ(r.machine.in(uint16_t(r.base() + 0xC)) & 0x80, 0);
    }

    // One byte of output at time constant 100 must end in an interrupt on the jumpered line.
    r.programDma(kModePlay, kBuffer, 0);
    r.send({0x40, 0x64});
    r.sendWithLength(0x14, 0);
    r.machine.runFor(1 * kMillisecond);
    EXPECT_EQ(r.machine.pic().state().lineLevels != 0, c.interruptRises);
    EXPECT_EQ(r.lineHigh(), c.interruptRises);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, SoundCardFaults,
    testing::Values(FaultCase{"Defaults", "", 0x55, 2, 1, true, true},
                    FaultCase{"OtherPortAndLine", "port=0x240,irq=5", 0x55, 2, 1, true, true},
                    FaultCase{"OldDsp", "dsp=1.02", 0x55, 1, 2, true, true},
                    FaultCase{"NewerDsp", "dsp=3.02", 0x55, 3, 2, true, true},
                    FaultCase{"WrongIdentification", "ident=bad", 0x54, 2, 1, true, true},
                    FaultCase{"NoInterrupt", "irq=none", 0x55, 2, 1, true, false},
                    FaultCase{"OtherDmaChannel", "dma=3", 0x55, 2, 1, false, false}),
    [](const testing::TestParamInfo<FaultCase>& instance) {
        return std::string(instance.param.name);
    });

TEST(SoundCardIdentification, EveryChallengeIsComplemented) {
    Rig r;
    ASSERT_TRUE(r.reset());
    for (int x : {0x00, 0x01, 0x7F, 0xAA, 0xFF}) {
        r.send({0xE0, uint8_t(x)});
        EXPECT_EQ(r.read(), uint8_t(~x)) << x;
    }
}

TEST(SoundCardIdentification, DmaAnswersFollowTheWorkedValuesWithoutAnInterrupt) {
    Rig r;
    ASSERT_TRUE(r.reset());
    const std::vector<uint8_t> challenges{0x00, 0x00, 0x00, 0x00, 0x00, 0xFF};
    const std::vector<uint8_t> expected{0x40, 0xE5, 0x4E, 0xA8, 0x3E, 0x98};
    r.programDma(kModeRecord, kBuffer, uint16_t(challenges.size() - 1));
    for (uint8_t c : challenges) r.send({0xE2, c});
    r.machine.runFor(100 * kMicrosecond);
    EXPECT_EQ(std::vector<uint8_t>(r.memory(), r.memory() + expected.size()), expected);
    EXPECT_EQ(r.dmaCount(), 0xFFFF);
    EXPECT_EQ(r.machine.pic().state().lineLevels, 0);
    EXPECT_EQ(r.machine.in(0x22E) & 0x80, 0);
}

TEST(SoundCardIdentification, ProbeSeedOfTheDriverGivesItsKnownWord) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.programDma(kModeRecord, kBuffer, 1);
    r.send({0xE2, 0x34, 0xE2, 0x12});
    r.machine.runFor(20 * kMicrosecond);
    EXPECT_EQ(r.memory()[0] | r.memory()[1] << 8, 0x034C);
}

TEST(SoundCardCommands, UnknownCommandsAreIgnoredAndTakeNoArgumentBytes) {
    Rig r;
    ASSERT_TRUE(r.reset());
    for (int c : {0x00, 0x05, 0x08, 0x1C, 0x48, 0x60, 0x68, 0x90, 0xE3, 0xF0, 0xF8, 0xFF}) {
        r.send({uint8_t(c), 0xE1});
        EXPECT_EQ(r.read(), 2) << c;
        EXPECT_EQ(r.read(), 1) << c;
    }
    EXPECT_FALSE(r.card().state().transfer.isRunning());
    EXPECT_FALSE(r.lineHigh());
}

TEST(SoundCardCommands, SpeakerStatusFollowsOnAndOff) {
    Rig r;
    ASSERT_TRUE(r.reset());
    const std::pair<uint8_t, int> steps[] = {
        {0xD1, 0xFF}, {0xD1, 0xFF}, {0xD3, 0x00}, {0xD1, 0xFF}};
    for (auto [command, status] : steps) {
        r.send({command, 0xD8});
        EXPECT_EQ(r.read(), status) << int(command);
    }
}

TEST(SoundCardCommands, AByteWrittenWhileTheFirmwareWaitsOnTheMailboxIsTakenLater) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xE4, 0x77, 0xE1});
    // Two answers: the firmware waits with busy high until the host takes the first.
    EXPECT_NE(r.machine.in(0x22C) & 0x80, 0);
    r.machine.out(0x22C, 0xE8); // written regardless of busy
    EXPECT_EQ(r.read(), 2);
    EXPECT_EQ(r.read(), 1);
    EXPECT_EQ(r.read(), 0x77);
    EXPECT_EQ(r.machine.in(0x22E) & 0x80, 0);
}

// ---- 8-bit output ----

struct OutputCase {
    const char* name;
    uint32_t bytes;
    uint8_t timeConstant;
    Nanoseconds period; // what the DSP keeps at that time constant
    bool speakerOn;
};

class SoundCardOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(SoundCardOutput, PlaysTheBufferByteForByteAndRaisesTheLineWithTheLastByte) {
    const OutputCase& c = GetParam();
    Rig r;
    ASSERT_TRUE(r.reset());
    if (c.speakerOn) r.send({0xD1});
    const auto data = randomBytes(c.bytes, c.bytes);
    std::copy(data.begin(), data.end(), r.memory());
    const uint16_t length = uint16_t(c.bytes - 1);
    r.programDma(kModePlay, kBuffer, length);
    r.send({0x40, c.timeConstant});
    r.sink.clear();
    r.sendWithLength(0x14, length);
    const Nanoseconds t0 = r.machine.now();
    const Nanoseconds p = c.period;

    // Timeline: byte k leaves memory at t0 + (k + 1) p; the line rises with the last byte.
    std::set<uint32_t> edges{0, c.bytes / 2, c.bytes - 1};
    if (c.bytes > 1) edges.insert(1);
    for (uint32_t k : edges) {
        r.machine.runUntil(t0 + Nanoseconds(k + 1) * p - 1);
        EXPECT_EQ(r.dmaCount(), uint16_t(length - k)) << "before byte " << k;
        EXPECT_FALSE(r.lineHigh());
        r.machine.runUntil(t0 + Nanoseconds(k + 1) * p);
        EXPECT_EQ(r.dmaCount(), uint16_t(length - k - 1)) << "at byte " << k;
    }
    EXPECT_TRUE(r.lineHigh());
    EXPECT_EQ(r.dmaCount(), 0xFFFF);

    std::vector<uint8_t> heard = data;
    if (!c.speakerOn) heard.assign(data.size(), 0x80);
    EXPECT_EQ(r.sink.samples(), heard);
    for (const auto& run : r.sink.runs()) {
        EXPECT_EQ(run.time, t0 + Nanoseconds(run.first + 1) * p) << run.first;
        EXPECT_EQ(run.rateHz, uint32_t((pc::kSecond + p / 2) / p));
    }
    ASSERT_FALSE(r.sink.idles().empty());
    EXPECT_EQ(r.sink.idles().back(), t0 + Nanoseconds(c.bytes) * p);
    EXPECT_EQ(r.card().state().dac, data.back()); // the DAC keeps the last sample
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, SoundCardOutput,
    testing::Values(OutputCase{"OneByte", 1, 0x64, 156 * kMicrosecond, true},
                    OutputCase{"ShortBlock", 300, 0x9C, 100 * kMicrosecond, true},
                    OutputCase{"SpeakerOff", 300, 0x9C, 100 * kMicrosecond, false},
                    OutputCase{"LongerThanOneRun", 10000, 211, 45 * kMicrosecond, true},
                    OutputCase{"FullCount", 65536, 211, 45 * kMicrosecond, true},
                    OutputCase{"AboveTheMaximumRate", 500, 0xFF, 43 * kMicrosecond, true}),
    [](const testing::TestParamInfo<OutputCase>& instance) {
        return std::string(instance.param.name);
    });

TEST(SoundCardOutputCount, ReadsBackThroughThePortsMidTransfer) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.programDma(kModePlay, kBuffer, 99);
    r.send({0x40, 0x9C});
    r.sendWithLength(0x14, 99);
    const Nanoseconds t0 = r.machine.now();
    r.machine.runUntil(t0 + 10 * 100 * kMicrosecond + 50 * kMicrosecond);
    EXPECT_EQ(r.dmaCountByPorts(), 99 - 10);
}

TEST(SoundCardOutput, UndefinedSixtyCommandsPlayTheirDataAsEightBitSamples) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD1, 0x40, 0x9C});
    for (int c = 0x61; c <= 0x6F; ++c) {
        if (c == 0x68) continue;
        const auto data = randomBytes(4, uint32_t(c));
        std::copy(data.begin(), data.end(), r.memory());
        r.programDma(kModePlay, kBuffer, 3);
        r.sink.clear();
        r.sendWithLength(uint8_t(c), 3);
        const Nanoseconds t0 = r.machine.now();
        r.machine.runUntil(t0 + 4 * 100 * kMicrosecond - 1);
        EXPECT_FALSE(r.lineHigh()) << c;
        r.machine.runUntil(t0 + 4 * 100 * kMicrosecond);
        EXPECT_TRUE(r.lineHigh()) << c;
        EXPECT_EQ(r.sink.samples(), data) << c;
        r.machine.in(0x22E);
    }
}

// ---- 8-bit input ----

TEST(SoundCardInput, RecordsARampIntoMemoryByteForByte) {
    struct Case {
        uint8_t timeConstant;
        Nanoseconds period;
    };
    for (const Case c : {Case{0x9C, 100 * kMicrosecond}, Case{211, 76 * kMicrosecond}}) {
        Rig r;
        ASSERT_TRUE(r.reset());
        std::vector<uint8_t> ramp(1000);
        std::iota(ramp.begin(), ramp.end(), uint8_t(0));
        card::MemorySource source(ramp);
        r.card().setSource(&source);
        std::fill(r.memory(), r.memory() + 1001, 0xEE);
        r.programDma(kModeRecord, kBuffer, 999);
        r.send({0x40, c.timeConstant});
        r.sendWithLength(0x24, 999);
        const Nanoseconds t0 = r.machine.now();

        // Byte k lands at t0 + (k + 1) p; the line rises once the last one is taken.
        r.machine.runUntil(t0 + 500 * c.period - 1);
        EXPECT_EQ(r.memory()[499], 0xEE);
        r.machine.runUntil(t0 + 500 * c.period);
        EXPECT_EQ(r.memory()[499], ramp[499]);
        r.machine.runUntil(t0 + 1000 * c.period - 1);
        EXPECT_FALSE(r.lineHigh());
        EXPECT_EQ(r.dmaCount(), 0);
        r.machine.runUntil(t0 + 1000 * c.period);
        EXPECT_TRUE(r.lineHigh());
        EXPECT_EQ(r.dmaCount(), 0xFFFF);
        EXPECT_EQ(std::vector<uint8_t>(r.memory(), r.memory() + 1000), ramp);
        EXPECT_EQ(r.memory()[1000], 0xEE);
        EXPECT_TRUE(r.sink.samples().empty()); // recording puts nothing on the DAC
    }
}

TEST(SoundCardInput, DirectConversionAnswersOneSample) {
    Rig r;
    ASSERT_TRUE(r.reset());
    card::MemorySource source({0x12, 0x34});
    r.card().setSource(&source);
    r.send({0x20});
    EXPECT_EQ(r.read(), 0x12);
    r.send({0x20});
    EXPECT_EQ(r.read(), 0x34);
    r.send({0x20});
    EXPECT_EQ(r.read(), 0x80); // a source that has run dry is silence
}

// A time constant faster than a mode's sample routine: every sample still comes, at the
// routine's own pace.
TEST(SoundCardRates, ATimeConstantAboveAModesMaximumPlaysSlowerAndDropsNothing) {
    struct Case {
        uint8_t command;
        uint8_t mode;
        Nanoseconds period;
        uint32_t ticks, samples; // of a 16-byte block
    };
    for (const Case c : {Case{0x14, kModePlay, 43 * kMicrosecond, 16, 16},
                         Case{0x24, kModeRecord, 76 * kMicrosecond, 16, 0},
                         Case{0x75, kModePlay, 83 * kMicrosecond, 31, 31},
                         Case{0x77, kModePlay, 76 * kMicrosecond, 46, 46},
                         Case{0x17, kModePlay, 90 * kMicrosecond, 61, 61},
                         Case{0x80, kModePlay, 43 * kMicrosecond, 16, 16}}) {
        Rig r;
        ASSERT_TRUE(r.reset());
        r.programDma(c.mode, kBuffer, 15);
        r.send({0x40, 0xFF});
        r.sendWithLength(c.command, 15);
        const Nanoseconds end = r.machine.now() + Nanoseconds(c.ticks) * c.period;
        r.machine.runUntil(end - 1);
        EXPECT_FALSE(r.lineHigh()) << int(c.command);
        r.machine.runUntil(end);
        EXPECT_TRUE(r.lineHigh()) << int(c.command);
        EXPECT_EQ(r.sink.samples().size(), c.samples) << int(c.command);
        if (c.command != 0x80) {
            EXPECT_EQ(r.dmaCount(), 0xFFFF) << int(c.command);
        }
    }
}

// ---- silence ----

TEST(SoundCardSilence, LastsLengthPlusOnePeriodsAtItsOwnRateAndHoldsTheDac) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD1});
    const uint8_t block[] = {0x10, 0x20, 0xC0};
    std::copy(std::begin(block), std::end(block), r.memory());
    r.programDma(kModePlay, kBuffer, 2);
    r.sendWithLength(0x14, 2);
    ASSERT_TRUE(r.runUntilLine(10 * kMillisecond));
    r.machine.in(0x22E);
    const uint16_t count = r.dmaCount();
    r.sink.clear();

    r.send({0x40, 0x38}); // 200 us
    r.sendWithLength(0x80, 9);
    const Nanoseconds t0 = r.machine.now();
    r.machine.runUntil(t0 + 10 * 200 * kMicrosecond - 1);
    EXPECT_FALSE(r.lineHigh());
    EXPECT_EQ(r.sink.samples().size(), 9u);
    r.machine.runUntil(t0 + 10 * 200 * kMicrosecond);
    EXPECT_TRUE(r.lineHigh());
    EXPECT_EQ(r.sink.samples(), std::vector<uint8_t>(10, 0xC0));
    EXPECT_EQ(r.sink.runs().front().rateHz, 5000u);
    EXPECT_EQ(r.sink.runs().front().time, t0 + 200 * kMicrosecond);
    EXPECT_EQ(r.dmaCount(), count); // no DMA at all
}

// ---- halt and continue ----

struct HaltCase {
    const char* name;
    uint8_t command;
    uint8_t mode;     // of the DMA channel
    uint32_t samples; // the block's samples at the DAC (0: a recording)
    uint32_t ticks;   // timer ticks from the command to the interrupt
};

class SoundCardHalt : public testing::TestWithParam<HaltCase> {};

TEST_P(SoundCardHalt, FreezesTheTransferUntilContinueAndLosesNothing) {
    const HaltCase& c = GetParam();
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD1, 0x40, 0x9C});
    const auto data = randomBytes(64, 7);
    std::copy(data.begin(), data.end(), r.memory());
    card::MemorySource source(data);
    r.card().setSource(&source);
    r.programDma(c.mode, kBuffer, 63);
    r.sink.clear();
    r.sendWithLength(c.command, 63);
    const Nanoseconds t0 = r.machine.now();
    const Nanoseconds p = 100 * kMicrosecond;

    r.machine.runUntil(t0 + 20 * p + p / 2);
    ASSERT_TRUE(r.haltLikeTheDriver()) << "the DSP never showed busy";
    const Nanoseconds halted = r.machine.now();
    const uint16_t count = r.dmaCount();
    const size_t heard = r.sink.samples().size();
    r.machine.runFor(50 * kMillisecond);
    EXPECT_EQ(r.dmaCount(), count);
    EXPECT_EQ(r.sink.samples().size(), heard);
    EXPECT_FALSE(r.lineHigh());
    EXPECT_EQ(r.machine.in(0x22C) & 0x80, 0); // a halted DSP is idle

    r.send({0xD4});
    const Nanoseconds resumed = r.machine.now();
    // The timer goes on from where it stopped: the end moves by exactly the halted time.
    const Nanoseconds end = t0 + Nanoseconds(c.ticks) * p + (resumed - halted);
    r.machine.runUntil(end - 1);
    EXPECT_FALSE(r.lineHigh());
    r.machine.runUntil(end);
    EXPECT_TRUE(r.lineHigh());
    EXPECT_EQ(r.sink.samples().size(), c.samples);
    if (c.command == 0x14) {
        EXPECT_EQ(r.sink.samples(), data);
    }
    if (c.command == 0x24) {
        EXPECT_EQ(std::vector<uint8_t>(r.memory(), r.memory() + 64), data);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SoundCardHalt,
    testing::Values(HaltCase{"Output", 0x14, kModePlay, 64, 64},
                    HaltCase{"Input", 0x24, kModeRecord, 0, 64},
                    // Reference plus two codes for each of the 63 following bytes; the end comes
                    // one tick after the last code.
                    HaltCase{"Adpcm4", 0x75, kModePlay, 1 + 2 * 63, 2 * 63 + 1},
                    HaltCase{"Adpcm26", 0x77, kModePlay, 1 + 3 * 63, 3 * 63 + 1},
                    HaltCase{"Adpcm2", 0x17, kModePlay, 1 + 4 * 63, 4 * 63 + 1},
                    HaltCase{"Silence", 0x80, kModePlay, 64, 64}),
    [](const testing::TestParamInfo<HaltCase>& instance) {
        return std::string(instance.param.name);
    });

TEST(SoundCardHalt, ContinueWithNothingHaltedDoesNothing) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD4});
    r.machine.runFor(10 * kMillisecond);
    EXPECT_FALSE(r.lineHigh());
    EXPECT_FALSE(r.card().state().transfer.isRunning());
}

// The machine runs long stretches in one call; the card's next event must bring the handler in at
// the tick that ends the block, not at the end of the stretch.
TEST(SoundCardInterrupt, HandlerRunsAtTheEndingTickDuringALongRun) {
    struct Case {
        uint8_t command;
        uint8_t mode;
        uint32_t ticks; // of a 16-byte block at 100 us
    };
    for (const Case c :
         {Case{0x14, kModePlay, 16}, Case{0x24, kModeRecord, 16}, Case{0x75, kModePlay, 31},
          Case{0x76, kModePlay, 49}, Case{0x80, kModePlay, 16}}) {
        Rig r;
        ASSERT_TRUE(r.reset());
        std::vector<Nanoseconds> entered;
        const uint32_t handler = r.machine.installRoutine([&] {
            entered.push_back(r.machine.now());
            r.machine.in(0x22E);
            r.machine.out(0x20, 0x20);
        });
        r.machine.setVector(0x0B, handler);
        r.machine.out(0x21, 0xF7);
        r.programDma(c.mode, kBuffer, 15);
        r.send({0x40, 0x9C});
        r.sendWithLength(c.command, 15);
        const Nanoseconds t0 = r.machine.now();
        r.machine.runFor(1 * pc::kSecond);
        ASSERT_EQ(entered.size(), 1u) << int(c.command);
        EXPECT_EQ(entered[0], t0 + Nanoseconds(c.ticks) * 100 * kMicrosecond) << int(c.command);
    }
}

// ---- busy ----

TEST(SoundCardBusy, ShowsBusyForAFewMicrosecondsAfterEachWrite) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.machine.out(0x22C, 0xD1);
    const Nanoseconds written = r.machine.now();
    r.machine.runUntil(written + card::kBusyAfterWrite - 1);
    EXPECT_EQ(r.machine.peek(0x22C), 0xFF);
    r.machine.runUntil(written + card::kBusyAfterWrite);
    EXPECT_EQ(r.machine.peek(0x22C), 0x7F);
}

TEST(SoundCardBusy, PulsesInEverySamplePeriodWhileATransferRuns) {
    for (uint8_t command : {uint8_t(0x14), uint8_t(0x80)}) {
        Rig r;
        ASSERT_TRUE(r.reset());
        r.programDma(kModePlay, kBuffer, 999);
        r.send({0x40, 0x9C});
        r.sendWithLength(command, 999);
        const Nanoseconds t0 = r.machine.now();
        // Over the periods after the first few, sample the status every microsecond.
        for (int k = 3; k < 6; ++k) {
            int busy = 0;
            for (int us = 0; us < 100; ++us) {
                r.machine.runUntil(t0 + k * 100 * kMicrosecond + us * kMicrosecond);
                busy += (r.machine.peek(0x22C) & 0x80) != 0;
            }
            EXPECT_GT(busy, 10) << int(command);
            EXPECT_LT(busy, 90) << int(command);
        }
        // A limited write still gets through.
        EXPECT_GT(r.write(0xD0), 0);
    }
}

// ---- the interrupt latch ----

class EdgeCounter : public pc::InterruptLine {
public:
    void setLevel(bool high) override {
        if (high && !high_) ++edges;
        high_ = high;
    }
    bool level() const override { return high_; }
    int edges = 0;

private:
    bool high_ = false;
};

TEST(SoundCardInterrupt, TheLineStaysHighUntilReadStatusIsRead) {
    pc::Machine m;
    EdgeCounter line;
    card::SoundCard card({}, m.dma().channel(1), &line);
    m.attach(0x220, 0x22F, card);
    m.addTimedDevice(card);

    auto playOneByte = [&] {
        cardtest::programDma(m, kModePlay, kBuffer, 0);
        for (uint8_t b : std::initializer_list<uint8_t>{0x14, 0x00, 0x00}) {
            while (m.in(0x22C) & 0x80) {
            }
            m.out(0x22C, b);
        }
        m.runFor(1 * kMillisecond);
    };

    playOneByte();
    EXPECT_TRUE(line.level());
    EXPECT_EQ(line.edges, 1);
    m.peek(0x22E); // inspection does not acknowledge
    m.runFor(5 * kMillisecond);
    EXPECT_TRUE(line.level());

    // A second block ends while the first is unacknowledged: no new edge.
    playOneByte();
    EXPECT_EQ(line.edges, 1);
    m.in(0x22E);
    EXPECT_FALSE(line.level());
    playOneByte();
    EXPECT_EQ(line.edges, 2);
    m.removeTimedDevice(card);
    m.detach(card);
}

// ---- DMA that runs dry, queued blocks ----

TEST(SoundCardTransfer, WaitsBusyWhenTheDmaCountRunsOutAndGoesOnWhenReprogrammed) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD1, 0x40, 0x9C});
    const uint8_t data[] = {1, 2, 3, 4};
    std::copy(std::begin(data), std::end(data), r.memory());
    r.programDma(kModePlay, kBuffer, 1); // two bytes for a four-byte block
    r.sendWithLength(0x14, 3);
    r.machine.runFor(5 * kMillisecond);
    EXPECT_EQ(r.sink.samples(), (std::vector<uint8_t>{1, 2}));
    EXPECT_FALSE(r.lineHigh());
    for (int i = 0; i < 300; ++i) ASSERT_NE(r.machine.in(0x22C) & 0x80, 0) << i;
    EXPECT_NE(r.machine.peek(0x08) & 0x20, 0); // the request is pending at the controller

    r.programDma(kModePlay, kBuffer + 2, 1);
    EXPECT_TRUE(r.runUntilLine(1 * kMillisecond));
    EXPECT_EQ(r.sink.samples(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(SoundCardTransfer, AByteWrittenWhileOutputWaitsForDmaIsPlayedAsTheSample) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD1, 0x40, 0x9C});
    *r.memory() = 0x33;
    r.programDma(kModePlay, kBuffer, 0);
    r.sendWithLength(0x14, 2);
    r.machine.runFor(1 * kMillisecond);
    r.machine.out(0x22C, 0xD0); // meant as halt, taken as data
    r.machine.runFor(1 * kMillisecond);
    r.machine.out(0x22C, 0x44);
    EXPECT_TRUE(r.runUntilLine(1 * kMillisecond));
    EXPECT_EQ(r.sink.samples(), (std::vector<uint8_t>{0x33, 0xD0, 0x44}));
}

TEST(SoundCardTransfer, ALengthSentWhileABlockPlaysQueuesTheNextBlock) {
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD1, 0x40, 0x9C});
    const auto data = randomBytes(8, 3);
    std::copy(data.begin(), data.end(), r.memory());
    r.programDma(kModePlay, kBuffer, 7);
    r.sendWithLength(0x14, 3);
    const Nanoseconds t0 = r.machine.now();
    const Nanoseconds p = 100 * kMicrosecond;
    r.machine.runUntil(t0 + p + p / 2);
    r.sendWithLength(0x14, 3);
    r.machine.runUntil(t0 + 4 * p);
    EXPECT_TRUE(r.lineHigh());
    r.machine.in(0x22E);
    r.machine.runUntil(t0 + 8 * p - 1);
    EXPECT_FALSE(r.lineHigh());
    r.machine.runUntil(t0 + 8 * p);
    EXPECT_TRUE(r.lineHigh());
    EXPECT_EQ(r.sink.samples(), data);
}

// ---- faults while running ----

// Counts the card's interrupts as a driver's handler would: acknowledge at the DSP, then end of
// interrupt at the controller, noting when each came.
struct CountingHandler {
    explicit CountingHandler(Rig& r) : rig(r) {
        const uint32_t routine = r.machine.installRoutine([this] {
            entered.push_back(rig.machine.now());
            rig.machine.in(uint16_t(rig.base() + 0xE));
            rig.machine.out(0x20, 0x20);
        });
        r.machine.setVector(0x0B, routine); // line 3
        r.machine.out(0x21, 0xF7);
    }
    Rig& rig;
    std::vector<Nanoseconds> entered;
};

TEST(SoundCardHang, StopsMidBlockAfterItsBytesInEveryModeAndAResetBringsItBack) {
    struct Case {
        const char* name;
        uint8_t command;
        uint8_t dmaMode;
        uint32_t hangAfter; // bytes by DMA
    };
    const Case cases[] = {
        {"8-bit output", 0x14, kModePlay, 300},
        {"8-bit input", 0x24, kModeRecord, 300},
        {"4-bit ADPCM with its reference byte", 0x75, kModePlay, 120},
        {"the block's very first byte", 0x14, kModePlay, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(configOf(("hang=bytes:" + std::to_string(c.hangAfter)).c_str()));
        CountingHandler handler(r);
        ASSERT_TRUE(r.reset());
        r.send({0xD1, 0x40, 0x9C});
        r.programDma(c.dmaMode, kBuffer, 999);
        r.sendWithLength(c.command, 999);
        r.machine.runFor(1 * pc::kSecond); // far longer than the block
        EXPECT_EQ(r.card().bytesMoved(), c.hangAfter);
        EXPECT_EQ(r.dmaCount(), uint16_t(999 - c.hangAfter)) << "the controller saw as many";
        EXPECT_TRUE(r.card().state().hung);
        EXPECT_TRUE(handler.entered.empty()) << "no interrupt from a hung DSP";

        // It takes no command: the first byte stays in the latch and the DSP reads busy after it.
        EXPECT_EQ(r.machine.in(0x22C) & 0x80, 0);
        r.machine.out(0x22C, 0xD0);
        for (int i = 0; i < 600; ++i) ASSERT_NE(r.machine.in(0x22C) & 0x80, 0) << i;
        r.machine.runFor(100 * kMillisecond);
        EXPECT_EQ(r.card().bytesMoved(), c.hangAfter) << "not even a halt frees it";

        // A reset does, for good: the next block plays to its interrupt.
        ASSERT_TRUE(r.reset());
        EXPECT_FALSE(r.card().state().hung);
        r.send({0x40, 0x9C});
        r.programDma(kModePlay, kBuffer, 1999);
        r.sendWithLength(0x14, 1999);
        r.machine.runFor(1 * pc::kSecond);
        EXPECT_EQ(handler.entered.size(), 1u);
        EXPECT_EQ(r.card().bytesMoved(), c.hangAfter + 2000);
    }
}

TEST(SoundCardHang, AfterItsInterruptsTheNextBlockNeverStarts) {
    Rig r(configOf("hang=irqs:2"));
    CountingHandler handler(r);
    ASSERT_TRUE(r.reset());
    r.send({0x40, 0x9C});
    for (int block = 0; block < 2; ++block) {
        r.programDma(kModePlay, kBuffer, 15);
        r.sendWithLength(0x14, 15);
        r.machine.runFor(10 * kMillisecond);
    }
    // The third block's command stays in the latch, and its length finds the DSP busy.
    r.programDma(kModePlay, kBuffer, 15);
    EXPECT_EQ(r.write(0x14), 1);
    EXPECT_EQ(r.write(15), -1);
    r.machine.runFor(10 * kMillisecond);
    EXPECT_EQ(handler.entered.size(), 2u);
    EXPECT_EQ(r.card().interruptsRaised(), 2u);
    EXPECT_EQ(r.card().bytesMoved(), 32u);
    EXPECT_EQ(r.dmaCount(), 15) << "the third block's bytes are still all there";
    EXPECT_TRUE(r.card().state().hung);
}

TEST(SoundCardDoublePulse, EveryInterruptComesAgainAfterItsAcknowledge) {
    Rig r(configOf("pulse=twice"));
    CountingHandler handler(r);
    ASSERT_TRUE(r.reset());
    r.send({0x40, 0x9C});
    r.programDma(kModePlay, kBuffer, 15);
    r.sendWithLength(0x14, 15);
    const Nanoseconds t0 = r.machine.now();
    r.machine.runFor(10 * kMillisecond);
    ASSERT_EQ(handler.entered.size(), 2u);
    EXPECT_EQ(handler.entered[0], t0 + 16 * 100 * kMicrosecond);
    // The handler's acknowledge comes one port access after it is entered.
    EXPECT_GE(handler.entered[1], handler.entered[0] + card::kSecondPulseDelay);
    EXPECT_LE(handler.entered[1], handler.entered[0] + card::kSecondPulseDelay + 10 * kMicrosecond);
    EXPECT_EQ(r.card().interruptsRaised(), 1u) << "the second pulse is the line's, not a block's";
    EXPECT_FALSE(r.lineHigh());

    // Without an acknowledge there is no second pulse yet; a reset drops the one that is owed.
    r.machine.out(0x21, 0xFF);
    r.programDma(kModePlay, kBuffer, 15);
    r.sendWithLength(0x14, 15);
    r.machine.runFor(10 * kMillisecond);
    EXPECT_TRUE(r.lineHigh());
    r.machine.in(0x22E);
    EXPECT_FALSE(r.lineHigh());
    ASSERT_TRUE(r.reset());
    r.machine.runFor(10 * kMillisecond);
    EXPECT_FALSE(r.lineHigh());
}

// ---- nonsense from the guest ----

// Random bytes to every port of the card and of the DMA controller, at random moments: the card
// must keep answering, never hang the machine, and work normally after a reset.
TEST(SoundCardGuestNonsense, RandomTrafficThenAResetLeavesAWorkingCard) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        Rig r;
        std::mt19937 gen(seed);
        for (int step = 0; step < 3000; ++step) {
            const uint32_t what = uint32_t(gen() % 10);
            if (what < 4) {
                r.machine.out(uint16_t(0x220 + gen() % 16), uint8_t(gen()));
            } else if (what < 7) {
                r.machine.in(uint16_t(0x220 + gen() % 16));
            } else if (what < 9) {
                r.machine.out(uint16_t(gen() % 16), uint8_t(gen()));
            } else {
                r.machine.runFor(Nanoseconds(gen() % 2000) * kMicrosecond);
            }
        }
        r.machine.out(0x0D, 0); // master clear of the DMA controller
        ASSERT_TRUE(r.reset()) << seed;
        r.send({0xE1});
        EXPECT_EQ(r.read(), 2) << seed;
        EXPECT_EQ(r.read(), 1) << seed;
        r.programDma(kModePlay, kBuffer, 3);
        r.sendWithLength(0x14, 3);
        EXPECT_TRUE(r.runUntilLine(5 * kMillisecond)) << seed;
    }
}

} // namespace
