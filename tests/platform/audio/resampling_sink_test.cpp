// The card's DAC stream on its way to a file (in order) and to a device (on the emulated
// timeline), against a recorder whose device position the test moves by hand.
#include "fake_frames.h"
#include "platform/audio/resampling_sink.h"
#include "signal_util.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using audio::Placement;
using audio::ResamplingSink;
using audio_test::FrameRecorder;
using audio_test::toFloats;
using pc::kMicrosecond;
using pc::kMillisecond;

std::vector<uint8_t> ramp(size_t count, uint8_t first) {
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i) v[i] = uint8_t(first + i);
    return v;
}

std::vector<float> concat(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<float> held(size_t count, uint8_t value) {
    return std::vector<float>(count, (float(value) - 128.0f) / 128.0f);
}

// At the file's own rate a render keeps every byte the DAC played, in order, and adds nothing for
// the gaps between chunks or the idle time between blocks.
TEST(ResamplingSinkInOrder, SameRateIsByteExactAndAddsNothingForGaps) {
    FrameRecorder file(22050);
    ResamplingSink sink(file, Placement::InOrder);
    const auto a = ramp(700, 0), b = ramp(300, 50), c = ramp(1000, 200);
    sink.write(a.data(), a.size(), 22050, 0);
    sink.write(b.data(), b.size(), 22050, 700 * 45351 + 20 * kMicrosecond);
    sink.idle(50 * kMillisecond);
    sink.write(c.data(), c.size(), 22050, 2 * pc::kSecond);
    sink.flush();
    EXPECT_EQ(file.frames_, concat({toFloats(a), toFloats(b), toFloats(c)}));
}

// At another rate everything played comes out, converted: after the DSP goes idle the file holds
// the whole of each block's length at the file's rate, also across a change of the card's rate.
TEST(ResamplingSinkInOrder, OtherRatesComeOutWholeWhenTheDspGoesIdle) {
    FrameRecorder file(48000);
    ResamplingSink sink(file, Placement::InOrder);
    const auto tone = audio_test::sine8(440, 22050, 22050);
    for (size_t at = 0; at < tone.size(); at += 4096)
        sink.write(tone.data() + at, std::min<size_t>(4096, tone.size() - at), 22050, 0);
    sink.idle(pc::kSecond);
    EXPECT_NEAR(double(file.frames_.size()), 48000.0, 2.0);
    const auto low = audio_test::sine8(440, 11025, 11025 / 2);
    sink.write(low.data(), low.size(), 11025, 2 * pc::kSecond);
    sink.idle(3 * pc::kSecond);
    EXPECT_NEAR(double(file.frames_.size()), 72000.0, 4.0);
    EXPECT_NEAR(audio_test::frequencyOf(file.frames_.data() + 1000, 46000, 48000), 440.0, 0.5);
}

// The timeline at the device's own rate, so that every frame's place is exact. 48 kHz: 48 frames
// per millisecond. The timeline is anchored at time 0 to frame 0.
struct TimelineCase {
    const char* name;
    void (*play)(ResamplingSink&, FrameRecorder&);
    std::vector<float> (*expected)();
    uint64_t dropped;
};

void PrintTo(const TimelineCase& c, std::ostream* os) {
    *os << c.name;
}

const auto kA = ramp(480, 10); // 10 ms
const auto kB = ramp(240, 90); // 5 ms

class ResamplingSinkOnTimeline : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(ResamplingSinkOnTimeline, PlacesFramesAtTheirEmulatedTime) {
    const TimelineCase& c = GetParam();
    FrameRecorder device(48000);
    ResamplingSink sink(device, Placement::OnTimeline);
    sink.anchor(0, 0);
    c.play(sink, device);
    EXPECT_EQ(device.frames_, c.expected());
    EXPECT_EQ(sink.counts().samplesDropped, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResamplingSinkOnTimeline,
    ::testing::Values(
        // A chunk boundary: the next run 15 us after the last sample's period (under one
        // period of 20.8 us) follows directly.
        TimelineCase{"ChunkGapIsNotFilled",
                     [](ResamplingSink& s, FrameRecorder&) {
                         s.write(kA.data(), kA.size(), 48000, 0);
                         s.write(kB.data(), kB.size(), 48000,
                                 10 * kMillisecond + 15 * kMicrosecond);
                     },
                     [] {
                         return concat({toFloats(kA), toFloats(kB)});
                     },
                     0},
        // The DSP idle for 10 ms between two blocks: the DAC holds A's last value meanwhile.
        TimelineCase{"IdleGapSoundsAsTheHeldSample",
                     [](ResamplingSink& s, FrameRecorder&) {
                         s.write(kA.data(), kA.size(), 48000, 0);
                         s.idle(10 * kMillisecond);
                         s.write(kB.data(), kB.size(), 48000, 20 * kMillisecond);
                     },
                     [] {
                         return concat({toFloats(kA), held(480, kA.back()), toFloats(kB)});
                     },
                     0},
        // The first run 5 ms after the anchor starts 5 ms into the device's stream.
        TimelineCase{"FirstRunIsPlacedAtItsTime",
                     [](ResamplingSink& s, FrameRecorder&) {
                         s.write(kA.data(), kA.size(), 48000, 5 * kMillisecond);
                     },
                     [] {
                         return concat({held(240, 0x80), toFloats(kA)});
                     },
                     0},
        // The device ran dry for 20 ms after A (a stall): B, due in that stretch, is late and
        // left out; A2, due after it, follows at once.
        TimelineCase{"LateRunIsDroppedToStayInStep",
                     [](ResamplingSink& s, FrameRecorder& d) {
                         s.write(kA.data(), kA.size(), 48000, 0);
                         d.deviceRanDry(960);
                         s.write(kB.data(), kB.size(), 48000, 10 * kMillisecond);
                         s.write(kB.data(), kB.size(), 48000, 15 * kMillisecond);
                         s.write(kA.data(), kA.size(), 48000, 30 * kMillisecond);
                     },
                     [] {
                         return concat({toFloats(kA), toFloats(kA)});
                     },
                     480},
        // Late by half a run: only the late head goes.
        TimelineCase{"LateHeadIsDroppedRestPlays",
                     [](ResamplingSink& s, FrameRecorder& d) {
                         s.write(kA.data(), kA.size(), 48000, 0);
                         d.deviceRanDry(240);
                         s.write(kA.data(), kA.size(), 48000, 10 * kMillisecond);
                     },
                     [] {
                         return concat({toFloats(kA), toFloats(std::vector<uint8_t>(
                                                          kA.begin() + 240, kA.end()))});
                     },
                     240},
        // Idle and the machine runs on: the held sample keeps the device fed up to the machine's
        // time; once a run comes, advancing adds nothing.
        TimelineCase{"IdleMachineTimeIsFilledUpToNow",
                     [](ResamplingSink& s, FrameRecorder&) {
                         s.write(kA.data(), kA.size(), 48000, 0);
                         s.idle(10 * kMillisecond);
                         s.advanceTo(30 * kMillisecond);
                         s.write(kB.data(), kB.size(), 48000, 30 * kMillisecond);
                         s.advanceTo(33 * kMillisecond);
                     },
                     [] {
                         return concat({toFloats(kA), held(960, kA.back()), toFloats(kB)});
                     },
                     0},
        // A run without a rate has no length in time and is ignored.
        TimelineCase{"RunWithoutRateIsIgnored",
                     [](ResamplingSink& s, FrameRecorder&) {
                         s.write(kA.data(), kA.size(), 0, 0);
                         s.write(kB.data(), kB.size(), 48000, 0);
                     },
                     [] { return toFloats(kB); }, 0}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A DAC left holding a value far from the middle once the DSP has gone idle (a file that ends on
// 0x00, or a paused one) does not keep that offset on the device for as long as the program runs:
// the card's output is coupled, so the level settles to silence, smoothly, while a short idle
// stretch (between two blocks) still holds it. Both at the device's own rate and resampled.
TEST(ResamplingSinkOnTimelineIdle, AHeldLevelSettlesToSilenceWithoutAStep) {
    for (const uint32_t rate : {48000u, 11111u}) {
        SCOPED_TRACE(rate);
        FrameRecorder device(48000);
        ResamplingSink sink(device, Placement::OnTimeline);
        sink.anchor(0, 0);
        const std::vector<uint8_t> low(size_t(rate / 100), 0x00); // 10 ms at full scale below
        sink.write(low.data(), low.size(), rate, 0);
        sink.idle(10 * kMillisecond);
        for (int ms = 11; ms <= 2000; ++ms) sink.advanceTo(ms * kMillisecond);
        const std::vector<float>& f = device.frames_;
        ASSERT_GT(f.size(), 90000u);
        EXPECT_NEAR(f[480 + 480], -1.0f, 0.01f) << "held 10 ms after the run";
        EXPECT_NEAR(f.back(), 0.0f, 0.001f) << "settled 2 s later";
        float step = 0;
        for (size_t i = 960; i < f.size(); ++i) step = std::max(step, std::abs(f[i] - f[i - 1]));
        EXPECT_LT(step, 0.01f) << "no click on the way";
    }
}

// Resampled, the timeline still holds: 22050 Hz blocks with idle gaps fill exactly the emulated
// duration at the device's rate, give or take what the converter still holds.
TEST(ResamplingSinkOnTimelineResampled, FillsTheEmulatedDurationAtTheDeviceRate) {
    FrameRecorder device(48000);
    ResamplingSink sink(device, Placement::OnTimeline);
    sink.anchor(0, 0);
    const auto tone = audio_test::sine8(440, 22050, 2205); // 100 ms
    for (int block = 0; block < 5; ++block) {
        const pc::Nanoseconds start = block * 150 * kMillisecond; // 100 ms of sound, 50 ms idle
        sink.write(tone.data(), tone.size(), 22050, start);
        sink.idle(start + 100 * kMillisecond);
        sink.advanceTo(start + 150 * kMillisecond);
    }
    EXPECT_NEAR(double(device.frames_.size()), 0.75 * 48000, 64.0);
}

// Rates no card makes (1 Hz, 4 GHz) are taken as the card's limits, 1 kHz and 1 MHz: the timeline
// stays a picture of ten seconds, not of hours, and nothing runs away.
TEST(ResamplingSinkOnTimelineResampled, RatesBeyondTheCardsAreTakenAsItsLimits) {
    FrameRecorder device(48000);
    ResamplingSink sink(device, Placement::OnTimeline);
    sink.anchor(0, 0);
    const auto tone = audio_test::sine8(100, 1000, 10);
    sink.write(tone.data(), tone.size(), 1, 0);                         // 10 ms at 1 kHz
    sink.write(tone.data(), tone.size(), 0xFFFFFFFF, 10 * pc::kSecond); // 10 us at 1 MHz
    sink.idle(10 * pc::kSecond);
    sink.advanceTo(10 * pc::kSecond + 10 * kMillisecond);
    // Within 1 %: the glides across a ratio of a thousand to one take some milliseconds off.
    EXPECT_NEAR(double(device.frames_.size()), 48000.0 * 10.01, 4800.0);
}

} // namespace
