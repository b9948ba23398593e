// The device and its sink and source against a stand-in server (fake_server.h) on the test's
// clock: capture from sources that deliver in bursts, ahead of the clock or behind it, or not at
// all; a server that goes away and comes back under a stream that plays or records, or that stops
// answering and answers again; a server that is not there at the start; a close while an opening
// waits on a server that does not answer. Exact to the frame, and fast: only the device's
// reopening thread runs on its own, every millisecond.
#include "fake_server.h"
#include "platform/audio/device.h"
#include "platform/audio/device_sink.h"
#include "platform/audio/device_source.h"
#include "platform/audio/pacer.h"
#include "platform/pc/machine.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using audio::DeviceSource;
using audio::Direction;
using audio_test::FakeClock;
using audio_test::FakeServer;
using namespace std::chrono_literals;
using pc::kMillisecond;

constexpr uint32_t kRate = 8000; // the card records at the device's rate: samples pass untouched

// The frame `i` of the source's signal: a ramp of the card's levels, so that every sample says
// which frame it came from (modulo 256).
float frameValue(uint64_t i) {
    return (float(i % 256) - 128.0f) / 128.0f;
}
uint8_t sampleOf(uint64_t i) {
    return uint8_t(i % 256);
}

// The card's ADC at kRate: every sample period from `start` on, one sample from the source.
class Adc : public pc::TimedDevice {
public:
    explicit Adc(card::SampleSource& source) : source_(source) {}
    void catchUp(pc::Nanoseconds now) override {
        const pc::Nanoseconds period = pc::kSecond / kRate;
        const size_t due = now > next_ ? size_t((now - next_) / period) : 0;
        if (due == 0) return;
        const size_t at = recorded.size();
        recorded.resize(at + due);
        source_.read(recorded.data() + at, due, kRate, next_);
        next_ += pc::Nanoseconds(due) * period;
    }
    pc::Nanoseconds nextEvent() const override { return pc::kNever; }
    std::vector<uint8_t> recorded;

private:
    card::SampleSource& source_;
    pc::Nanoseconds next_ = 0;
};

// Reopening runs on the device's own thread, and the reopened stream is taken up once it moves:
// waits (a second at the most) until the server has opened its stream number `opened`, lets
// maintain() see it, then runs `serve` (the stream at work for 10 ms of the clock) and
// maintain() until the device has taken it up.
template <typename Serve>
bool reconnects(audio::Device& device, const FakeServer& server, int opened, Serve serve) {
    for (int i = 0; i < 1000 && server.opened() < opened; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms); // the reopening thread hands it over just after
    device.maintain();
    for (int i = 0; i < 100 && !device.connected(); ++i) {
        serve();
        device.maintain();
    }
    return device.connected();
}

class Capture : public ::testing::Test {
protected:
    void open() {
        audio::DeviceConfig config = server.config(clock);
        config.note = [this](const std::string& line) { notes.push_back(line); };
        auto opened = DeviceSource::open(config);
        ASSERT_TRUE(opened) << opened.error;
        source = std::move(opened.value);
        adc.emplace(*source);
        machine.addTimedDevice(*adc);
        pacer.emplace(machine, source.get(), audio::Pacer::Config{.lead = 40 * kMillisecond});
    }
    // Hands over frames [next_, next_ + count) of the ramp.
    void deliver(uint64_t count) {
        std::vector<float> frames(count);
        for (uint64_t i = 0; i < count; ++i) frames[i] = frameValue(delivered + i);
        server.deliver(frames.data(), unsigned(count));
        delivered += count;
    }
    // The clock runs on by `span` in steps of 10 ms, the machine paced at every step.
    void runFor(std::chrono::milliseconds span) {
        for (auto t = 0ms; t < span; t += 10ms) {
            clock.advance(10ms);
            pacer->pump();
        }
    }

    FakeClock clock;
    FakeServer server{kRate};
    std::vector<std::string> notes;
    pc::Machine machine;
    std::unique_ptr<DeviceSource> source;
    std::optional<Adc> adc;
    std::optional<audio::Pacer> pacer;
    uint64_t delivered = 0;
};

