// The steps from a source sound to the card's samples, and the tune synthesiser.
#include "platform/audio/wav_file.h"
#include "tools/samplegen/signal.h"
#include "tools/samplegen/tune.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace samplegen {
namespace {

// Checks the steps that turn a source sound into card samples (trimming, peak scaling, resampling,
// rounding to bytes, reading a sound file) and then the note synthesiser, which yields the same
// Signal type. `sineOf` samples a sine at time i / rate, so one sound can be made at two rates and
// compared frame by frame. `signChanges` stands in for a pitch measurement: a plain tone changes
// sign twice a period.
Signal sineOf(double frequency, uint32_t rate, size_t n, double amplitude = 0.5, double phase = 0) {
    Signal s{rate, {}};
    for (size_t i = 0; i < n; ++i)
        s.frames.push_back(float(
            amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate + phase)));
    return s;
}

// Compares neighbours inside [from, to) only, so the frame before `from` has no say. Zero counts
// as positive: going from silence into a positive frame is no change, into a negative one it is.
size_t signChanges(const std::vector<float>& frames, size_t from, size_t to) {
    size_t changes = 0;
    for (size_t i = from + 1; i < to; ++i) changes += (frames[i - 1] < 0) != (frames[i] < 0);
    return changes;
}

TEST(Signal, TrimKeepsTheLoudPartAndItsMargins) {
    // 100 frames at 1000 Hz: loud at 30 and 60, quiet elsewhere.
    Signal s{1000, std::vector<float>(100, 0.001f)};
    s.frames[30] = 0.5f;
    s.frames[60] = -0.5f;
    struct Row {
        const char* name;
        float threshold;
        double margin;
        size_t first, size; // of the kept part, in frames of the original
    };
    // At 1000 Hz a frame is a millisecond. Threshold 0.1 finds frames 30 to 60, which is 31
    // frames; a margin of 0.010 s adds 10 on each side, giving 20 to 70, or 51. A margin of 50
    // frames would run from -20 to 110 and is held to the 100 there are. The last threshold lies
    // below the quiet level of 0.001.
    const Row rows[] = {
        {"no margin", 0.1f, 0.0, 30, 31},
        {"a margin on both sides", 0.1f, 0.010, 20, 51},
        {"a margin beyond both ends", 0.1f, 0.050, 0, 100},
        {"nothing reaches the threshold", 0.9f, 0.010, 0, 0},
        {"everything reaches it", 0.0001f, 0.010, 0, 100},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Signal t = trimmed(s, row.threshold, row.margin);
        EXPECT_EQ(t.rateHz, 1000u);
        ASSERT_EQ(t.frames.size(), row.size);
        if (row.size > 0) {
            EXPECT_EQ(t.frames.front(), s.frames[row.first]);
            EXPECT_EQ(t.frames.back(), s.frames[row.first + row.size - 1]);
        }
    }
}

TEST(Signal, NormaliseSetsThePeakAndLeavesSilenceAlone) {
    // The largest magnitude is the negative 0.25, so the gain is 0.5 / 0.25 = 2 for each frame and
    // signs are kept.
    const Signal n = normalised(Signal{8000, {0.1f, -0.25f, 0.2f}}, 0.5f);
    EXPECT_FLOAT_EQ(n.frames[0], 0.2f);
    EXPECT_FLOAT_EQ(n.frames[1], -0.5f);
    EXPECT_FLOAT_EQ(n.frames[2], 0.4f);
    // A peak of zero gives no usable gain; 0 / 0 would make NaN, which would fail this comparison.
    EXPECT_EQ(normalised(Signal{8000, {0.0f, 0.0f}}, 0.5f).frames,
              (std::vector<float>{0.0f, 0.0f}));
}

// The resampled sine lies on the same curve at the new rate: same frequency, same amplitude and
// no shift in time, which the comparison of a sound at two rates relies on.
TEST(Signal, ResamplingKeepsTheSoundInPlace) {
    const Signal in = sineOf(440, 22050, 22050);
    for (uint32_t rate : {8000u, 11111u, 44100u}) {
        SCOPED_TRACE(rate);
        const Signal out = resampled(in, rate);
        EXPECT_EQ(out.rateHz, rate);
        // The input lasts exactly one second, so the output should hold about `rate` frames; two
        // are allowed for rounding at the ends.
        EXPECT_NEAR(double(out.frames.size()), double(rate), 2.0);
        const Signal ideal = sineOf(440, rate, out.frames.size());
        double error = 0;
        const size_t edge = rate / 20; // the filter's run-in and run-out at both ends
        for (size_t i = edge; i + edge < out.frames.size(); ++i)
            error = std::max(error, double(std::fabs(out.frames[i] - ideal.frames[i])));
        EXPECT_LT(error, 0.01);
    }
    // Asking for the rate the sound already has must give back identical frames, hence the exact
    // comparison with no tolerance.
    EXPECT_EQ(resampled(in, 22050).frames, in.frames);
}

