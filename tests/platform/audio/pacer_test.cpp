// The pacer against streams whose progress the test sets by hand, and, in a simulation of the
// whole output path, against a device that takes frames in callback-sized bites.
#include "platform/audio/pacer.h"
#include "platform/audio/resampling_sink.h"
#include "platform/pc/machine.h"
#include "signal_util.h"
#include "tone_card.h"

#include <deque>
#include <gtest/gtest.h>
#include <vector>

namespace {

using audio::Direction;
using audio::Pacer;
using pc::kMillisecond;

// A stream at a position the test moves; anchor() ties its present to emulated time.
class HandStream : public audio::PacedStream {
public:
    explicit HandStream(Direction direction) : direction_(direction) {}
    Direction direction() const override { return direction_; }
    void anchor(pc::Nanoseconds now) override {
        origin_ = now - position;
        ++anchors;
    }
    pc::Nanoseconds deviceTime() const override { return origin_ + position; }
    void advancedTo(pc::Nanoseconds now) override { advanced.push_back(now); }

    pc::Nanoseconds position = 0; // the device's own progress
    int anchors = 0;
    std::vector<pc::Nanoseconds> advanced;

private:
    Direction direction_;
    pc::Nanoseconds origin_ = 0;
};

TEST(Pacer, KeepsTheMachineTheLeadAheadOfAnOutput) {
    pc::Machine machine;
    machine.runFor(5 * kMillisecond);
    HandStream stream(Direction::Output);
    Pacer pacer(machine, &stream, {.lead = 40 * kMillisecond});
    EXPECT_EQ(pacer.pump(), std::chrono::milliseconds(20));
    EXPECT_EQ(stream.anchors, 1);
    EXPECT_EQ(machine.now(), 45 * kMillisecond);
    EXPECT_EQ(pacer.ahead(), 40 * kMillisecond);

    stream.position += 15 * kMillisecond;
    pacer.pump();
    EXPECT_EQ(machine.now(), 60 * kMillisecond);
    EXPECT_EQ(stream.advanced,
              (std::vector<pc::Nanoseconds>{45 * kMillisecond, 60 * kMillisecond}));

    // The device has not moved: nothing more to run.
    pacer.pump();
    EXPECT_EQ(machine.now(), 60 * kMillisecond);
    EXPECT_FALSE(pacer.reached(60 * kMillisecond));
    stream.position += 40 * kMillisecond;
    EXPECT_TRUE(pacer.reached(60 * kMillisecond));
}

TEST(Pacer, KeepsTheMachineTheLeadBehindAnInput) {
    pc::Machine machine;
    HandStream stream(Direction::Input);
    Pacer pacer(machine, &stream, {.lead = 40 * kMillisecond});
    pacer.pump();
    EXPECT_EQ(machine.now(), 0); // nothing captured beyond the lead yet
    stream.position += 100 * kMillisecond;
    pacer.pump();
    EXPECT_EQ(machine.now(), 60 * kMillisecond);
    EXPECT_EQ(pacer.ahead(), -40 * kMillisecond);
}

// After a stall of the caller the machine catches up in steps of at most maxStep; past maxLag it
// gives up the lost time: the stream is anchored afresh where the machine stands.
TEST(Pacer, CatchesUpInBoundedStepsAndResyncsAfterALongStall) {
    pc::Machine machine;
    HandStream stream(Direction::Output);
    Pacer pacer(
        machine, &stream,
        {.lead = 40 * kMillisecond, .maxStep = 100 * kMillisecond, .maxLag = 500 * kMillisecond});
    pacer.pump();
    stream.position += 250 * kMillisecond;
    EXPECT_EQ(pacer.pump(), std::chrono::nanoseconds(0)); // still behind: come back at once
    EXPECT_EQ(machine.now(), 140 * kMillisecond);
    pacer.pump();
    pacer.pump();
    EXPECT_EQ(machine.now(), 290 * kMillisecond);
    EXPECT_EQ(pacer.resyncs(), 0u);

    stream.position += 3 * pc::kSecond;
    pacer.pump();
    EXPECT_EQ(machine.now(), 390 * kMillisecond);
    EXPECT_EQ(pacer.resyncs(), 1u);
    EXPECT_EQ(pacer.ahead(), 40 * kMillisecond);
}

// Paced by something else for a while (an input during a recording, on a clock of its own), the
// machine may stand far ahead of where this stream would have it. start() takes up the pace from
// the machine's present again: the machine goes on the lead ahead of the stream at once, rather
// than stand still until the stream has played up to it.
TEST(Pacer, StartAgainTakesUpThePaceFromTheMachinesPresent) {
    pc::Machine machine;
    HandStream stream(Direction::Output);
    Pacer pacer(machine, &stream, {.lead = 40 * kMillisecond});
    pacer.pump();
    EXPECT_EQ(machine.now(), 40 * kMillisecond);
    machine.runFor(2 * pc::kSecond); // the recording's time, on the input's clock
    stream.position += 100 * kMillisecond;
    pacer.start();
    EXPECT_EQ(stream.anchors, 2);
    EXPECT_EQ(pacer.ahead(), 0);
    pacer.pump();
    EXPECT_EQ(machine.now(), 2080 * kMillisecond);
    stream.position += 20 * kMillisecond;
    pacer.pump();
    EXPECT_EQ(machine.now(), 2100 * kMillisecond);
    EXPECT_EQ(pacer.ahead(), 40 * kMillisecond);
    EXPECT_EQ(pacer.resyncs(), 0u);
}

// A caller that stalled (the device far ahead) still gets its time limit on time: the catch-up
// stops at the bound, with or without a stream, and goes on from there at the next pump.
TEST(Pacer, NeverRunsPastTheBoundItIsGiven) {
    pc::Machine machine;
    HandStream stream(Direction::Output);
    Pacer pacer(machine, &stream, {.lead = 40 * kMillisecond, .maxStep = 250 * kMillisecond});
    pacer.pump(10 * kMillisecond);
    EXPECT_EQ(machine.now(), 10 * kMillisecond);
    stream.position += 200 * kMillisecond;
    pacer.pump(100 * kMillisecond);
    EXPECT_EQ(machine.now(), 100 * kMillisecond);
    pacer.pump();
    EXPECT_EQ(machine.now(), 240 * kMillisecond);

    pc::Machine freeMachine;
    Pacer freePacer(freeMachine, nullptr, {.freeStep = 25 * kMillisecond});
    freePacer.pump(10 * kMillisecond);
    EXPECT_EQ(freeMachine.now(), 10 * kMillisecond);
}

TEST(Pacer, WithoutAStreamRunsFreeInFixedSteps) {
    pc::Machine machine;
    Pacer pacer(machine, nullptr, {.freeStep = 25 * kMillisecond});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pacer.pump(), std::chrono::nanoseconds(0));
    EXPECT_EQ(machine.now(), 100 * kMillisecond);
    EXPECT_TRUE(pacer.free());
    EXPECT_TRUE(pacer.reached(pc::kSecond));
}

