// Samples for the card's ADC from a file (in order, from the first read on) and from a device
// (on the emulated timeline), against an input whose capture the test controls.
#include "fake_frames.h"
#include "platform/audio/resampling_source.h"
#include "signal_util.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using audio::Placement;
using audio::ResamplingSource;
using audio_test::FramePlayer;
using pc::kMillisecond;

// Input frames that are their own index at 8-bit resolution: frame i reads back as i mod 256.
std::vector<float> numbered(size_t count) {
    std::vector<float> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = (float(i % 256) - 128.0f) / 128.0f;
    return v;
}

constexpr uint32_t kRate = 8000;
constexpr pc::Nanoseconds kPeriod = pc::kSecond / kRate; // 125 us

struct GapCase {
    const char* name;
    pc::Nanoseconds gap; // between the end of one chunk's last period and the next chunk
    size_t lost;         // input samples that go by unread
};
void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class ResamplingSourceChunkGap : public ::testing::TestWithParam<GapCase> {};

// Two 100-sample chunks at the input's own rate: the second starts where the signal has got to
// by its time, so a gap of whole periods loses that many samples and a shorter one none.
TEST_P(ResamplingSourceChunkGap, LosesTheSamplesOfTheGapOnly) {
    const GapCase c = GetParam();
    FramePlayer file(kRate, numbered(10000));
    ResamplingSource source(file, Placement::InOrder);
    std::vector<uint8_t> first(100), second(100);
    source.read(first.data(), first.size(), kRate, 5 * kMillisecond);
    source.read(second.data(), second.size(), kRate, 5 * kMillisecond + 100 * kPeriod + c.gap);
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(first[i], uint8_t(i)) << i;
        ASSERT_EQ(second[i], uint8_t(100 + c.lost + i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Gaps, ResamplingSourceChunkGap,
                         ::testing::Values(GapCase{"None", 0, 0},
                                           GapCase{"UnderAPeriod", 40'000, 0},
                                           GapCase{"OnePeriod", kPeriod, 1},
                                           GapCase{"ThreePeriods", 3 * kPeriod, 3},
                                           GapCase{"LongPause", 500 * kMillisecond, 4000}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// A 44.1 kHz tone recorded by the card at 11025 Hz keeps its pitch and every sample's slot.
TEST(ResamplingSource, OtherRateIsConvertedToTheCardsRate) {
    std::vector<float> tone(44100);
    const auto tone8 = audio_test::sine8(1000, 44100, tone.size());
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = (float(tone8[i]) - 128.0f) / 128.0f;
    FramePlayer file(44100, tone);
    ResamplingSource source(file, Placement::InOrder);
    std::vector<uint8_t> got;
    for (pc::Nanoseconds t = 0; got.size() < 10000; t += 1000 * pc::kSecond / 11025) {
        std::vector<uint8_t> chunk(1000);
        source.read(chunk.data(), chunk.size(), 11025, t);
        got.insert(got.end(), chunk.begin(), chunk.end());
    }
    const std::vector<float> y = audio_test::toFloats(got);
    EXPECT_NEAR(audio_test::frequencyOf(y.data() + 100, y.size() - 200, 11025), 1000.0, 1.0);
    EXPECT_GT(audio_test::rms(y.data() + 100, y.size() - 200), 0.5);
    EXPECT_EQ(source.counts().samplesMissing, 0u);
}

// The end of a file: what the converter held back comes out, then silence, and a read without a
// rate gives silence too.
TEST(ResamplingSource, RunDryGivesSilence) {
    FramePlayer file(16000, std::vector<float>(1600, 0.5f)); // 100 ms at 0x C0
    ResamplingSource source(file, Placement::InOrder);
    std::vector<uint8_t> out(1200);
    source.read(out.data(), out.size(), 8000, 0); // 150 ms at 8 kHz: 800 of the file, 400 silence
    EXPECT_EQ(out[400], 0xC0);
    EXPECT_EQ(out[1199], 0x80);
    EXPECT_NEAR(double(source.counts().samplesMissing), 400.0, 12.0);
    std::vector<uint8_t> noRate(10, 0);
    source.read(noRate.data(), noRate.size(), 0, 200 * kMillisecond);
    EXPECT_EQ(noRate, std::vector<uint8_t>(10, 0x80));
}

// A device's input on the timeline (anchored: time 0 is frame 0): the card gets the input captured
// at the time it asks for, whatever piled up before; what has not been captured yet is silence.
TEST(ResamplingSourceOnTimeline, ReadsTheInputOfItsOwnTimeAndDropsWhatWentStale) {
    FramePlayer device(kRate, numbered(20000), /*endless=*/true);
    device.captured = 8000; // one second captured so far
    ResamplingSource source(device, Placement::OnTimeline);
    source.anchor(0, 0);
    std::vector<uint8_t> out(10);

    source.read(out.data(), out.size(), kRate, 500 * kMillisecond); // frame 4000 on
    EXPECT_EQ(out[0], 4000 % 256);
    EXPECT_EQ(out[9], 4009 % 256);

    // Not recording for a while: the machine's advance drops what nobody read.
    source.advanceTo(800 * kMillisecond);
    EXPECT_EQ(device.position(), 6400u);
    source.read(out.data(), out.size(), kRate, 900 * kMillisecond); // frame 7200 on
    EXPECT_EQ(out[0], 7200 % 256);

    // Ahead of the capture: nothing there yet.
    source.read(out.data(), out.size(), kRate, 1100 * kMillisecond);
    EXPECT_EQ(out, std::vector<uint8_t>(10, 0x80));
    EXPECT_EQ(source.counts().samplesMissing, 10u);
}

} // namespace
