// ADPCM through the card: the worked vectors, and random blocks in every mode checked against a
// plain decoder written from the formula, with and without reference bytes, with and without
// the first-byte quirk of the 2.02 firmware.
#include "card_rig.h"
#include "platform/card/adpcm.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using cardtest::kBuffer;
using cardtest::kModePlay;
using cardtest::Rig;
using pc::kMicrosecond;
using pc::Nanoseconds;

// ---- the plain decoder ----

struct Code {
    int sign, magnitude, largeFrom;
};

// The codes of one byte, written out bit by bit for each mode.
std::vector<Code> codesOf(card::AdpcmMode mode, uint8_t b, bool quirkyFirstByte) {
    const int never = 8;
    switch (mode) {
    case card::AdpcmMode::Bits4: {
        const Code high{b >> 7 & 1, b >> 4 & 7, 5}, low{b >> 3 & 1, b & 7, 5};
        if (quirkyFirstByte) return {high, low, high};
        return {high, low};
    }
    case card::AdpcmMode::Bits26:
        if (quirkyFirstByte) return {{b >> 7 & 1, b >> 5 & 3, 3}, {b >> 4 & 1, b >> 3 & 1, never}};
        return {
            {b >> 7 & 1, b >> 5 & 3, 3}, {b >> 4 & 1, b >> 2 & 3, 3}, {b >> 1 & 1, b & 1, never}};
    case card::AdpcmMode::Bits2: {
        std::vector<Code> codes{{b >> 7 & 1, b >> 6 & 1, 1},
                                {b >> 5 & 1, b >> 4 & 1, 1},
                                {b >> 3 & 1, b >> 2 & 1, 1},
                                {b >> 1 & 1, b & 1, 1}};
        if (quirkyFirstByte) codes.pop_back();
        return codes;
    }
    }
    return {};
}

int capOf(card::AdpcmMode mode) {
    return mode == card::AdpcmMode::Bits4 ? 8 : mode == card::AdpcmMode::Bits26 ? 16 : 32;
}

// Faults that can be planted in the plain decoder, to show the random blocks would catch them.
enum class Planted { None, NoStepCap, NoClamp };

struct PlainDecoder {
    int sample = 0x80;
    int step = 1;
    Planted fault = Planted::None;

    // One block as the card plays it; returns what reaches the DAC.
    std::vector<uint8_t> block(card::AdpcmMode mode, bool reference, bool quirk,
                               const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> out;
        size_t i = 0;
        if (reference) {
            sample = bytes[0];
            step = 1;
            out.push_back(bytes[0]);
            i = 1;
        }
        for (; i < bytes.size(); ++i) {
            for (const Code& c : codesOf(mode, bytes[i], quirk && !reference && i == 0)) {
                const int delta = (c.magnitude * step + step / 2) & 0xFF;
                sample = c.sign ? sample - delta : sample + delta;
                if (fault != Planted::NoClamp) sample = std::clamp(sample, 0, 255);
                sample &= 0xFF;
                if (c.magnitude == 0)
                    step = std::max(1, step / 2);
                else if (c.magnitude >= c.largeFrom &&
                         (step != capOf(mode) || fault == Planted::NoStepCap))
                    step = (step * 2) & 0xFF;
                out.push_back(uint8_t(sample));
            }
        }
        return out;
    }
};

// ---- playing blocks through the card ----

uint8_t commandFor(card::AdpcmMode mode, bool reference) {
    const uint8_t plain = mode == card::AdpcmMode::Bits4    ? 0x74
                          : mode == card::AdpcmMode::Bits26 ? 0x76
                                                            : 0x16;
    return uint8_t(plain | (reference ? 1 : 0));
}

struct Played {
    std::vector<uint8_t> samples;
    Nanoseconds start = 0;    // when the command's last byte was written
    Nanoseconds lineRose = 0; // first time the line was seen high, to the nanosecond
};

