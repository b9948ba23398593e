// The card's faults while a run is under way, seen from the main window: a DSP that stops
// answering in the middle of a playback or a recording (after so many bytes or interrupts), and a
// line that pulses twice. The window must keep showing a busy run with its time counting, Stop
// must end the run at once and within the driver's bounds, a Play on the hung card must end
// within a tick, and once Settings > Hardware has re-initialised the card the next Play plays.
//
// The machine and the clock run only when a test runs them, 100 ms at a time with a tick after
// each, as the message loop and the timer would.
#include "app/transport.h"
#include "platform/card/sample_sinks.h"
#include "platform/card/sample_sources.h"
#include "platform/win/current_time.h"
#include "settings/hardware_settings.h"
#include "voice_image.h"
#include "window_rig.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using namespace win;
using apptest::Bytes;
using driver::IoState;
using pc::kMillisecond;
using pc::Nanoseconds;

app::AppState& state() {
    return app::appState;
}

Bytes ramp(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(1 + i % 250);
    return b;
}

// Stop on a run that the card no longer carries: the halt's 4096 polls and one wait for the DSP,
// the speaker switched back on after a recording (one more wait), and the ports around them.
constexpr Nanoseconds kStopBound = 2 * driver::kDspWaitLimit + 20 * kMillisecond;

class CardFaults : public ::testing::Test {
public:
    void open(const std::string& card) {
        rig = std::make_unique<apptest::MainWindowRig>(card);
        setCurrentTimeSource([this] { return clock; });
        main = rig->open(640, 480);
        drawn.clear();
        recordDrawing(main, &drawn);
        sink.clear();
        rig->card()->setSink(&sink);
    }
    void TearDown() override {
        if (rig) {
            rig->card()->setSink(nullptr);
            rig.reset();
        }
        setCurrentTimeSource({});
    }

    void command(uint16_t id) { SendMessage(main, WM_COMMAND, id, 0L); }
    void load(const Bytes& file) {
        ASSERT_TRUE(apptest::loadImage(file, true, "a.voc"));
        ShowWindow(state().rateScrollBar, SW_SHOWNORMAL);
    }
    // Time passes as under the message loop, the timer ticking every 100 ms.
    void pass(int ms) {
        for (; ms > 0; ms -= 100) {
            rig->machine().runFor(100 * kMillisecond);
            clock += 100;
            SendMessage(main, WM_TIMER, app::kTransportTimer, 0L);
        }
    }
    // The emulated time a command takes.
    Nanoseconds timed(uint16_t id) {
        const Nanoseconds before = rig->machine().now();
        command(id);
        return rig->machine().now() - before;
    }
    std::string lastTimeShown() const {
        std::string last;
        for (const DrawCall& c : drawn.calls())
            if (c.kind == DrawCall::Kind::TextOut && c.text.starts_with("Time ")) last = c.text;
        return last;
    }
    uint16_t status() { return rig->context().VoiceStatus; }
    bool lineMasked() { return rig->machine().pic().state().imr & (1u << rig->context().irqLine); }
    // Settings > Hardware with the settings as they are, and OK: Terminate and Initialise.
    void reinitialiseFromTheDialog() {
        setDialogHook("SETTINGSBOX", [](HWND dialog) {
            SendMessage(dialog, WM_COMMAND, settings::kHardwareOk, 0L);
            PostMessage(dialog, WM_COMMAND, settings::kHardwareCancel, 0);
        });
        command(app::kCmdHardware);
        setDialogHook("SETTINGSBOX", nullptr);
    }

    DrawingRecorder drawn;
    card::MemorySink sink;
    std::unique_ptr<apptest::MainWindowRig> rig;
    HWND main = 0;
    uint32_t clock = 100000;
};

TEST_F(CardFaults, AHungPlaybackStaysBusyCountsOnStopsAtOnceAndPlaysAgainAfterHardware) {
    struct Case {
        const char* name;
        const char* card;
        uint64_t heard;  // samples played before the DSP stopped
        bool driverEnds; // the driver met the deaf DSP with its next command and ended the run
    };
    const Case cases[] = {
        // The start-up's one-byte test counts: the hang comes 6000 samples into the sound.
        {"after bytes, in the second chunk", "hang=bytes:6001", 6000, false},
        {"after bytes, with a line that pulses twice", "hang=bytes:9001,pulse=twice", 9000, false},
        // The start-up's test interrupt is the first, the first chunk's end the second: the
        // routine's next chunk finds the DSP deaf, the run ends, and the next tick sees it.
        {"after interrupts, as the second chunk starts", "hang=irqs:2", 4064, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.card);
        ASSERT_TRUE(rig->boxes().boxes().empty()) << rig->boxes().boxes()[0].text;
        load(apptest::VocBuilder().voice(131, 0, ramp(30000)).terminator().bytes()); // 3.75 s at
                                                                                     // 8000 Hz
        command(app::kCmdPlay);
        pass(2500);
        ASSERT_TRUE(rig->card()->state().hung);
        EXPECT_EQ(sink.samples().size(), c.heard);
        if (c.driverEnds) {
            EXPECT_EQ(status(), driver::kVoiceIdle);
            EXPECT_EQ(state().isPlaying, 0) << "the tick after the end stopped the playback";
        } else {
            EXPECT_EQ(status(), driver::kVoiceBusy) << "busy, as the driver leaves it";
            EXPECT_EQ(state().isPlaying, 1);
            EXPECT_EQ(lastTimeShown(), "Time 2.5 Seconds  ");
            pass(2500); // past the sound's own end: nothing ends it but Stop
            EXPECT_EQ(lastTimeShown(), "Time 5.0 Seconds  ") << "the time keeps counting";
            EXPECT_EQ(status(), driver::kVoiceBusy);
            EXPECT_LE(timed(app::kCmdStop), kStopBound);
        }
        EXPECT_EQ(state().isPlaying, 0);
        EXPECT_EQ(rig->context().ioState, IoState::Idle);
        EXPECT_EQ(status(), driver::kVoiceIdle);
        EXPECT_TRUE(lineMasked());

        // Play on the card as it is: the driver gives up at its first wait, and the next tick
        // stops.
        EXPECT_LE(timed(app::kCmdPlay), 2 * driver::kDspWaitLimit);
        pass(100);
        EXPECT_EQ(state().isPlaying, 0);
        EXPECT_EQ(rig->context().ioState, IoState::Idle);

        // Hardware's OK resets the DSP, which comes back; the next Play plays to the end.
        reinitialiseFromTheDialog();
        EXPECT_FALSE(rig->card()->state().hung);
        sink.clear();
        command(app::kCmdPlay);
        pass(4000);
        EXPECT_EQ(state().isPlaying, 0) << "the end was noticed";
        EXPECT_EQ(sink.samples(), ramp(30000));
        rig.reset();
    }
}