// The output path end to end without a sound card: the tone card plays blocks in DMA chunks
// through a timeline sink into a simulated device, which takes 256 frames per callback from its
// ring and holds its last sample when the ring is dry. The caller pumps at the interval the pacer
// asks for. While the card plays, the device never runs dry (no chunk boundary is heard) and the
// ring never holds much more than the lead (a Stop is heard within it).
class SimulatedDevice : public audio::FrameOutput, public audio::PacedStream {
public:
    explicit SimulatedDevice(uint32_t rate)
        : rate_(rate), sink(*this, audio::Placement::OnTimeline) {}
    uint32_t rateHz() const override { return rate_; }
    void put(const float* f, size_t n) override { ring_.insert(ring_.end(), f, f + n); }
    uint64_t cursor() const override { return done_ + ring_.size(); }
    Direction direction() const override { return Direction::Output; }
    void anchor(pc::Nanoseconds now) override { sink.anchor(now, done_); }
    pc::Nanoseconds deviceTime() const override { return sink.timeline().timeAt(done_); }
    void advancedTo(pc::Nanoseconds now) override { sink.advanceTo(now); }

    void callback(size_t frames) {
        for (size_t i = 0; i < frames; ++i) {
            if (ring_.empty()) {
                ++heldFrames;
                heard.push_back(held_);
            } else {
                held_ = ring_.front();
                ring_.pop_front();
                heard.push_back(held_);
            }
        }
        done_ += frames;
    }
    size_t queued() const { return ring_.size(); }

    std::vector<float> heard;
    uint64_t heldFrames = 0;

private:
    uint32_t rate_;
    std::deque<float> ring_;
    uint64_t done_ = 0;
    float held_ = 0.0f;

public:
    audio::ResamplingSink sink;
};

TEST(Pacer, DeviceNeverRunsDryWhileTheCardPlays) {
    pc::Machine machine;
    SimulatedDevice device(48000);
    // 22050 Hz, then 11025 Hz, then after 30 ms idle 22050 Hz again; 2048-sample chunks.
    audio_test::ToneCard card(
        device.sink, 440.0,
        {{22050, 22050, 0}, {11025, 5512, 30 * kMillisecond}, {22050, 11025, 0}},
        10 * kMillisecond);
    machine.addTimedDevice(card);
    Pacer pacer(machine, &device, {.lead = 40 * kMillisecond});
    pacer.start();

    size_t maxQueued = 0;
    pc::Nanoseconds wall = 0, nextPump = 0;
    const size_t perCallback = 256; // 5.33 ms at 48 kHz
    // Wall time and emulated time start together: the pacer anchored the device at time 0.
    while (wall < card.end() + 100 * kMillisecond) {
        if (wall >= nextPump) nextPump = wall + pacer.pump().count();
        maxQueued = std::max(maxQueued, device.queued());
        device.callback(perCallback);
        wall += pc::Nanoseconds(perCallback) * pc::kSecond / 48000;
    }
    EXPECT_TRUE(card.finished());
    // The device never had to hold a sample of its own, and the tone is there throughout each
    // block: 10 ms windows from the card's start to its end, but for the 30 ms of idle.
    EXPECT_EQ(device.heldFrames, 0u);
    const size_t start = 10 * 48, end = size_t(audio::timeToSamples(card.end(), 48000));
    const size_t idleFrom = start + 48000 + 24000, idleTo = idleFrom + 30 * 48;
    std::vector<size_t> quiet;
    for (size_t i = start + 200; i + 480 + 200 < end; i += 480) {
        if (i + 480 > idleFrom - 100 && i < idleTo + 100) continue;
        if (audio_test::acRms(device.heard.data() + i, 480) < 0.3) quiet.push_back(i);
    }
    EXPECT_EQ(quiet, std::vector<size_t>{});
    EXPECT_LE(maxQueued, size_t(48 * 40 + 2 * perCallback + 600));
    EXPECT_NEAR(audio_test::frequencyOf(device.heard.data() + start + 1000, 40000, 48000), 440.0,
                1.0);
}

} // namespace