// A fixed-latency source hands over two seconds at once, ahead of the clock, and two more seconds
// every 1.8 s. The machine records at real time, never ahead of the clock, and the take holds
// every frame from the first on, in order.
TEST_F(Capture, BurstsAheadOfTheClockAreRecordedAtRealTimeAndWhole) {
    open();
    deliver(2 * kRate);
    pacer->start();
    for (int burst = 0; burst < 2; ++burst) {
        runFor(1800ms);
        deliver(2 * kRate);
    }
    runFor(100ms); // 3.7 s of the clock in all
    const pc::Nanoseconds clockTime = 3700 * kMillisecond;
    EXPECT_LE(machine.now(), clockTime);
    EXPECT_GE(machine.now(), clockTime - 60 * kMillisecond) << "the machine kept to the clock";
    ASSERT_GT(adc->recorded.size(), size_t(3.6 * kRate));
    for (size_t i = 0; i < adc->recorded.size(); ++i)
        ASSERT_EQ(adc->recorded[i], sampleOf(i)) << "sample " << i;
    EXPECT_TRUE(notes.empty());
}

// A source that delivers late (in 200 ms pieces, each after its time) holds the machine back
// within the bound, and a stop catches up over what it owed: the take lasts until the stop's
// moment and holds every frame.
TEST_F(Capture, AStopKeepsWhatTheSourceOwedForTheTimeBeforeIt) {
    open();
    pacer->start();
    for (int piece = 0; piece < 10; ++piece) {
        runFor(200ms);
        deliver(kRate / 5);
    }
    runFor(150ms); // the stop comes 150 ms into a piece that arrives after it
    const pc::Nanoseconds stop = source->presentTime();
    EXPECT_LT(machine.now(), stop - 100 * kMillisecond);
    deliver(kRate / 5); // the rest arrives while the stop waits for it
    pacer->catchUp();
    EXPECT_EQ(machine.now(), stop);
    const size_t expected = size_t(stop * kRate / pc::kSecond);
    ASSERT_GE(adc->recorded.size() + 1, expected);
    for (size_t i = 0; i < adc->recorded.size(); ++i)
        ASSERT_EQ(adc->recorded[i], sampleOf(i)) << "sample " << i;
    EXPECT_TRUE(notes.empty());
}

// A source that delivers nothing: the machine records silence in real time, a bound behind the
// clock, and says so once; a stop then ends at once at its moment.
TEST_F(Capture, ASourceThatDeliversNothingIsSilenceInRealTimeSaidOnce) {
    open();
    pacer->start();
    runFor(2000ms);
    EXPECT_GE(machine.now(), 2000 * kMillisecond - DeviceSource::kOwedBound - 60 * kMillisecond);
    pacer->catchUp();
    EXPECT_EQ(machine.now(), source->presentTime());
    ASSERT_GT(adc->recorded.size(), size_t(1.9 * kRate));
    EXPECT_EQ(std::count(adc->recorded.begin(), adc->recorded.end(), uint8_t(0x80)),
              std::ptrdiff_t(adc->recorded.size()));
    EXPECT_EQ(notes,
              std::vector<std::string>{"the sound input delivers nothing; recording silence"});
    EXPECT_TRUE(source->starved());
}