TEST_F(CardFaults, AHungRecordingKeepsWhatCameAndStopSealsIt) {
    card::ToneSource tone(400.0, 90.0);
    open("hang=bytes:5001"); // 5000 bytes into the recording, in its second chunk
    rig->card()->setSource(&tone);
    command(app::kCmdRecord);
    command(app::kCmdStart);
    pass(1500);
    ASSERT_TRUE(rig->card()->state().hung);
    EXPECT_EQ(status(), driver::kVoiceBusy);
    EXPECT_EQ(state().inRecordMode, 1);
    EXPECT_EQ(lastTimeShown(), "Time 1.5 Seconds  ");
    pass(500);
    EXPECT_EQ(lastTimeShown(), "Time 2.0 Seconds  ");

    EXPECT_LE(timed(app::kCmdStop), kStopBound);
    EXPECT_EQ(state().inRecordMode, 0);
    EXPECT_EQ(state().hasVoiceData, 1);
    EXPECT_EQ(state().isSaved, 0);
    EXPECT_EQ(rig->context().ioState, IoState::Idle);
    EXPECT_EQ(state().imageLength, 5000 + voice::kFramingSize)
        << "what the card moved, and no more";
    EXPECT_TRUE(lineMasked());

    reinitialiseFromTheDialog();
    sink.clear();
    command(app::kCmdPlay);
    pass(1000);
    EXPECT_EQ(state().isPlaying, 0);
    EXPECT_EQ(sink.samples().size(), 5000u) << "the recording plays on the card that works again";
}

TEST_F(CardFaults, ALineThatPulsesTwicePlaysAndRecordsAsAPlainOneDoes) {
    // A playback, then a recording of 3 s, as a user would make them; the recording's bytes as
    // the window holds them after Stop. The source hands out its samples in order, one for each
    // sample the card takes, so two takes compare byte for byte.
    const auto playThenRecord = [this](const std::string& card) {
        TearDown(); // one program at a time
        open(card);
        const Bytes samples = ramp(20000);
        load(apptest::VocBuilder()
                 .voice(166, 0, samples)
                 .voice(131, 0, ramp(3000))
                 .terminator()
                 .bytes());
        command(app::kCmdPlay);
        pass(3000);
        EXPECT_EQ(state().isPlaying, 0);
        Bytes both = samples;
        const Bytes second = ramp(3000);
        both.insert(both.end(), second.begin(), second.end());
        EXPECT_EQ(sink.samples(), both) << "every sample once, in order";

        const Bytes heard = ramp(40000);
        card::MemorySource source(heard);
        rig->card()->setSource(&source);
        state().isSaved = 1;
        command(app::kCmdRecord);
        const uint32_t capacity = state().imageLength;
        command(app::kCmdStart);
        pass(3000);
        EXPECT_EQ(status(), driver::kVoiceBusy);
        EXPECT_LE(timed(app::kCmdStop), kStopBound);
        rig->card()->setSource(nullptr);
        EXPECT_EQ(rig->context().ioState, IoState::Idle);
        EXPECT_EQ(state().hasVoiceData, 1);
        EXPECT_LE(state().imageLength - voice::kFramingSize, capacity) << "inside the buffer";
        Bytes image(state().imageLength);
        rig->machine().memory().copyOut(image.data(), state().imageStart, state().imageLength,
                                        rig->context().selectorIncrement);
        sink.clear();
        command(app::kCmdPlay);
        pass(5000);
        EXPECT_EQ(state().isPlaying, 0);
        EXPECT_EQ(sink.samples().size(), state().imageLength - voice::kFramingSize);
        return image;
    };
    const Bytes twice = playThenRecord("pulse=twice");
    const Bytes plain = playThenRecord("");
    ASSERT_GT(plain.size(), voice::kFramingSize + 3 * 7900);
    EXPECT_EQ(Bytes(plain.begin() + 32, plain.begin() + 32 + 3 * 7900), ramp(3 * 7900))
        << "the plain take holds what the source gave";
    // A second pulse taken for the end of a chunk would have started the next one early and
    // kept the cleared transfer buffer's zeros: the take is the plain card's, byte for byte.
    EXPECT_EQ(twice.size(), plain.size());
    EXPECT_TRUE(twice == plain);
}

} // namespace
