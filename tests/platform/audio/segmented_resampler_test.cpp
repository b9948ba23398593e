// Long stretches converted in segments side by side: the segments join as the one stream would
// have come out, whatever the rate's period, the pieces it came in or the number of workers; and
// stretches of other rates, and of the output's own, follow one another in order.
#include "fake_frames.h"
#include "platform/audio/fixed_ratio_resampler.h"
#include "platform/audio/sample_convert.h"
#include "platform/audio/segmented_resampler.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using audio::FixedRatioResampler;
using audio::SegmentedResampler;
using audio_test::FrameRecorder;

// The card's bytes of two tones, one of them close to the top of the band.
std::vector<uint8_t> tones(size_t count, double rate) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = uint8_t(128 + std::lround(60 * std::sin(double(i) * 2000.0 / rate) +
                                         40 * std::sin(double(i) * 0.42 * 6.283)));
    return v;
}

// The stream converted as one, on this thread.
std::vector<float> asOneStream(const std::vector<uint8_t>& samples, uint32_t inRate,
                               uint32_t outRate) {
    FixedRatioResampler r(inRate, outRate);
    std::vector<float> in(samples.size()), out, room(1 << 16);
    audio::toFloat(samples.data(), samples.size(), in.data());
    for (size_t used = 0; used < in.size();) {
        const FixedRatioResampler::Step s =
            r.convert(in.data() + used, in.size() - used, room.data(), room.size());
        out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(s.produced));
        used += s.used;
    }
    while (const size_t n = r.finish(room.data(), room.size()))
        out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(n));
    return out;
}

std::vector<float> segmented(const std::vector<uint8_t>& samples, uint32_t inRate, uint32_t outRate,
                             unsigned workers, size_t piece) {
    FrameRecorder out(outRate);
    SegmentedResampler r(out, workers);
    for (size_t at = 0; at < samples.size(); at += piece)
        r.feed(samples.data() + at, std::min(piece, samples.size() - at), inRate);
    r.finish();
    return out.frames_;
}

struct Case {
    const char* name;
    uint32_t inRate;
    uint32_t outRate;
};
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Segmented : public ::testing::TestWithParam<Case> {};

// Three and a half segments' worth: as long as the one stream, every frame within a two-hundredth
// of an 8-bit step of it (the one stream's own phase drifts that much over these seconds at some
// rates); the same frames with no workers and with three, in pieces of any size.
TEST_P(Segmented, JoinsAsTheOneStream) {
    const Case c = GetParam();
    const size_t count = size_t(3.5 * SegmentedResampler::kSegmentFrames * c.inRate / c.outRate);
    const std::vector<uint8_t> samples = tones(count, c.inRate);
    const std::vector<float> whole = asOneStream(samples, c.inRate, c.outRate);
    const std::vector<float> alone = segmented(samples, c.inRate, c.outRate, 0, 4096);
    ASSERT_EQ(alone.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i)
        ASSERT_NEAR(alone[i], whole[i], 1.0 / 128 / 200) << "frame " << i;
    for (const auto& [workers, piece] :
         {std::pair<unsigned, size_t>{3, 4096}, {3, 777}, {1, 100000}})
        EXPECT_TRUE(segmented(samples, c.inRate, c.outRate, workers, piece) == alone)
            << workers << " " << piece;
}

INSTANTIATE_TEST_SUITE_P(Rates, Segmented,
                         ::testing::Values(Case{"card22222_to48000", 22222,
                                                48000}, // a period of 11111
                                           Case{"card21739_to48000", 21739, 48000}, // one second
                                           Case{"card8000_to48000", 8000, 48000},   // one sample
                                           Case{"card3906_to48000", 3906, 48000},
                                           Case{"down44100_to22050", 44100, 22050}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// Streams shorter than a segment, and none at all.
TEST(SegmentedResampler, ShortAndEmptyStreams) {
    const std::vector<uint8_t> samples = tones(5000, 11111);
    EXPECT_EQ(segmented(samples, 11111, 48000, 3, 64), asOneStream(samples, 11111, 48000));
    EXPECT_TRUE(segmented({}, 11111, 48000, 3, 64).empty());
}

// Stretches one after another, long and short, at other rates and at the output's own (which
// pass through): each comes out as its own stream would, in order, with and without workers.
TEST(SegmentedResampler, StretchesFollowInOrder) {
    struct Stretch {
        size_t count;
        uint32_t rate;
    };
    const Stretch stretches[] = {{400000, 11111}, {3000, 22222},   {90000, 8000},
                                 {700, 8000 * 2}, {300000, 22222}, {5, 11111}};
    std::vector<float> expected;
    std::vector<std::vector<uint8_t>> inputs;
    for (const Stretch& s : stretches) {
        inputs.push_back(tones(s.count, s.rate));
        const std::vector<float> part = s.rate == 22222 ? audio_test::toFloats(inputs.back())
                                                        : asOneStream(inputs.back(), s.rate, 22222);
        expected.insert(expected.end(), part.begin(), part.end());
    }
    for (unsigned workers : {0u, 3u}) {
        FrameRecorder out(22222);
        SegmentedResampler r(out, workers);
        for (size_t k = 0; k < inputs.size(); ++k)
            for (size_t at = 0; at < inputs[k].size(); at += 4096)
                r.feed(inputs[k].data() + at, std::min<size_t>(4096, inputs[k].size() - at),
                       stretches[k].rate);
        r.finish();
        ASSERT_EQ(out.frames_.size(), expected.size()) << workers;
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_NEAR(out.frames_[i], expected[i], 1.0 / 128 / 200) << "frame " << i;
    }
}

} // namespace