// The server goes away under a recording and comes back: the recording keeps what came before,
// has silence for exactly the time the server was away, and goes on with what comes after; the
// loss and the return are each said once.
TEST_F(Capture, ALostServerLeavesSilenceForTheGapAndIsTakenUpAgain) {
    open();
    pacer->start();
    for (int i = 0; i < 100; ++i) { // a second, delivered in real time
        clock.advance(10ms);
        deliver(kRate / 100);
        pacer->pump();
    }
    server.die();
    runFor(1500ms);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "sound input lost (the sound server went away); recording silence until "
                        "it returns");
    EXPECT_GT(machine.now(), 2400 * kMillisecond) << "the machine kept its time meanwhile";
    server.comeBack();
    // The new stream is taken up once it has moved 50 ms; what it captured meanwhile is read.
    const uint64_t resumedAt = delivered;
    ASSERT_TRUE(reconnects(source->device(), server, 2, [&] {
        clock.advance(10ms);
        deliver(kRate / 100);
    }));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "sound input back on Fake: Test Device, 8000 Hz after 1.550 s");
    EXPECT_EQ(source->device().framesWithoutDevice(), 31u * kRate / 20);
    EXPECT_EQ(source->device().losses(), 1u);
    for (int i = 0; i < 100; ++i) {
        clock.advance(10ms);
        deliver(kRate / 100);
        pacer->pump();
    }
    pacer->catchUp();

    const std::vector<uint8_t>& r = adc->recorded;
    const size_t gap = 3 * kRate / 2; // exactly the time the server was away
    ASSERT_GT(r.size(), size_t(kRate) + gap + kRate / 2);
    for (size_t i = 0; i < size_t(kRate); ++i) ASSERT_EQ(r[i], sampleOf(i)) << "before, " << i;
    for (size_t i = kRate; i < kRate + gap; ++i) ASSERT_EQ(r[i], 0x80) << "in the gap, " << i;
    // After the gap, the frames from the server's return on, in order, without a hole.
    const size_t after = kRate + gap;
    for (size_t i = after; i < r.size(); ++i)
        ASSERT_EQ(r[i], sampleOf(resumedAt + (i - after))) << "after, " << i;
    EXPECT_EQ(notes.size(), 2u);
}

// Output: the server goes away under a play. The device's time runs on with the clock (so the
// machine keeps its time), what is played meanwhile goes to no device and is counted exactly, and
// after the return the new stream plays what comes from then on.
TEST(DeviceLoss, AnOutputLostAndBackKeepsTimeAndCountsWhatWentToNoDevice) {
    FakeClock clock;
    FakeServer server(kRate);
    std::vector<std::string> notes;
    audio::DeviceConfig config = server.config(clock);
    config.note = [&](const std::string& line) { notes.push_back(line); };
    auto opened = audio::Device::open(Direction::Output, config);
    ASSERT_TRUE(opened) << opened.error;
    audio::Device& device = *opened.value;
    const std::vector<float> ones(kRate / 10, 0.5f);
    device.put(ones.data(), ones.size());
    EXPECT_EQ(server.pull(kRate / 10), ones);
    EXPECT_EQ(device.framesDone(), kRate / 10);

    server.die();
    clock.advance(250ms);
    EXPECT_EQ(device.framesDone(), kRate / 10 + kRate / 4) << "on the clock since the loss";
    device.maintain();
    EXPECT_FALSE(device.connected());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "sound output lost (the sound server went away); playing on to no device "
                        "until it returns");
    clock.advance(750ms);
    EXPECT_EQ(device.framesDone(), kRate / 10 + kRate);
    EXPECT_EQ(device.cursor(), device.framesDone()) << "what is put now sounds nowhere, at once";
    device.put(ones.data(), ones.size());
    EXPECT_EQ(device.waiting(), 0u);
    device.maintain();
    EXPECT_EQ(notes.size(), 1u) << "said once";

    // A server that has just started stalls its streams: until the new one moves, the clock
    // keeps the time.
    server.comeBack();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(1ms);
        device.maintain();
    }
    EXPECT_FALSE(device.connected()) << "not taken up before it moves";
    EXPECT_EQ(server.opened(), 2);
    clock.advance(200ms);
    EXPECT_EQ(device.framesDone(), kRate / 10 + kRate + kRate / 5);
    ASSERT_TRUE(reconnects(device, server, 2, [&] {
        clock.advance(10ms);
        server.pull(kRate / 100);
    }));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "sound output back on Fake: Test Device, 8000 Hz after 1.250 s");
    EXPECT_EQ(device.framesWithoutDevice(), kRate + kRate / 4);
    EXPECT_EQ(device.framesDone(), kRate / 10 + kRate + kRate / 4)
        << "taken up where the clock had got to";
    const std::vector<float> halves(kRate / 10, -0.5f);
    device.put(halves.data(), halves.size());
    EXPECT_EQ(server.pull(kRate / 10), halves);
    EXPECT_EQ(device.framesDone(), kRate / 10 + kRate + kRate / 4 + kRate / 10);
    EXPECT_EQ(device.losses(), 1u);
}

