// The ADPCM encoder against the card's own decoder: what it says is played is what the decoder
// plays from its bytes, the error stays small, and a block without a reference byte carries on
// from the state an earlier block left.
#include "adpcm_reference.h"
#include "platform/card/adpcm.h"
#include "tools/samplegen/adpcm_encoder.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace samplegen {
namespace {

using card::AdpcmMode;
using card::AdpcmState;
using samplegentest::decode;
using samplegentest::Decoded;
using samplegentest::heldSamplesApart;

double rmsError(const std::vector<uint8_t>& played, const std::vector<uint8_t>& targets) {
    double sum = 0;
    for (size_t i = 0; i < targets.size(); ++i) sum += std::pow(double(played[i]) - targets[i], 2);
    return std::sqrt(sum / double(targets.size()));
}

std::vector<uint8_t> toSamples(const std::vector<double>& signal) {
    std::vector<uint8_t> out;
    for (double x : signal) out.push_back(uint8_t(std::lround(std::clamp(128.0 + x, 0.0, 255.0))));
    return out;
}

// 440 Hz at 8000 Hz, amplitude 100 (a slope of up to 35 levels a sample).
std::vector<uint8_t> sine(size_t n) {
    std::vector<double> s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(100.0 * std::sin(2 * std::numbers::pi * 440.0 * double(i) / 8000.0));
    return toSamples(s);
}

// Something like speech at 8000 Hz: voiced syllables (a 120 Hz buzz with two formant-like
// peaks) that swell and fade, a pause, and a hiss.
std::vector<uint8_t> speechLike(size_t n) {
    std::mt19937 noise(7);
    std::uniform_real_distribution<double> hiss(-12, 12);
    std::vector<double> s;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / 8000.0;
        const double syllable = std::pow(std::sin(std::numbers::pi * std::fmod(t, 0.25) / 0.25), 2);
        double voiced = 0;
        for (int h = 1; h <= 20; ++h) {
            const double f = 120.0 * h;
            const double formants = std::exp(-std::pow((f - 700) / 250, 2)) +
                                    0.6 * std::exp(-std::pow((f - 1200) / 300, 2));
            voiced += 22 * formants * std::sin(2 * std::numbers::pi * f * t + h);
        }
        const size_t phase = i % 2000;
        s.push_back(phase < 1400 ? syllable * voiced : phase < 1600 ? 0.0 : hiss(noise));
    }
    return toSamples(s);
}

std::string modeName(AdpcmMode mode) {
    switch (mode) {
    case AdpcmMode::Bits4:
        return "4-bit";
    case AdpcmMode::Bits26:
        return "2.5 bits packed";
    case AdpcmMode::Bits2:
        return "2-bit";
    }
    return "?";
}

struct QualityRow {
    std::string name;
    AdpcmMode mode;
    std::vector<uint8_t> targets;
    double
        maxRms; // in DAC steps; a choice of each byte without looking ahead misses the speech rows
};

TEST(AdpcmEncoder, PlaysWhatItSaysAndStaysCloseToTheSignal) {
    const auto sineWave = sine(4000);
    const auto speech = speechLike(8000);
    const std::vector<QualityRow> rows = {
        {"4-bit sine", AdpcmMode::Bits4, sineWave, 3.0},
        {"4-bit speech", AdpcmMode::Bits4, speech, 4.0},
        {"2.5 bits packed sine", AdpcmMode::Bits26, sineWave, 7.5},
        {"2.5 bits packed speech", AdpcmMode::Bits26, speech, 9.5},
        {"2-bit sine", AdpcmMode::Bits2, sineWave, 11.5},
        {"2-bit speech", AdpcmMode::Bits2, speech, 9.5},
    };
    for (const QualityRow& row : rows) {
        SCOPED_TRACE(row.name);
        const AdpcmBlock block = encodeAdpcm(row.mode, row.targets);
        const Decoded decoded = decode(row.mode, block.bytes, AdpcmStart::Reference);
        EXPECT_EQ(decoded.samples, block.played);
        EXPECT_EQ(decoded.end, block.end);
        const size_t codesPerByte = card::adpcmCodesPerByte(row.mode);
        EXPECT_EQ(block.bytes.size(),
                  1 + (row.targets.size() - 1 + codesPerByte - 1) / codesPerByte);
        ASSERT_GE(block.played.size(), row.targets.size());
        EXPECT_EQ(block.bytes[0], row.targets[0]);
        const double rms = rmsError(block.played, row.targets);
        EXPECT_LT(rms, row.maxRms);
        RecordProperty(row.name, std::to_string(rms));
    }
}