// Plays one block at time constant 0x9C (100 us) and acknowledges its interrupt.
Played play(Rig& r, uint8_t command, const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), r.memory());
    r.programDma(kModePlay, kBuffer, uint16_t(bytes.size() - 1));
    r.sink.clear();
    r.sendWithLength(command, uint16_t(bytes.size() - 1));
    Played p;
    p.start = r.machine.now();
    const Nanoseconds end = r.card().nextEvent();
    r.machine.runUntil(end - 1);
    EXPECT_FALSE(r.lineHigh());
    r.machine.runUntil(end);
    EXPECT_TRUE(r.lineHigh());
    p.lineRose = end;
    p.samples = r.sink.samples();
    r.machine.in(0x22E);
    return p;
}

Rig readyRig(bool quirk) {
    card::CardConfig config;
    config.adpcmFirstByteQuirk = quirk;
    return Rig(config);
}

struct VectorCase {
    const char* name;
    card::AdpcmMode mode;
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> expected;
    uint8_t finalStep;
};

class AdpcmVectors : public testing::TestWithParam<VectorCase> {};

TEST_P(AdpcmVectors, DecodeToTheWorkedSamplesAtOneCodePerTick) {
    const VectorCase& c = GetParam();
    Rig r;
    ASSERT_TRUE(r.reset());
    r.send({0xD1, 0x40, 0x9C});
    const Played p = play(r, commandFor(c.mode, true), c.bytes);
    EXPECT_EQ(p.samples, c.expected);
    EXPECT_EQ(r.card().state().adpcm.step, c.finalStep);
    // The reference sounds at the command, each code one tick later, the end one tick after the
    // last.
    EXPECT_EQ(r.sink.runs().front().time, p.start);
    EXPECT_EQ(p.lineRose, p.start + Nanoseconds(c.expected.size()) * 100 * kMicrosecond);
    EXPECT_EQ(r.dmaCount(), 0xFFFF);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, AdpcmVectors,
    testing::Values(VectorCase{"FourBit",
                               card::AdpcmMode::Bits4,
                               {0x80, 0x77, 0x70, 0x0F, 0x88},
                               {128, 135, 150, 180, 184, 186, 171, 169, 168},
                               1},
                    VectorCase{"TwoPointSixBit",
                               card::AdpcmMode::Bits26,
                               {0x80, 0x6D, 0x24, 0xFF},
                               {128, 131, 138, 144, 150, 156, 158, 151, 137, 125},
                               8},
                    VectorCase{"TwoBit",
                               card::AdpcmMode::Bits2,
                               {0x80, 0x55, 0x00, 0xFF},
                               {128, 129, 132, 138, 150, 158, 162, 164, 165, 164, 161, 155, 143},
                               16}),
    [](const testing::TestParamInfo<VectorCase>& instance) {
        return std::string(instance.param.name);
    });

// Twelve blocks of 1 to 40 bytes. Every third block repeats one loud byte (every magnitude at
// its largest, all signs equal), which drives the step to its cap and the sample into a clamp.
std::vector<std::vector<uint8_t>> randomBlocks(card::AdpcmMode mode, unsigned seed) {
    const uint8_t loudUp = mode == card::AdpcmMode::Bits4    ? 0x77
                           : mode == card::AdpcmMode::Bits26 ? 0x6D
                                                             : 0x55;
    std::mt19937 gen(seed);
    std::vector<std::vector<uint8_t>> blocks;
    for (int block = 0; block < 12; ++block) {
        std::vector<uint8_t> bytes(1 + gen() % 40);
        const uint8_t loud = gen() % 2 ? loudUp : 0xFF;
        for (auto& b : bytes) b = block % 3 == 1 ? loud : uint8_t(gen());
        blocks.push_back(std::move(bytes));
    }
    return blocks;
}

struct RandomCase {
    const char* name;
    card::AdpcmMode mode;
    bool references; // every fourth block starts with a reference byte; the others continue
    bool quirk;
};

class AdpcmRandomBlocks : public testing::TestWithParam<RandomCase> {};

