// The converters whose ratio changes while they run, as the card's rate does between blocks and
// under the rate scroll bar: libsamplerate's (Resampler) and our own (SincResampler), which the
// live streams use, held to the same contract; then what our own keeps of the band and adds.
#include "platform/audio/resampler.h"
#include "platform/audio/sinc_resampler.h"
#include "signal_util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using audio::Resampler;
using audio::SincResampler;
using audio_test::fitTone;
using audio_test::frequencyOf;
using audio_test::largestStep;
using audio_test::rms;
using audio_test::sine;
using audio_test::ToneFit;

// Converts `in` in calls of `piece` input frames into room of `room` frames, with `ratioAt(call)`
// per call, then flushes.
template <typename Converter, typename RatioAt>
std::vector<float> convertAll(Converter& r, const std::vector<float>& in, size_t piece,
                              RatioAt ratioAt, size_t room = 8192) {
    std::vector<float> out;
    std::vector<float> space(room);
    size_t used = 0;
    for (size_t call = 0; used < in.size(); ++call) {
        const size_t n = std::min(piece, in.size() - used);
        size_t done = 0;
        while (done < n) {
            const auto s = r.convert(in.data() + used + done, n - done, space.data(), space.size(),
                                     ratioAt(call));
            out.insert(out.end(), space.begin(), space.begin() + ptrdiff_t(s.produced));
            done += s.used;
        }
        used += n;
    }
    for (;;) {
        const auto s = r.convert(in.data(), 0, space.data(), space.size(), ratioAt(SIZE_MAX), true);
        out.insert(out.end(), space.begin(), space.begin() + ptrdiff_t(s.produced));
        if (s.produced == 0) break;
    }
    return out;
}

template <typename Converter>
class GlidingConverter : public ::testing::Test {};

using Converters = ::testing::Types<Resampler, SincResampler>;
class ConverterNames {
public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, Resampler> ? "libsamplerate" : "own";
    }
};
TYPED_TEST_SUITE(GlidingConverter, Converters, ConverterNames);

// A tone keeps its pitch through the conversion and the output has the length the ratio gives,
// converting up from the slowest of the card's usual rates and down from the fastest.
TYPED_TEST(GlidingConverter, KeepsPitchAndLength) {
    for (const auto& [inRate, outRate] :
         {std::pair{22050.0, 48000.0}, {8000.0, 44100.0}, {44100.0, 22050.0}, {3906.0, 48000.0}}) {
        TypeParam r;
        const std::vector<float> in = sine(440.0, inRate, size_t(inRate), 0.5); // one second
        const std::vector<float> out =
            convertAll(r, in, 256, [&](size_t) { return outRate / inRate; });
        EXPECT_NEAR(double(out.size()), outRate, 2.0) << inRate << " to " << outRate;
        EXPECT_NEAR(frequencyOf(out.data() + 1000, out.size() - 2000, outRate), 440.0, 0.5)
            << inRate << " to " << outRate;
    }
}

// The card changes its rate half-way through a tone generated at the card's rate of the moment.
// What the card plays is one continuous 440 Hz tone; the converted stream is too: the same pitch
// on both sides of the change, the length of the sound, and no splice larger than the tone's own
// steepest step. The card's samples come in runs of any size, down to one sample; the glide must
// not stretch when they are short. Converting down, the second rate widens the filter.
TYPED_TEST(GlidingConverter, GlidesWithoutASpliceWhateverTheRunSize) {
    struct Change {
        double from, to, out;
        size_t at; // input frames at the first rate, about half a second
    };
    for (const Change c : {Change{22050, 11025, 48000, 11008}, Change{11025, 22050, 8000, 5504}}) {
        for (const size_t piece : {size_t(256), size_t(7), size_t(1)}) {
            TypeParam r;
            // The change falls on a call boundary, as it does on a run boundary in the sinks.
            const size_t changeCall = c.at / piece;
            std::vector<float> in = sine(440.0, c.from, changeCall * piece, 0.5);
            const double changeTime = double(in.size()) / c.from;
            // Continue the tone's phase at the new rate, for half a second.
            for (size_t i = 0; i < size_t(c.to / 2); ++i)
                in.push_back(float(0.5 * std::sin(2 * std::numbers::pi * 440.0 *
                                                  (changeTime + double(i) / c.to))));
            const std::vector<float> y = convertAll(r, in, piece, [&](size_t call) {
                return call < changeCall ? c.out / c.from : c.out / c.to;
            });
            const size_t half = size_t(changeTime * c.out);
            EXPECT_NEAR(double(y.size()), double(half) + 0.5 * c.out, 80.0)
                << c.from << " " << piece;
            EXPECT_NEAR(frequencyOf(y.data() + 400, half - 1000, c.out), 440.0, 1.0)
                << c.from << " " << piece;
            EXPECT_NEAR(frequencyOf(y.data() + half + 600, y.size() - half - 1000, c.out), 440.0,
                        1.0)
                << c.from << " " << piece;
            const double toneStep = 0.5 * 2 * std::numbers::pi * 440.0 / c.out;
            EXPECT_LT(largestStep(y.data() + 100, y.size() - 200), 1.5 * toneStep)
                << c.from << " " << piece;
        }
    }
}