// A stream the decoder can play without clamping, made of random bytes: every byte is kept only
// when none of its codes would clamp, so the samples fix the step all the way, and the encoder
// must find a stream that plays them exactly.
std::vector<uint8_t> playableStream(AdpcmMode mode, AdpcmStart start, AdpcmState state,
                                    size_t bytes, std::mt19937& random) {
    std::vector<uint8_t> samples;
    size_t i = 0;
    if (start == AdpcmStart::Reference) {
        state = AdpcmState{uint8_t(100 + random() % 56), 1};
        samples.push_back(state.sample);
        i = 1;
    }
    for (bool first = start == AdpcmStart::ContinueMisreadFirst; i < bytes; ++i, first = false) {
        const card::AdpcmLayout& layout = card::adpcmLayout(mode, first);
        for (;;) {
            const uint8_t byte = uint8_t(random());
            AdpcmState trial = state;
            std::vector<uint8_t> played;
            bool clamped = false;
            for (const card::AdpcmCode& code : layout.codes) {
                const int before = trial.sample;
                const uint8_t magnitude = (byte >> code.magnitudeShift) & code.magnitudeMask;
                const int delta = magnitude * trial.step + trial.step / 2;
                const int wanted = (byte >> code.signBit) & 1 ? before - delta : before + delta;
                played.push_back(card::decodeAdpcmCode(trial, code, layout.stepCap, byte));
                clamped = clamped || wanted != played.back();
            }
            if (clamped) continue;
            state = trial;
            samples.insert(samples.end(), played.begin(), played.end());
            break;
        }
    }
    return samples;
}

TEST(AdpcmEncoder, FindsAPlayableStreamExactly) {
    std::mt19937 random(2024);
    const AdpcmState inherited{90, 4};
    for (AdpcmMode mode : {AdpcmMode::Bits4, AdpcmMode::Bits26, AdpcmMode::Bits2}) {
        for (AdpcmStart start :
             {AdpcmStart::Reference, AdpcmStart::Continue, AdpcmStart::ContinueMisreadFirst}) {
            SCOPED_TRACE(modeName(mode) + " start " + std::to_string(int(start)));
            const auto targets = playableStream(mode, start, inherited, 300, random);
            const AdpcmBlock block = encodeAdpcm(mode, targets, start, inherited);
            EXPECT_EQ(block.played, targets);
            EXPECT_EQ(decode(mode, block.bytes, start, inherited).samples, targets);
        }
    }
}

TEST(AdpcmEncoder, ShortAndEmptyBlocks) {
    EXPECT_TRUE(encodeAdpcm(AdpcmMode::Bits4, {}).bytes.empty());
    const AdpcmState inherited{77, 2};
    EXPECT_EQ(encodeAdpcm(AdpcmMode::Bits4, {}, AdpcmStart::Continue, inherited).end, inherited);

    const std::vector<uint8_t> one = {200};
    const AdpcmBlock reference = encodeAdpcm(AdpcmMode::Bits2, one);
    EXPECT_EQ(reference.bytes, one);
    EXPECT_EQ(reference.played, one);
    EXPECT_EQ(reference.end, (AdpcmState{200, 1}));

    // Two targets in 4-bit: the reference and one byte, whose second code holds the last
    // target; from 128 with a step of 1, +3 then a magnitude of 0 lands on 131 twice.
    const std::vector<uint8_t> two = {128, 131};
    const AdpcmBlock padded = encodeAdpcm(AdpcmMode::Bits4, two);
    EXPECT_EQ(padded.played, (std::vector<uint8_t>{128, 131, 131}));
    EXPECT_EQ(padded.bytes.size(), 2u);
}

// A sound cut into a block with a reference byte and a later one without: the later block's
// codes are chosen from the state the first one left, so the two play on as one stream.
TEST(AdpcmEncoder, ALaterBlockContinuesTheDecoderState) {
    const auto speech = speechLike(6000);
    struct Row {
        std::string name;
        AdpcmMode mode;
        AdpcmStart later;
        size_t cut;
    };
    const std::vector<Row> rows = {
        {"4-bit, cut in a loud stretch", AdpcmMode::Bits4, AdpcmStart::Continue, 1001},
        {"4-bit, first byte misread", AdpcmMode::Bits4, AdpcmStart::ContinueMisreadFirst, 1001},
        {"2.5 bits packed, first byte misread", AdpcmMode::Bits26, AdpcmStart::ContinueMisreadFirst,
         3333},
        {"2-bit, cut in the hiss", AdpcmMode::Bits2, AdpcmStart::Continue, 1900},
        {"2-bit, first byte misread", AdpcmMode::Bits2, AdpcmStart::ContinueMisreadFirst, 1900},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> head(speech.begin(), speech.begin() + long(row.cut));
        const std::vector<uint8_t> tail(speech.begin() + long(row.cut), speech.end());
        const AdpcmBlock first = encodeAdpcm(row.mode, head);
        const AdpcmBlock later = encodeAdpcm(row.mode, tail, row.later, first.end);

        const Decoded playedLater = decode(row.mode, later.bytes, row.later, first.end);
        EXPECT_EQ(playedLater.samples, later.played);
        EXPECT_EQ(playedLater.end, later.end);
        // Right after the cut the later block follows the sound as closely as anywhere else.
        const std::vector<uint8_t> start(tail.begin(), tail.begin() + 200);
        const double single = rmsError(encodeAdpcm(row.mode, speech).played, speech);
        EXPECT_LT(rmsError(later.played, start), 2 * single + 1);
        EXPECT_LT(rmsError(later.played, tail), 1.5 * single + 1);
    }
}