// The server stops answering under a play (it is stopped): the stream fails nothing but stands
// still. After a second of that it counts as lost, as a server that went away does: said once,
// the device's time runs on with the clock from then, and the stream is opened again, which waits
// until the server answers. Then the new stream is taken up where the clock has got to.
TEST(DeviceLoss, AnOutputThatStandsStillIsLostAndTakenUpWhenTheServerAnswers) {
    FakeClock clock;
    FakeServer server(kRate);
    std::vector<std::string> notes;
    audio::DeviceConfig config = server.config(clock);
    config.note = [&](const std::string& line) { notes.push_back(line); };
    auto opened = audio::Device::open(Direction::Output, config);
    ASSERT_TRUE(opened) << opened.error;
    audio::Device& device = *opened.value;
    auto play = [&](std::chrono::milliseconds span) {
        for (auto t = 0ms; t < span; t += 10ms) {
            clock.advance(10ms);
            server.pull(kRate / 100);
            device.maintain();
        }
    };
    play(200ms);

    server.freeze();
    for (int i = 0; i < 99; ++i) {
        clock.advance(10ms);
        device.maintain();
    }
    EXPECT_TRUE(device.connected()) << "still for less than a second";
    EXPECT_EQ(device.framesDone(), kRate / 5) << "the machine waits on the stream meanwhile";
    clock.advance(10ms);
    device.maintain();
    EXPECT_FALSE(device.connected());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "sound output lost (the sound server stopped answering); playing on to no "
                        "device until it returns");
    clock.advance(500ms);
    EXPECT_EQ(device.framesDone(), kRate / 5 + kRate / 2) << "on the clock from the loss";
    for (int i = 0; i < 1000 && server.waiting() == 0; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(server.waiting(), 1) << "the reopening waits on the server";
    EXPECT_EQ(server.opened(), 1);

    server.thaw();
    ASSERT_TRUE(reconnects(device, server, 2, [&] {
        clock.advance(10ms);
        server.pull(kRate / 100);
    }));
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1], "sound output back on Fake: Test Device, 8000 Hz after 0.550 s");
    EXPECT_EQ(device.framesWithoutDevice(), kRate / 2 + kRate / 20);
    EXPECT_EQ(device.losses(), 1u);
    const std::vector<float> halves(kRate / 10, -0.5f);
    device.put(halves.data(), halves.size());
    EXPECT_EQ(server.pull(kRate / 10), halves);
}

