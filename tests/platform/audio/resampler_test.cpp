// The converter under a ratio that changes while it runs, as the card's rate does between blocks
// and under the rate scroll bar.
#include "platform/audio/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "signal_util.h"

namespace {

using audio::Resampler;
using audio_test::frequencyOf;
using audio_test::largestStep;

// Converts `in` in calls of `piece` input frames, with `ratioAt(call)` per call, then flushes.
template <typename RatioAt>
std::vector<float> convertAll(Resampler& r, const std::vector<float>& in, size_t piece, RatioAt ratioAt) {
    std::vector<float> out;
    std::vector<float> room(8192);
    size_t used = 0;
    for (size_t call = 0; used < in.size(); ++call) {
        const size_t n = std::min(piece, in.size() - used);
        size_t done = 0;
        while (done < n) {
            const Resampler::Step s = r.convert(in.data() + used + done, n - done, room.data(), room.size(), ratioAt(call));
            out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(s.produced));
            done += s.used;
        }
        used += n;
    }
    for (;;) {
        const Resampler::Step s = r.convert(in.data(), 0, room.data(), room.size(), ratioAt(SIZE_MAX), true);
        out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(s.produced));
        if (s.produced == 0) break;
    }
    return out;
}

std::vector<float> sine(double frequency, double rate, size_t count) {
    std::vector<float> x(count);
    for (size_t i = 0; i < count; ++i) x[i] = float(0.5 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return x;
}

struct RatioCase {
    const char* name;
    double inRate;
    double outRate;
};

void PrintTo(const RatioCase& c, std::ostream* os) { *os << c.name; }

class FixedRatio : public ::testing::TestWithParam<RatioCase> {};

// A tone keeps its pitch through the conversion and the output has the length the ratio gives.
TEST_P(FixedRatio, KeepsPitchAndLength) {
    const RatioCase c = GetParam();
    Resampler r;
    const std::vector<float> in = sine(440.0, c.inRate, size_t(c.inRate)); // one second
    const std::vector<float> out = convertAll(r, in, 256, [&](size_t) { return c.outRate / c.inRate; });
    EXPECT_NEAR(double(out.size()), c.outRate, 2.0);
    EXPECT_NEAR(frequencyOf(out.data() + 1000, out.size() - 2000, c.outRate), 440.0, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Rates, FixedRatio,
                         ::testing::Values(RatioCase{"card22050_to48000", 22050, 48000},
                                           RatioCase{"card8000_to44100", 8000, 44100},
                                           RatioCase{"card44100_to22050", 44100, 22050},
                                           RatioCase{"slowest_card3906_to48000", 3906, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The card drops from 22050 to 11025 Hz half-way through a tone generated at the card's rate of
// the moment. What the card plays is one continuous 440 Hz tone; the converted stream is too: the
// same pitch on both sides of the change, the length of the sound, and no splice larger than the
// tone's own steepest step. The card's samples come in runs of any size, down to one sample; the
// glide must not stretch when they are short.
class RateChange : public ::testing::TestWithParam<size_t> {};

TEST_P(RateChange, GlidesWithoutASpliceWhateverTheRunSize) {
    const size_t piece = GetParam();
    Resampler r;
    const double out = 48000;
    // The change falls on a call boundary, as it does on a run boundary in the sinks.
    const size_t changeCall = 11008 / piece;
    std::vector<float> in = sine(440.0, 22050, changeCall * piece);
    const double changeTime = double(in.size()) / 22050;
    // Continue the tone's phase at the new rate.
    for (size_t i = 0; i < 11025 / 2; ++i)
        in.push_back(float(0.5 * std::sin(2 * std::numbers::pi * 440.0 * (changeTime + double(i) / 11025))));
    const std::vector<float> y = convertAll(r, in, piece, [&](size_t call) {
        return call < changeCall ? out / 22050 : out / 11025;
    });
    const double expected = double(changeCall * piece) / 22050 * out + 0.5 * out;
    EXPECT_NEAR(double(y.size()), expected, 80.0); // the glide's 128 frames are a little short
    const size_t half = size_t(double(changeCall * piece) / 22050 * out);
    EXPECT_NEAR(frequencyOf(y.data() + 2000, half - 5000, out), 440.0, 1.0);
    EXPECT_NEAR(frequencyOf(y.data() + half + 3000, y.size() - half - 5000, out), 440.0, 1.0);
    const double toneStep = 0.5 * 2 * std::numbers::pi * 440.0 / out;
    EXPECT_LT(largestStep(y.data() + 100, y.size() - 200), 1.5 * toneStep);
}

INSTANTIATE_TEST_SUITE_P(RunSizes, RateChange, ::testing::Values(size_t(256), size_t(7), size_t(1)));

// A drag of the rate scroll bar: the ratio moves every call. The output's pitch follows the
// ratio without steps: 440 Hz in, ratio 1 to 2 and back, the output changes only smoothly.
TEST(Resampler, RatioThatMovesEveryCallStaysSmooth) {
    Resampler r;
    const std::vector<float> in = sine(440.0, 22050, 22050);
    const std::vector<float> y = convertAll(r, in, 128, [](size_t call) {
        if (call == SIZE_MAX) return 1.0;
        return 1.5 + 0.5 * std::sin(double(call) / 20.0);
    });
    const double steepestAtRatio1 = 0.5 * 2 * std::numbers::pi * 440.0 / 22050;
    EXPECT_LT(largestStep(y.data() + 100, y.size() - 200), 1.2 * steepestAtRatio1);
}

TEST(Resampler, RatiosBeyondTheLibraryAreClampedNotRefused) {
    Resampler r;
    std::vector<float> in(100, 0.25f), out(100000);
    for (double ratio : {0.0, 1e-6, 1e6}) {
        const Resampler::Step s = r.convert(in.data(), in.size(), out.data(), out.size(), ratio);
        EXPECT_GT(s.used + s.produced, 0u) << ratio;
    }
    EXPECT_DOUBLE_EQ(Resampler::clampRatio(1.0), 1.0);
}

} // namespace