// Bytes where a transfer without a reference byte starts are read one way by a card with the
// 2.02 firmware's fault and another by one without. Chosen for both, they leave the decoder in
// the same state, so the two cards play the same sound, a held sample apart at each such byte.
TEST(AdpcmEncoder, BytesReadBothWaysPlayAlikeOnEitherCard) {
    const auto speech = speechLike(8000);
    // Loud stretches: the step is at its largest there, so the byte before has to bring it down.
    const std::vector<size_t> inVoiced = {300, 1001, 1700};
    const AdpcmState quietEnd{128, 1};
    const AdpcmState largeStep{120, 8};
    struct Row {
        std::string name;
        AdpcmMode mode;
        AdpcmStart start;
        AdpcmState before;
        std::vector<size_t> both;
        bool alike;      // false: reading alike would cost a jump, so the readings part
        bool freeDrifts; // bytes chosen for one card only would part the readings here
    };
    const std::vector<Row> rows = {
        {"4-bit, later chunks", AdpcmMode::Bits4, AdpcmStart::Reference, {}, inVoiced, true, true},
        {"4-bit, a continuation after a quiet end",
         AdpcmMode::Bits4,
         AdpcmStart::Continue,
         quietEnd,
         {0, 1001, 1002},
         true,
         false},
        {"4-bit, misread first, later chunks",
         AdpcmMode::Bits4,
         AdpcmStart::ContinueMisreadFirst,
         quietEnd,
         {0, 1001},
         true,
         true},
        {"2-bit, later chunks", AdpcmMode::Bits2, AdpcmStart::Reference, {}, inVoiced, true, true},
        {"2-bit, a continuation after a quiet end",
         AdpcmMode::Bits2,
         AdpcmStart::Continue,
         quietEnd,
         {0, 1001},
         true,
         true},
        // 2.5 bits packed reads alike only through codes that hold the sample: affordable in a
        // pause.
        {"2.5 bits packed, later chunks in pauses",
         AdpcmMode::Bits26,
         AdpcmStart::Reference,
         {},
         {500, 1167},
         true,
         false},
        {"4-bit, a continuation inheriting a large step",
         AdpcmMode::Bits4,
         AdpcmStart::Continue,
         largeStep,
         {0},
         false,
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AdpcmBlock block = encodeAdpcm(row.mode, speech, row.start, row.before, row.both);
        EXPECT_EQ(decode(row.mode, block.bytes, row.start, row.before).samples, block.played);

        // The other card reads every listed byte the other way round.
        const AdpcmStart otherStart =
            row.start == AdpcmStart::Continue               ? AdpcmStart::ContinueMisreadFirst
            : row.start == AdpcmStart::ContinueMisreadFirst ? AdpcmStart::Continue
                                                            : row.start;
        std::vector<size_t> later;
        for (size_t i : row.both)
            if (i > 0) later.push_back(i);
        const Decoded other = decode(row.mode, block.bytes, otherStart, row.before, later);
        if (row.alike) {
            EXPECT_EQ(other.end, block.end);
            EXPECT_EQ(heldSamplesApart(block.played, other.samples),
                      std::optional<size_t>(row.both.size()));
        } else {
            EXPECT_EQ(heldSamplesApart(block.played, other.samples), std::nullopt);
        }

        // Either way the sound comes first: the choice costs little of the likeness to it.
        const AdpcmBlock free = encodeAdpcm(row.mode, speech, row.start, row.before);
        EXPECT_LT(rmsError(block.played, speech), rmsError(free.played, speech) * 1.05 + 0.1);
        // Chosen for one card only, bytes at those places drift apart on the other.
        if (row.freeDrifts) {
            EXPECT_EQ(heldSamplesApart(
                          free.played,
                          decode(row.mode, free.bytes, otherStart, row.before, later).samples),
                      std::nullopt);
        }
    }
}

} // namespace
} // namespace samplegen
