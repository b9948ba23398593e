// The file renders' converter at the card's rates: the length and pitch of what it gives, a flat
// response up to near the input's Nyquist frequency with nothing of note added, and an output
// that does not depend on how the input was cut into calls.
#include "platform/audio/fixed_ratio_resampler.h"
#include "signal_util.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using audio::FixedRatioResampler;
using audio_test::fitTone;
using audio_test::sine;
using audio_test::ToneFit;

// The whole of `in`, in calls of `piece` frames, into room of `room` frames per call.
std::vector<float> convertAll(double inRate, double outRate, const std::vector<float>& in,
                              size_t piece, size_t room = 4096) {
    FixedRatioResampler r(inRate, outRate);
    std::vector<float> out, space(room);
    for (size_t used = 0; used < in.size();) {
        const size_t n = std::min(piece, in.size() - used);
        for (size_t done = 0; done < n;) {
            const FixedRatioResampler::Step s =
                r.convert(in.data() + used + done, n - done, space.data(), space.size());
            out.insert(out.end(), space.begin(), space.begin() + ptrdiff_t(s.produced));
            done += s.used;
        }
        used += n;
    }
    while (const size_t n = r.finish(space.data(), space.size()))
        out.insert(out.end(), space.begin(), space.begin() + ptrdiff_t(n));
    return out;
}

struct RateCase {
    const char* name;
    double inRate;
    double outRate;
};
void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.name;
}

class FixedRatioStream : public ::testing::TestWithParam<RateCase> {};

// A second of a tone at a tenth, a half and nine tenths of the input's Nyquist frequency comes out
// as long as it went in, at its level within a tenth of a decibel, with everything else 90 dB
// below it (8-bit samples have their own noise at about -50 dB).
TEST_P(FixedRatioStream, KeepsLengthLevelAndNothingElse) {
    const RateCase c = GetParam();
    const size_t n = size_t(c.inRate);
    const double top = std::min(c.inRate, c.outRate) / 2;
    for (double share : {0.1, 0.5, 0.9}) {
        const double f = share * top;
        const std::vector<float> out =
            convertAll(c.inRate, c.outRate, sine(f, c.inRate, n, 0.7), 1000);
        EXPECT_NEAR(double(out.size()), double(n) * c.outRate / c.inRate, 1.0) << f;
        const ToneFit fit = fitTone(out, f, c.outRate, 0.7, out.size() / 8, out.size() * 7 / 8);
        EXPECT_NEAR(fit.gainDb, 0.0, 0.1) << f << " Hz";
        EXPECT_LT(fit.restDb, -90.0) << f << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FixedRatioStream,
                         ::testing::Values(RateCase{"card22222_to48000", 1e6 / 45, 48000},
                                           RateCase{"slowest_card3906_to48000", 1e6 / 256, 48000},
                                           RateCase{"card11111_to44100", 1e6 / 90, 44100},
                                           RateCase{"down44100_to22050", 44100, 22050}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// However the input is cut into calls, and however little room each call has, the output is the
// same.
TEST(FixedRatioResampler, OutputDoesNotDependOnTheCalls) {
    const std::vector<float> in = sine(1234.5, 22050, 30000, 0.5);
    const std::vector<float> whole = convertAll(22050, 48000, in, in.size(), 1 << 17);
    ASSERT_NEAR(double(whole.size()), 30000 * 48000.0 / 22050, 1.0);
    for (const auto& [piece, room] :
         {std::pair<size_t, size_t>{1, 4096}, {7, 3}, {4096, 4096}, {30000, 1}}) {
        const std::vector<float> cut = convertAll(22050, 48000, in, piece, room);
        ASSERT_EQ(cut.size(), whole.size()) << piece << " " << room;
        for (size_t i = 0; i < cut.size(); ++i)
            ASSERT_NEAR(cut[i], whole[i], 1e-6f) << "frame " << i;
    }
}

} // namespace