TEST(Signal, CardSamplesRoundToTheNearestStepAndClip) {
    // A frame x becomes 128 + 128x, rounded: 0.4 / 128 gives 128.4 and so 128, 0.6 / 128 gives
    // 129. Full scale 1.0 would be 256, one more than a byte holds, so it clips to 255 just as 2.0
    // does, and -1.5 clips to 0.
    const Signal s{
        8000, {-1.0f, -1.5f, 0.0f, 1.0f / 128, 0.4f / 128, 0.6f / 128, 127.0f / 128, 1.0f, 2.0f}};
    EXPECT_EQ(toCardSamples(s), (std::vector<uint8_t>{0, 0, 128, 129, 128, 129, 255, 255, 255}));
}

TEST(Signal, ReadsASoundFileAndNamesOneItCannotRead) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("parvane-signal-test-" + std::to_string(::getpid()) + ".wav"))
                                 .string();
    {
        // The inner scope ends the writer's life before the file is read back. The frames are
        // whole multiples of 1 / 128, so eight bits hold them without loss and the check below can
        // ask for equality.
        audio::Opened<audio::WavWriter> w =
            audio::WavWriter::create(path, 22050, audio::WavEncoding::Unsigned8);
        ASSERT_TRUE(w) << w.error;
        const std::vector<float> frames = {0.0f, 0.5f, -0.5f, 0.25f};
        w.value->put(frames.data(), frames.size());
        ASSERT_EQ(w.value->commit(), "");
    }
    Signal s;
    EXPECT_EQ(readSignal(path, s), "");
    EXPECT_EQ(s.rateHz, 22050u);
    EXPECT_EQ(s.frames, (std::vector<float>{0.0f, 0.5f, -0.5f, 0.25f}));
    std::filesystem::remove(path);

    // The file has just been removed, so the same path now serves as the one that cannot be read.
    Signal none;
    const std::string error = readSignal(path, none);
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

TEST(Tune, KeysAreEqualTempered) {
    EXPECT_DOUBLE_EQ(keyFrequency(69), 440.0);
    EXPECT_DOUBLE_EQ(keyFrequency(81), 880.0);
    // Key 60 is nine semitones below 69: 440 * 2^(-9/12) = 261.626.
    EXPECT_NEAR(keyFrequency(60), 261.626, 0.001);
}

TEST(Tune, NotesSoundAtTheirPitchForTheirLengthAndJoinWithoutClicks) {
    const Note notes[] = {{69, 0.5}, {-1, 0.1}, {72, 0.25}};
    const Signal tune = synthesise(notes, 8000, 0.7f);
    // Key -1 is a rest. At 8000 Hz the three lengths give 4000, 800 and 2000 frames, so the second
    // note starts at 4800 and the tune ends at 6799; the ranges below rest on these positions.
    ASSERT_EQ(tune.frames.size(), 4000u + 800 + 2000);
    float peak = 0;
    for (float x : tune.frames) peak = std::max(peak, std::fabs(x));
    EXPECT_FLOAT_EQ(peak, 0.7f);

    // A plucked note crosses zero twice a period; its harmonics add no crossings of their own.
    EXPECT_NEAR(double(signChanges(tune.frames, 0, 4000)), 2 * 440 * 0.5, 2);
    // Key 72 is about 523.25 Hz, so a quarter of a second should hold some 262 sign changes.
    EXPECT_NEAR(double(signChanges(tune.frames, 4800, 6800)), 2 * keyFrequency(72) * 0.25, 2);
    for (size_t i = 4000; i < 4800; ++i) ASSERT_EQ(tune.frames[i], 0.0f) << "the rest at " << i;
    // Each note opens and closes near zero.
    for (size_t edge : {size_t(0), size_t(3999), size_t(4800), size_t(6799)})
        EXPECT_LT(std::fabs(tune.frames[edge]), 0.02f) << edge;
}

} // namespace
} // namespace samplegen