// A drag of the rate scroll bar: the ratio moves every call. The output's pitch follows the
// ratio without steps: 440 Hz in, ratio 1 to 2 and back, the output changes only smoothly.
TYPED_TEST(GlidingConverter, RatioThatMovesEveryCallStaysSmooth) {
    TypeParam r;
    const std::vector<float> in = sine(440.0, 22050, 22050, 0.5);
    const std::vector<float> y = convertAll(r, in, 128, [](size_t call) {
        if (call == SIZE_MAX) return 1.0;
        return 1.5 + 0.5 * std::sin(double(call) / 20.0);
    });
    const double steepestAtRatio1 = 0.5 * 2 * std::numbers::pi * 440.0 / 22050;
    EXPECT_LT(largestStep(y.data() + 100, y.size() - 200), 1.2 * steepestAtRatio1);
}

TYPED_TEST(GlidingConverter, RatiosBeyondItsLimitsAreClampedNotRefused) {
    TypeParam r;
    std::vector<float> in(100, 0.25f), out(100000);
    for (double ratio : {0.0, 1e-6, 1e6}) {
        const auto s = r.convert(in.data(), in.size(), out.data(), out.size(), ratio);
        EXPECT_GT(s.used + s.produced, 0u) << ratio;
    }
    EXPECT_DOUBLE_EQ(TypeParam::clampRatio(1.0), 1.0);
}

// A flush leaves the converter fresh: the next stream starts from silence, not from the tail of
// the last one, and comes out as long as it went in.
TYPED_TEST(GlidingConverter, AFlushStartsTheNextStreamAfresh) {
    TypeParam r;
    const std::vector<float> loud(4000, 0.9f);
    convertAll(r, loud, 256, [](size_t) { return 2.75; });
    EXPECT_FALSE(r.holdsInput());
    const std::vector<float> quiet(4000, 0.0f);
    const std::vector<float> y = convertAll(r, quiet, 256, [](size_t) { return 2.75; });
    EXPECT_NEAR(double(y.size()), 11000.0, 2.0);
    EXPECT_LT(rms(y.data(), y.size()), 1e-6);
}

struct BandCase {
    const char* name;
    double inRate;
    double outRate;
};
void PrintTo(const BandCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnConverterBand : public ::testing::TestWithParam<BandCase> {};

// A second of a tone at a tenth, a half and nine tenths of the lower rate's Nyquist frequency
// keeps its level within a tenth of a decibel, with everything else at least 70 dB below it
// (8-bit samples carry their own noise at about -50 dB).
TEST_P(OwnConverterBand, KeepsTheBandAndAddsNothingOfNote) {
    const BandCase c = GetParam();
    const double top = std::min(c.inRate, c.outRate) / 2;
    for (double share : {0.1, 0.5, 0.9}) {
        const double f = share * top;
        SincResampler r;
        const std::vector<float> out = convertAll(
            r, sine(f, c.inRate, size_t(c.inRate), 0.7), 256,
            [&](size_t) { return c.outRate / c.inRate; }, 4096);
        const ToneFit fit = fitTone(out, f, c.outRate, 0.7, out.size() / 8, out.size() * 7 / 8);
        EXPECT_NEAR(fit.gainDb, 0.0, 0.1) << f << " Hz";
        EXPECT_LT(fit.restDb, -70.0) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, OwnConverterBand,
                         ::testing::Values(BandCase{"card8000_to22050", 8000, 22050},
                                           BandCase{"card11111_to22050", 1e6 / 90, 22050},
                                           BandCase{"card44100_to22050", 44100, 22050},
                                           BandCase{"device22050_to_card8000", 22050, 8000}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Converting down, what lies above the output's band does not fold back into it: a tone at 1.15
// of the output's Nyquist frequency is gone, 70 dB down.
TEST(OwnConverter, LeavesOutWhatTheOutputCannotCarry) {
    SincResampler r;
    const std::vector<float> in = sine(1.15 * 4000, 22050, 22050, 0.7);
    const std::vector<float> out = convertAll(r, in, 256, [](size_t) { return 8000.0 / 22050; });
    const double level = rms(out.data() + 1000, out.size() - 2000) / (0.7 / std::sqrt(2.0));
    EXPECT_LT(20 * std::log10(level), -70.0);
}

// However the input is cut into calls, and however little room each call has, the output is the
// same.
TEST(OwnConverter, OutputDoesNotDependOnTheCalls) {
    const std::vector<float> in = sine(1234.5, 8000, 12000, 0.5);
    SincResampler whole;
    const std::vector<float> once = convertAll(
        whole, in, in.size(), [](size_t) { return 22050.0 / 8000; }, 1 << 16);
    ASSERT_NEAR(double(once.size()), 12000 * 22050.0 / 8000, 1.0);
    for (const auto& [piece, room] :
         {std::pair<size_t, size_t>{1, 4096}, {7, 3}, {256, 4096}, {12000, 1}}) {
        SincResampler r;
        const std::vector<float> cut = convertAll(
            r, in, piece, [](size_t) { return 22050.0 / 8000; }, room);
        ASSERT_EQ(cut.size(), once.size()) << piece << " " << room;
        for (size_t i = 0; i < cut.size(); ++i)
            ASSERT_NEAR(cut[i], once[i], 1e-6f) << "frame " << i;
    }
}

} // namespace