// What does not count as standing still: a stream that has not started yet (a fresh sink holds
// it), a long gap between two looks after which it has moved, or has not (the process was
// stopped: nobody could see), and a source that rests between bursts while its server answers.
TEST(DeviceLoss, WhatIsNotStandingStill) {
    struct Case {
        const char* what;
        Direction direction;
        bool startFirst; // the stream moves once before the stillness
        bool moveAfter;  // it moves once the gap is over
        bool lookOften;  // the machine looks every 10 ms through the gap (else once after it)
        bool freeze;     // the server stops answering meanwhile
        bool lost;
    };
    const Case cases[] = {
        {"an output that has not started", Direction::Output, false, false, true, false, false},
        {"an output after a gap in the looks", Direction::Output, true, false, false, false, false},
        {"an output that moved in the gap", Direction::Output, true, true, false, false, false},
        {"a source between bursts", Direction::Input, true, false, true, false, false},
        {"a source whose server stopped", Direction::Input, true, false, true, true, true},
        {"an output that stands still", Direction::Output, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        FakeServer server(kRate);
        audio::DeviceConfig config = server.config(clock);
        auto opened = audio::Device::open(c.direction, config);
        ASSERT_TRUE(opened) << opened.error;
        audio::Device& device = *opened.value;
        const std::vector<float> frames(kRate / 100, 0.25f);
        auto move = [&] {
            if (c.direction == Direction::Output)
                server.pull(kRate / 100);
            else
                server.deliver(frames.data(), unsigned(frames.size()));
        };
        if (c.startFirst) {
            clock.advance(10ms);
            move();
            device.maintain();
        }
        if (c.freeze) server.freeze();
        if (c.lookOften) {
            for (int i = 0; i < 200; ++i) {
                clock.advance(10ms);
                device.maintain();
            }
        } else {
            clock.advance(5s);
        }
        if (c.moveAfter) move();
        device.maintain();
        EXPECT_EQ(!device.connected(), c.lost);
        EXPECT_EQ(device.losses(), c.lost ? 1u : 0u);
        // Lost after a second of the two: the second after went to no device, and for a source
        // the second before too, which was recorded as silence (an output held the machine back
        // instead).
        const uint64_t stood = c.direction == Direction::Input ? kRate : 0u;
        EXPECT_EQ(device.framesWithoutDevice(), c.lost ? kRate + stood : 0u);
        server.thaw();
    }
}

// Closing a device whose reopening waits on a server that does not answer: the opening is
// abandoned and the close returns, instead of waiting out the opening's bound.
TEST(DeviceLoss, AClosingDeviceAbandonsAnOpeningThatWaitsOnTheServer) {
    for (Direction direction : {Direction::Output, Direction::Input}) {
        SCOPED_TRACE(direction == Direction::Output ? "output" : "input");
        FakeClock clock;
        FakeServer server(kRate);
        audio::DeviceConfig config = server.config(clock);
        config.keepTrying = true;
        server.die();
        {
            // Opening on the machine's thread fails at once (no server); the reopening thread
            // then finds a server that does not answer.
            auto opened = audio::Device::open(direction, config);
            ASSERT_TRUE(opened);
            server.freeze();
            for (int i = 0; i < 5000 && server.waiting() == 0; ++i)
                std::this_thread::sleep_for(1ms);
            ASSERT_EQ(server.waiting(), 1);
        } // the device closes here
        EXPECT_EQ(server.waiting(), 0);
        EXPECT_EQ(server.abandoned(), 1);
        EXPECT_EQ(server.timedOut(), 0);
        EXPECT_EQ(server.opened(), 0);
    }
}

// A device opened with no server there, when it may keep trying: it runs on the clock from the
// start, and the server is taken up once it appears, without a word about a loss.
TEST(DeviceLoss, AServerThatAppearsLaterIsTakenUp) {
    FakeClock clock;
    FakeServer server(kRate);
    server.die();
    std::vector<std::string> notes;
    audio::DeviceConfig config = server.config(clock);
    config.keepTrying = true;
    config.note = [&](const std::string& line) { notes.push_back(line); };
    auto opened = audio::Device::open(Direction::Output, config);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.error, "no sound output device (PulseAudio: no server)");
    audio::Device& device = *opened.value;
    EXPECT_FALSE(device.connected());
    EXPECT_EQ(device.description(), "no device");
    clock.advance(500ms);
    EXPECT_EQ(device.framesDone(), kRate / 2);
    server.comeBack();
    ASSERT_TRUE(reconnects(device, server, 1, [&] {
        clock.advance(10ms);
        server.pull(kRate / 100);
    }));
    EXPECT_EQ(notes, std::vector<std::string>{"sound output now on Fake: Test Device, 8000 Hz"});
    EXPECT_EQ(device.losses(), 0u);
    EXPECT_EQ(device.framesWithoutDevice(), kRate / 2 + kRate / 20);
    const std::vector<float> ones(16, 0.25f);
    device.put(ones.data(), ones.size());
    EXPECT_EQ(server.pull(16), ones);

    // Without keepTrying the same open fails, and nothing is left trying.
    server.die();
    config.keepTrying = false;
    EXPECT_FALSE(audio::Device::open(Direction::Output, config));
}

} // namespace