// Blocks of random length and content, one after another as a driver plays a long sound; the
// decoder state carries across the no-reference blocks, and a reference block starts afresh
// whatever step the blocks before it left.
TEST_P(AdpcmRandomBlocks, MatchThePlainDecoder) {
    const RandomCase& c = GetParam();
    Rig r = readyRig(c.quirk);
    ASSERT_TRUE(r.reset());
    r.send({0xD1, 0x40, 0x9C});
    const auto blocks = randomBlocks(c.mode, unsigned(c.mode) * 31 + c.references * 7 + c.quirk);
    PlainDecoder plain;
    for (size_t block = 0; block < blocks.size(); ++block) {
        const bool reference = c.references && block % 4 == 0;
        const std::vector<uint8_t>& bytes = blocks[block];
        const std::vector<uint8_t> expected = plain.block(c.mode, reference, c.quirk, bytes);
        const Played p = play(r, commandFor(c.mode, reference), bytes);
        ASSERT_EQ(p.samples, expected) << "block " << block;
        // One tick per code, and the end one tick after the last.
        const size_t ticks = expected.size() - (reference ? 1 : 0) + 1;
        EXPECT_EQ(p.lineRose - p.start, Nanoseconds(ticks) * 100 * kMicrosecond)
            << "block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, AdpcmRandomBlocks,
    testing::Values(RandomCase{"FourBitReference", card::AdpcmMode::Bits4, true, false},
                    RandomCase{"FourBitNoReference", card::AdpcmMode::Bits4, false, false},
                    RandomCase{"FourBitQuirk", card::AdpcmMode::Bits4, true, true},
                    RandomCase{"TwoPointSixBitReference", card::AdpcmMode::Bits26, true, false},
                    RandomCase{"TwoPointSixBitNoReference", card::AdpcmMode::Bits26, false, false},
                    RandomCase{"TwoPointSixBitQuirk", card::AdpcmMode::Bits26, true, true},
                    RandomCase{"TwoBitReference", card::AdpcmMode::Bits2, true, false},
                    RandomCase{"TwoBitNoReference", card::AdpcmMode::Bits2, false, false},
                    RandomCase{"TwoBitQuirk", card::AdpcmMode::Bits2, true, true}),
    [](const testing::TestParamInfo<RandomCase>& instance) {
        return std::string(instance.param.name);
    });

// The random blocks are only worth something if they reach the step caps and the clamps: a plain
// decoder with either rule taken out must disagree with the real one on them.
TEST(AdpcmRandomBlocks, ReachTheStepCapsAndTheClamps) {
    for (auto mode : {card::AdpcmMode::Bits4, card::AdpcmMode::Bits26, card::AdpcmMode::Bits2}) {
        for (Planted fault : {Planted::NoStepCap, Planted::NoClamp}) {
            PlainDecoder good, planted;
            planted.fault = fault;
            bool differs = false;
            bool first = true;
            for (const auto& bytes : randomBlocks(mode, unsigned(mode) * 31 + 7)) {
                differs |= good.block(mode, first, false, bytes) !=
                           planted.block(mode, first, false, bytes);
                first = false;
            }
            EXPECT_TRUE(differs) << int(mode) << " " << int(fault);
        }
    }
}

TEST(AdpcmQuirk, FirstByteOfANoReferenceBlockGivesTheFirmwaresSampleCounts) {
    struct Case {
        card::AdpcmMode mode;
        size_t clean, quirky; // samples of a four-byte no-reference block
    };
    for (const Case c :
         {Case{card::AdpcmMode::Bits4, 8, 2 * 3 + 3}, Case{card::AdpcmMode::Bits26, 12, 3 * 3 + 2},
          Case{card::AdpcmMode::Bits2, 16, 4 * 3 + 3}}) {
        for (bool quirk : {false, true}) {
            Rig r = readyRig(quirk);
            ASSERT_TRUE(r.reset());
            const Played p = play(r, commandFor(c.mode, false), {0x12, 0x34, 0x56, 0x78});
            EXPECT_EQ(p.samples.size(), quirk ? c.quirky : c.clean) << int(c.mode) << quirk;
        }
    }
}

TEST(AdpcmDecoder, InheritedLargeStepKeepsDoublingPastTheCapAndWraps) {
    // A 4-bit block continuing from a 2-bit block's step of 16: the cap test is an equality.
    card::AdpcmState state{0x80, 16};
    const auto& layout = card::adpcmLayout(card::AdpcmMode::Bits4);
    card::decodeAdpcmCode(state, layout.codes[0], layout.stepCap, 0x70);
    EXPECT_EQ(state.step, 32);
    state.step = 128;
    card::decodeAdpcmCode(state, layout.codes[0], layout.stepCap, 0x70);
    EXPECT_EQ(state.step, 0);
}

} // namespace
