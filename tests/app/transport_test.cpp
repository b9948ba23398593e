// The transport through the main window's messages: Play, Stop, Pause, Record and Start on the
// emulated card, the timer's text on a settable clock, the rate scroll bar, the Edit commands,
// About and closing, and what the controls and menus show in each state.
//
// The machine runs only when a test runs it, and the timer ticks only when a test sends WM_TIMER,
// so every timeline here is the test's own.
#include "app/about_box.h"
#include "app/transport.h"
#include "platform/card/sample_sources.h"
#include "platform/win/current_time.h"
#include "voice/file_commands.h"
#include "voice_image.h"
#include "window_rig.h"

#include <QElapsedTimer>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace win;
using app::TransportButton;
using apptest::Bytes;
using apptest::MainWindowRig;
using driver::IoState;

// Returns a reference to the global state, not a copy, so a read after a message sees what the
// handler left, and a test can set a field by hand.
app::AppState& state() {
    return app::appState;
}

// Gives 64 to 191 and starts again at 64 after 128 samples: index 127 gives 191, index 128 gives
// 64. The sum stays below 256, so the cast loses nothing, and the values lie around 128, the
// middle of unsigned 8-bit sound.
Bytes ramp(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(64 + i % 128);
    return b;
}

// A voice block of `first` samples at 8000 Hz, then an endless loop of a continuation of
// `looped` samples.
Bytes endlessLoopAfter(size_t first, size_t looped) {
    // A time constant tc stands for 1000000 / (256 - tc) Hz, so 131 gives 1000000 / 125 = 8000.
    // The repeat count 0xFFFF means without end, so a test that plays this has to stop it. The
    // continuation carries no time constant of its own.
    return apptest::VocBuilder()
        .voice(131, 0, ramp(first))
        .repeatStart(0xFFFF)
        .continuation(ramp(looped))
        .repeatEnd()
        .terminator()
        .bytes();
}

// A main window of 640 x 480 on a settable clock, with its drawing and the DSP's commands
// recorded.
class Transport : public ::testing::Test {
public:
    // The string goes to the rig unchanged; a derived fixture passes another one to get a
    // different card.
    explicit Transport(const std::string& card = "") : rig(card) {}

    // The clock is replaced before the window is opened, so time read through this source while it
    // opens is already the test's. Drawing is recorded only from here on, after open() has
    // returned. The listener keeps just the bytes written to base port + 0x0C, the DSP's command
    // and data port, so a command's parameters land in dspWrites beside the commands.
    void SetUp() override {
        setCurrentTimeSource([this] { return clock; });
        main = rig.open(640, 480);
        recordDrawing(main, &drawn);
        rig.machine().recorder().setListener([this](const pc::BusEvent& e) {
            if (e.kind == pc::BusEvent::Kind::Out && e.port == rig.context().basePort + 0x0C)
                dspWrites.push_back(e.value);
        });
    }
    // Both callbacks capture this fixture. Members are destroyed in reverse order, dspWrites
    // before the rig, so a listener left in place could push into a dead vector while the rig
    // shuts down. The time source is set outside the fixture and would outlive it.
    void TearDown() override {
        rig.machine().recorder().setListener(nullptr);
        setCurrentTimeSource({});
    }

    // SendMessage returns after the handler has finished, so the next line of a test can check the
    // result, and any message box has to have its answer queued beforehand.
    void command(uint16_t id) { SendMessage(main, WM_COMMAND, id, 0L); }
    void tick() { SendMessage(main, WM_TIMER, app::kTransportTimer, 0L); }
    // The thumb position travels in the low word of lParam and the high word stays 0. Codes that
    // carry no position leave it at 0.
    void scroll(WPARAM code, uint16_t thumb = 0) {
        SendMessage(main, WM_HSCROLL, code, LPARAM(thumb));
    }
    // Moves the emulated machine alone. The program's clock and its timer stay where they are, so
    // a test that wants a second to pass everywhere advances `clock`, calls this and then tick().
    void runMs(int ms) { rig.machine().runFor(ms * pc::kMillisecond); }
    // Runs the machine in steps of a millisecond until `done`, for at most `limitMs` of emulated
    // time.
    template <class Done>
    bool runUntil(Done done, int limitMs = 5000) {
        // The condition is asked before each step and once more at the end, so one that comes true
        // in the last millisecond still counts. It is evaluated repeatedly and must have no side
        // effects.
        for (int i = 0; i < limitMs && !done(); ++i) runMs(1);
        return done();
    }

    // A failed ASSERT leaves only this helper, not the test that called it. The image counts as
    // saved afterwards, which the tests about unsaved data undo by hand. The scroll bar is shown
    // explicitly because the image is put in place without going through the Open command.
    void load(const Bytes& file) {
        ASSERT_TRUE(apptest::loadImage(file, true, "a.voc"));
        ShowWindow(state().rateScrollBar, SW_SHOWNORMAL);
    }
    // The driver's status word, which the timer's tick goes by. It can read idle while output
    // still runs, as after a marker of zero, so tests check ioState separately.
    uint16_t status() { return rig.context().VoiceStatus; }
    // Reads the byte in the loaded image, which is not necessarily the rate the card is using:
    // that one is in the card's own state and may lag behind until the next Play.
    uint8_t firstTimeConstant() {
        return rig.machine().memory().read8(
            pc::hugeAdvance(state().firstBlock, voice::kTimeConstantOffset));
    }
    std::string rateShown() const {
        char text[16] = {};
        GetWindowText(state().rateText, text, sizeof text);
        return text;
    }
    // The texts drawn outside a paint since the recorder was last cleared, with where they went.
    std::vector<DrawCall> drawnOutsidePaint() const {
        // Text drawn directly, such as the time line on a tick, is told from text drawn while
        // painting by inPaint. The calls are copied, so a result that a test keeps stays valid
        // after drawn.clear().
        std::vector<DrawCall> calls;
        for (const DrawCall& c : drawn.calls())
            if (c.kind == DrawCall::Kind::TextOut && !c.inPaint) calls.push_back(c);
        return calls;
    }
    // The whole string has to match, and only drawing done inside a paint counts, so a test must
    // let the pending paint run first.
    bool paintedText(const std::string& text) const {
        for (const DrawCall& c : drawn.calls())
            if (c.kind == DrawCall::Kind::TextOut && c.inPaint && c.text == text) return true;
        return false;
    }
    app::MainWindowLayout layout() const { return app::currentLayout(); }

    // Record and Start, with `source` feeding the card's converter.
    void startRecording(card::SampleSource* source = nullptr) {
        // The rig may have no card, hence the check. The source is set before Start so that it
        // feeds the take from its first sample; a null pointer leaves the card without one. Record
        // only arms, and Start begins the input, so record mode is checked between the two.
        if (rig.card()) rig.card()->setSource(source);
        command(app::kCmdRecord);
        ASSERT_EQ(state().inRecordMode, 1);
        command(app::kCmdStart);
    }

    DrawingRecorder drawn; // outlives the rig, which switches it off
    MainWindowRig rig;
    HWND main = 0;
    // Milliseconds, as the program reads them. The value changes only when a test assigns it.
    uint32_t clock = 100000;
    // In the order of writing. Tests clear it just before the command whose writes they want to
    // see.
    std::vector<uint8_t> dspWrites;
};

// The text is cut to a fixed 18 characters. 12345 ms gives 12 seconds and 345 / 100 = 3 tenths, a
// text of 19 characters with its two trailing spaces, so one space goes. The longest count cuts
// into the word "Seconds" itself. Tenths are truncated, so 999 ms shows 0.9 and not 1.0.
TEST(ElapsedTime, TheFirstEighteenCharactersWithTruncatedTenths) {
    struct Row {
        uint32_t ms;
        const char* shown;
    };
    const Row rows[] = {
        {0, "Time 0.0 Seconds  "},
        {999, "Time 0.9 Seconds  "},         // exactly the whole text
        {12345, "Time 12.3 Seconds "},       // one trailing space left out
        {4294967295u, "Time 4294967.2 Sec"}, // the longest count of milliseconds
    };
    for (const Row& r : rows) {
        // The string is built from the array's size, so the comparison covers exactly the
        // characters shown and needs no terminating zero.
        const std::array<char, app::kTimeTextShown> text = app::elapsedTimeText(r.ms);
        EXPECT_EQ(std::string(text.data(), text.size()), r.shown) << r.ms;
    }
}

// The bar runs from 0 to 211, and 211 is 1000000 / 45 = 22222 Hz. A page is 16 steps, stopped at
// the ends: 190 + 16 = 206 fits, while 200 + 16 = 216 becomes 211. A thumb position is reduced to
// its low byte, so 0x1234 gives 0x34. A file's own constant may lie above the range, and a step
// down from 230 brings it back to 211.
TEST(RateScrollBar, EveryScrollCodeFromItsTimeConstant) {
    struct Row {
        const char* name;
        WPARAM code;
        uint8_t from;
        uint16_t thumb;
        uint8_t to;
    };
    const Row rows[] = {
        {"line up", SB_LINEUP, 100, 0, 99},
        {"line up at 0 stays", SB_LINEUP, 0, 0, 0},
        {"line down", SB_LINEDOWN, 100, 0, 101},
        {"line down at 211 stays", SB_LINEDOWN, 211, 0, 211},
        {"page up moves 16", SB_PAGEUP, 100, 0, 84},
        {"page up from 10 stops at 0", SB_PAGEUP, 10, 0, 0},
        {"page down moves 16", SB_PAGEDOWN, 100, 0, 116},
        {"page down from 190 gives 206", SB_PAGEDOWN, 190, 0, 206},
        {"page down from 200 stops at 211", SB_PAGEDOWN, 200, 0, 211},
        {"thumb position", SB_THUMBPOSITION, 10, 131, 131},
        {"thumb track, low 8 bits", SB_THUMBTRACK, 10, 0x1234, 0x34},
        {"top", SB_TOP, 100, 0, 0},
        {"bottom", SB_BOTTOM, 100, 0, 211},
        {"end scroll leaves it", SB_ENDSCROLL, 100, 0, 100},
        {"an unknown code leaves it", 99, 100, 0, 100},
        {"a file's constant above the range steps down to it", SB_LINEDOWN, 230, 0, 211},
    };
    for (const Row& r : rows)
        EXPECT_EQ(app::scrolledTimeConstant(r.code, r.from, r.thumb), r.to) << r.name;
}

TEST_F(Transport, PlayWithoutDataSaysSoAndStartsNothing) {
    command(app::kCmdPlay);
    // The count is asserted before the first element is read, since indexing an empty list would
    // be undefined.
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    const MessageBoxRecord& box = rig.boxes().boxes()[0];
    EXPECT_EQ(box.text, "No voice data in memory!");
    EXPECT_EQ(box.caption, "Parvane Error");
    EXPECT_EQ(box.style, MB_ICONEXCLAMATION);
    EXPECT_EQ(box.owner, main);
    EXPECT_EQ(state().isPlaying, 0);
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
}

TEST_F(Transport, PlayRunsToTheEndAndTheNextTickStopsAndBlanksTheTimeLine) {
    load(apptest::VocBuilder().voice(131, 0, ramp(800)).terminator().bytes()); // 0.1 s at 8000 Hz
    // Setting the clock just before Play fixes startTime at 5000, from which the times drawn below
    // are counted.
    clock = 5000;
    command(app::kCmdPlay);
    EXPECT_EQ(state().isPlaying, 1);
    EXPECT_EQ(state().startTime, 5000u);
    EXPECT_EQ(status(), driver::kVoiceBusy);
    EXPECT_EQ(rig.context().ioState, IoState::Output);

    // The machine has not run since Play, so the driver is still busy and this tick can only draw.
    // The block then runs out, but isPlaying stays 1 until a tick notices the idle status.
    clock += 50;
    tick();
    EXPECT_EQ(state().isPlaying, 1) << "still playing at the first tick";
    ASSERT_TRUE(runUntil([&] { return status() == driver::kVoiceIdle; }));
    // Drops the first tick's text, so that only the final tick's two remain: the time at 50 + 100
    // = 150 ms, truncated to 0.1, and then 36 spaces, twice the length of the time text, over the
    // same place.
    drawn.clear();
    clock += 100;
    tick();
    EXPECT_EQ(state().isPlaying, 0);
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
    const std::vector<DrawCall> texts = drawnOutsidePaint();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Time 0.1 Seconds  ");
    EXPECT_EQ(texts[1].text, std::string(36, ' '));
    for (const DrawCall& c : texts) EXPECT_EQ((app::TextPosition{c.x, c.y}), layout().timeLine);
}

// The machine never runs here, so the block cannot end and the time comes from the clock alone.
// The second value sets the clock back, which works because a tick takes the elapsed time from
// startTime and not from the previous tick.
TEST_F(Transport, TheTimeLineAfter12345And999Milliseconds) {
    load(apptest::VocBuilder().voice(131, 0, ramp(200000)).terminator().bytes());
    command(app::kCmdPlay);
    for (const auto& [after, shown] :
         {std::pair{12345u, "Time 12.3 Seconds "}, std::pair{999u, "Time 0.9 Seconds  "}}) {
        drawn.clear();
        clock = state().startTime + after;
        tick();
        const std::vector<DrawCall> texts = drawnOutsidePaint();
        ASSERT_EQ(texts.size(), 1u) << after;
        EXPECT_EQ(texts[0].text, shown);
        // Half of the 640 pixel width less nine character widths, half of the 18 characters shown,
        // which centres the text.
        EXPECT_EQ(texts[0].x, 320 - 9 * state().charWidth);
        EXPECT_EQ(texts[0].y, 5);
        // While playing, timeMark holds the elapsed milliseconds of the last tick. A pause stores
        // the clock's reading in the same field instead.
        EXPECT_EQ(state().timeMark, after);
    }
    EXPECT_EQ(state().isPlaying, 1);
}

// The clock runs from 1000 to a pause at 3000, continues at 8000 and ticks at 9500. Of those 8500
// ms the pause took 5000, so the line must show 3.5 seconds.
TEST_F(Transport, APauseIsLeftOutOfTheTimeAndStopWhilePausedContinuesFirst) {
    load(apptest::VocBuilder().voice(131, 0, ramp(200000)).terminator().bytes());
    clock = 1000;
    command(app::kCmdPlay);
    runMs(20);
    clock = 3000;
    command(app::kCmdPause);
    EXPECT_EQ(state().isPaused, 1);
    // This is the clock's reading at the pause, not the 2000 ms played so far; continuing needs it
    // to work out how long the pause lasted.
    EXPECT_EQ(state().timeMark, 3000u);
    EXPECT_TRUE(rig.card()->state().transfer.halted);

    // Paused: the tick draws nothing, and Play does nothing at all.
    drawn.clear();
    // Cleared after the pause's own halt command, so an empty list below proves that neither the
    // tick nor Play touched the DSP.
    dspWrites.clear();
    clock = 5000;
    tick();
    command(app::kCmdPlay);
    EXPECT_TRUE(drawn.calls().empty());
    EXPECT_TRUE(dspWrites.empty());
    // A Play that restarted the file would have set this to 5000.
    EXPECT_EQ(state().startTime, 1000u);
    EXPECT_TRUE(rig.boxes().boxes().empty());

    clock = 8000; // 5 s after the pause
    command(app::kCmdPause);
    EXPECT_EQ(state().isPaused, 0);
    EXPECT_FALSE(rig.card()->state().transfer.halted);
    clock = 9500;
    tick();
    ASSERT_FALSE(drawnOutsidePaint().empty());
    EXPECT_EQ(drawnOutsidePaint().back().text, "Time 3.5 Seconds  ");

    command(app::kCmdPause);
    // Forgets the halt written by the second pause. What follows belongs to Stop: 0xD4 continues
    // the 8-bit transfer and 0xD0 halts it again, in that order. More bytes may follow, so only
    // the first two are fixed.
    dspWrites.clear();
    command(app::kCmdStop);
    ASSERT_GE(dspWrites.size(), 2u);
    EXPECT_EQ(dspWrites[0], 0xD4) << "continue";
    EXPECT_EQ(dspWrites[1], 0xD0) << "then the halt of Stop";
    EXPECT_EQ(state().isPaused, 0);
    EXPECT_EQ(state().isPlaying, 0);
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
    EXPECT_EQ(status(), driver::kVoiceIdle);
}

// A marker block puts its value into VoiceStatus, and zero is the idle value, so the tick cannot
// tell it from the end of the file. The first 100 samples last 12.5 ms and the second block 10 s;
// as runUntil() gives up after 5 s, the idle status must come from the marker.
TEST_F(Transport, AMarkerOfZeroEndsThePlaybackAtTheNextTick) {
    load(apptest::VocBuilder()
             .voice(131, 0, ramp(100))
             .marker(0)
             .voice(131, 0, ramp(80000))
             .terminator()
             .bytes());
    command(app::kCmdPlay);
    ASSERT_TRUE(runUntil([&] { return status() == driver::kVoiceIdle; }));
    EXPECT_EQ(rig.context().ioState, IoState::Output) << "the second block still plays";
    tick();
    EXPECT_EQ(state().isPlaying, 0);
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
}

// The rates follow from 1000000 / (256 - constant): 211 gives 22222, 206 gives 20000, 131 gives
// 8000 and 0 gives 3906, with the fraction dropped. The block's byte, the bar, the text and
// sampleRate must all agree after each message.
TEST_F(Transport, TheScrollBarChangesTheBlockAtOnceAndTheCardAtTheNextPlay) {
    struct Row {
        const char* name;
        uint8_t from;
        WPARAM code;
        uint16_t thumb;
        uint8_t to;
        const char* rate;
    };
    const Row rows[] = {
        {"page down from 200", 200, SB_PAGEDOWN, 0, 211, "22222"},
        {"page down from 190", 190, SB_PAGEDOWN, 0, 206, "20000"},
        {"page up from 10", 10, SB_PAGEUP, 0, 0, "3906"},
        {"the thumb at 131", 60, SB_THUMBPOSITION, 131, 131, "8000"},
        {"an arrow click at 0", 0, SB_LINEUP, 0, 0, "3906"},
        {"end scroll", 131, SB_ENDSCROLL, 0, 131, "8000"},
    };
    for (const Row& r : rows) {
        load(apptest::VocBuilder().voice(r.from, 0, ramp(100)).terminator().bytes());
        // Without this the check for unsaved data at the end of the row would prove nothing. Each
        // row loads a new image, so the mark left by the row before is gone.
        ASSERT_EQ(state().isSaved, 1);
        scroll(r.code, r.thumb);
        EXPECT_EQ(firstTimeConstant(), r.to) << r.name;
        EXPECT_EQ(GetScrollPos(state().rateScrollBar, SB_CTL), r.to) << r.name;
        EXPECT_EQ(rateShown(), r.rate) << r.name;
        EXPECT_EQ(state().sampleRate, std::atoi(r.rate)) << r.name;
        EXPECT_EQ(state().isSaved, 0)
            << r.name << ": every message acted on marks the data unsaved";
    }
}

// The first block lasts 3000 / 8000 s = 375 ms, so both 50 ms runs fall inside it. A pass of the
// loop takes 125 ms, and 300 ms covers two full passes and part of a third. The continuation has
// no time constant, so it keeps whatever rate the card was given at Play.
TEST_F(Transport, ANewRateReachesTheCardOnlyWhenPlayStartsAgain) {
    // The first block, then an endless loop whose passes play a continuation at the card's rate.
    load(endlessLoopAfter(3000, 1000));
    command(app::kCmdPlay);
    runMs(50);
    EXPECT_EQ(rig.card()->state().timeConstant, 131);
    scroll(SB_THUMBTRACK, 100);
    EXPECT_EQ(firstTimeConstant(), 100) << "the data changes at once";
    runMs(50);
    EXPECT_EQ(rig.card()->state().timeConstant, 131) << "not during the playing block";
    ASSERT_TRUE(runUntil([&] { return rig.context().inLoop == 1; }));
    runMs(300); // more than two passes of the loop
    EXPECT_EQ(rig.card()->state().timeConstant, 131) << "nor at the loop's next pass";
    // Playing again needs a Stop first; the new Play reads the block's constant afresh and sends
    // 100 to the card.
    command(app::kCmdStop);
    command(app::kCmdPlay);
    EXPECT_EQ(rig.card()->state().timeConstant, 100) << "at the next Play";
    // The loop has no end of its own, so the test ends it before the fixture is taken down.
    command(app::kCmdStop);
}

// In a voice block the time constant is the byte after the four-byte block header. In a text block
// the same place holds the first letter, here the "h", so a handler that did not check the block's
// type would damage the text. Comparing the whole image before and after would show it.
TEST_F(Transport, ScrollingChangesNothingWithoutVoiceDataOrWithAnotherFirstBlock) {
    // No data at all, then an image whose first block is text.
    scroll(SB_LINEDOWN);
    EXPECT_EQ(state().isSaved, 1);
    EXPECT_EQ(state().sampleRate, 8000);
    load(apptest::VocBuilder().text("hello").voice(131, 0, ramp(100)).terminator().bytes());
    // Sets a position that none of the codes below would produce, so a bar that moved can be told
    // from one that was left alone.
    SetScrollPos(state().rateScrollBar, SB_CTL, 50, FALSE);
    // The image lives in the emulated machine's memory and has to be copied out to be compared.
    // The vector is sized first because copyOut writes into it directly.
    const Bytes before = [&] {
        Bytes b(state().imageLength);
        rig.machine().memory().copyOut(b.data(), state().imageStart, uint32_t(b.size()));
        return b;
    }();
    for (const WPARAM code : {SB_LINEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_BOTTOM, SB_ENDSCROLL}) {
        EXPECT_EQ(SendMessage(main, WM_HSCROLL, code, LPARAM(7)), 0);
        EXPECT_EQ(state().isSaved, 1) << code;
    }
    Bytes after(state().imageLength);
    rig.machine().memory().copyOut(after.data(), state().imageStart, uint32_t(after.size()));
    EXPECT_EQ(after, before);
    EXPECT_EQ(state().sampleRate, 8000);
    EXPECT_EQ(GetScrollPos(state().rateScrollBar, SB_CTL), 50);
}

// The requested 22222 Hz is held to 12000. The constant is 256 - 1000000 / 12000 = 256 - 83 = 173,
// and 173 stands for 1000000 / 83 = 12048 Hz, which is the rate the finished recording shows.
TEST_F(Transport, RecordStartStopSealsARecordingAt12000HzAtMost) {
    card::ToneSource tone(500.0, 100.0);
    state().sampleRate = 22222; // as the record format dialog leaves it
    startRecording(&tone);
    EXPECT_EQ(state().sampleRate, 12000);
    EXPECT_EQ(rig.context().ioState, IoState::Input);
    EXPECT_EQ(rig.context().recordTimeConstant, 173);
    // Clock and machine each advance by a second: the first gives the time text, the second the
    // samples.
    clock += 1000;
    runMs(1000);
    tick();
    EXPECT_EQ(state().inRecordMode, 1) << "still recording";
    ASSERT_FALSE(drawnOutsidePaint().empty());
    // Taken by value, because the vector it comes from is a temporary that is gone at the end of
    // the statement.
    const DrawCall timeLine = drawnOutsidePaint().back();
    EXPECT_EQ(timeLine.text, "Time 1.0 Seconds  ");
    EXPECT_EQ((app::TextPosition{timeLine.x, timeLine.y}), layout().recordTimeLine);

    drawn.clear();
    command(app::kCmdStop);
    EXPECT_EQ(state().inRecordMode, 0);
    EXPECT_EQ(state().hasVoiceData, 1);
    EXPECT_EQ(state().isSaved, 0);
    EXPECT_STREQ(state().fileName.data(), "Untitled.VOC");
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
    ASSERT_FALSE(drawnOutsidePaint().empty());
    EXPECT_EQ(drawnOutsidePaint().front().text, "Transferring...");
    // What remains of the image's length after its framing is the sample bytes. The tolerance of
    // five per cent is about 602 samples either way.
    const uint32_t samples = state().imageLength - voice::kFramingSize;
    EXPECT_NEAR(double(samples), 12048.0, 12048.0 * 0.05) << "a second at 12048 Hz";
    pc::Memory& memory = rig.machine().memory();
    EXPECT_EQ(memory.read8(state().firstBlock), uint8_t(voice::BlockType::VoiceData));
    // The terminator must follow the last sample directly; a wrong block length would leave
    // something else in that place.
    EXPECT_EQ(memory.read8(pc::hugeAdvance(state().sampleData, samples)),
              uint8_t(voice::BlockType::Terminator));
    // The largest distance from 128, the level of silence. A recording of silence would leave it
    // at 0, so a high value shows that the source's samples reached the image.
    int swing = 0;
    for (uint32_t i = 100; i < 1000; ++i)
        swing = std::max(swing,
                         std::abs(int(memory.read8(pc::hugeAdvance(state().sampleData, i))) - 128));
    EXPECT_GT(swing, 80) << "the tone was recorded";

    // Runs the paint that Stop left pending; the file name is looked for among the texts drawn by
    // it.
    pumpMessages();
    EXPECT_EQ(rateShown(), "12048");
    EXPECT_TRUE(paintedText("Untitled.VOC"));
    EXPECT_TRUE(rig.context().VoiceStatus == 0);
}

TEST_F(Transport, ARecordingThatFillsItsBufferEndsAtTheNextTick) {
    card::ToneSource tone(500.0, 100.0);
    rig.card()->setSource(&tone);
    command(app::kCmdRecord);
    // Must come between the two commands: Start takes the room for samples from this length. 1000
    // - 7 = 993 bytes fit, and the finished image is those 993 plus the framing.
    state().imageLength = 1000; // a buffer of 993 samples' room: one chunk
    command(app::kCmdStart);
    // A full buffer makes the driver idle, but record mode stays on until a tick finishes the
    // take, just as with the end of a playback.
    ASSERT_TRUE(runUntil([&] { return status() == driver::kVoiceIdle; }));
    EXPECT_EQ(state().inRecordMode, 1);
    tick();
    EXPECT_EQ(state().inRecordMode, 0);
    EXPECT_EQ(state().imageLength, 1000u - 7 + voice::kFramingSize)
        << "every byte of the room was recorded";
}

// The answers are queued before each Record because the box is shown and answered inside the
// command. Cancel must leave both the data and the controls as they were; No gives up the data and
// arms the recording.
TEST_F(Transport, RecordAsksAboutUnsavedDataAndACancelLeavesEverything) {
    load(apptest::VocBuilder().voice(131, 0, ramp(100)).terminator().bytes());
    state().isSaved = 0;
    rig.boxes().queue(IDCANCEL);
    command(app::kCmdRecord);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "File a.voc not saved. Save now?");
    EXPECT_EQ(state().inRecordMode, 0);
    EXPECT_EQ(state().hasVoiceData, 1);
    EXPECT_TRUE(IsWindowVisible(state().rateScrollBar));
    EXPECT_FALSE(IsWindowVisible(state().startButton));

    rig.boxes().queue(IDNO);
    command(app::kCmdRecord);
    EXPECT_EQ(state().inRecordMode, 1);
    EXPECT_EQ(state().hasVoiceData, 0);
}

// The block lasts 12.5 s, so after 10 ms it is certainly still playing. The data is saved, so no
// question comes up. The driver ends idle and not in input, since Record only arms.
TEST_F(Transport, RecordWhilePlayingStopsThePlaybackFirst) {
    load(apptest::VocBuilder().voice(131, 0, ramp(100000)).terminator().bytes());
    command(app::kCmdPlay);
    runMs(10);
    command(app::kCmdRecord);
    EXPECT_EQ(state().isPlaying, 0);
    EXPECT_EQ(state().inRecordMode, 1);
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
}

TEST_F(Transport, TheEditCommandsStopBeforeTheirBox) {
    for (const uint16_t id : {app::kCmdUndo, app::kCmdCut, app::kCmdCopy, app::kCmdPaste}) {
        load(apptest::VocBuilder().voice(131, 0, ramp(100000)).terminator().bytes());
        command(app::kCmdPlay);
        rig.boxes().clear();
        // Filled in while the box is being shown. Looking at the state after the command could not
        // tell a Stop before the box from one after it.
        bool stoppedBefore = false;
        struct Watch : MessageBoxPresenter {
            Transport* test;
            bool* stopped;
            int present(HWND owner, const std::string& text, const std::string& caption,
                        UINT style) override {
                *stopped = app::appState.isPlaying == 0 && test->status() == driver::kVoiceIdle;
                // Passes the box on to the rig's presenter, which records it and supplies the
                // answer, so the checks on its text work as elsewhere.
                return test->rig.boxes().present(owner, text, caption, style);
            }
        } watch;
        watch.test = this;
        watch.stopped = &stoppedBefore;
        MessageBoxPresenter* previous = setMessageBoxPresenter(&watch);
        command(id);
        // Put back directly after the command, before `watch` goes out of scope at the end of the
        // pass.
        setMessageBoxPresenter(previous);
        EXPECT_TRUE(stoppedBefore) << id;
        ASSERT_EQ(rig.boxes().boxes().size(), 1u) << id;
        const MessageBoxRecord& box = rig.boxes().boxes()[0];
        EXPECT_EQ(box.text, "This function is not yet available.") << id;
        EXPECT_EQ(box.caption, "Parvane") << id;
        EXPECT_EQ(box.style, MB_ICONINFORMATION) << id;
        EXPECT_EQ(box.owner, main) << id;
    }
}

// The box is modal: the About command does not return until OK is pressed, so everything that
// happens under it is done by the hooks. The endless loop keeps the playback from ending by
// itself, and tick() is not called, so the times drawn must come from timer messages handled in
// the box's loop.
TEST_F(Transport, AboutWhilePlayingLeavesThePlaybackRunningAndItsTicksComing) {
    load(endlessLoopAfter(100, 4000));
    command(app::kCmdPlay);
    const pc::Nanoseconds before = rig.machine().now();
    std::string thirdLine;
    bool okHandled = false;
    HWND about = 0;
    // Notes the dialog's handle for the idle hook and reads the text while the box exists.
    setDialogHook("ABOUTBOX", [&](HWND dialog) {
        about = dialog;
        char text[80] = {};
        GetDlgItemText(dialog, 103, text, sizeof text);
        thirdLine = text;
    });
    // The test's idle hook stands in for the pacer: it runs the machine and the clock, and presses
    // OK once the timer has drawn the time three times under the box (or after ten seconds).
    QElapsedTimer waited;
    waited.start();
    setIdleHook([&] {
        runMs(10);
        clock += 10;
        const size_t ticks =
            size_t(std::count_if(drawn.calls().begin(), drawn.calls().end(),
                                 [](const DrawCall& c) { return c.text.starts_with("Time "); }));
        // OK is sent once only, although the hook keeps being called. The ten seconds are the
        // host's time: if the ticks do not come, the box still closes and the test fails on the
        // count below instead of hanging.
        if (about != 0 && !okHandled && (ticks >= 3 || waited.elapsed() > 10000)) {
            okHandled = true;
            SendMessage(about, WM_COMMAND, 1, 0L);
        }
    });
    command(app::kCmdAbout);
    // The hook refers to locals of this test, so it must not stay installed after them.
    setIdleHook(nullptr);
    EXPECT_TRUE(okHandled);
    EXPECT_EQ(thirdLine, "See the manual:\nman parvane");
    EXPECT_FALSE(IsWindow(about));
    EXPECT_GE(std::count_if(drawn.calls().begin(), drawn.calls().end(),
                            [](const DrawCall& c) { return c.text.starts_with("Time "); }),
              3);
    EXPECT_GT(rig.machine().now(), before);
    EXPECT_EQ(state().isPlaying, 1);
    EXPECT_NE(status(), driver::kVoiceIdle);
    command(app::kCmdStop);
}

TEST(AboutBox, ItsProcedureAnswersInitAndOkOnly) {
    // No window is needed for these calls. WM_INITDIALOG returns TRUE to let the dialog manager
    // set the focus; a command with id 2, the Cancel id, is left unhandled. OK itself is pressed
    // in the About test above.
    EXPECT_EQ(app::ABOUTDLGPROC(0, WM_INITDIALOG, 0, 0), TRUE);
    EXPECT_EQ(app::ABOUTDLGPROC(0, WM_COMMAND, 2, 0), FALSE);
    EXPECT_EQ(app::ABOUTDLGPROC(0, WM_PAINT, 0, 0), FALSE);
}

// The close box while a file plays: unsaved data gets Exit's question, whose Cancel keeps the
// window and the playback and whose No stops, closes and frees.
TEST_F(Transport, TheCloseBoxAsksAboutUnsavedDataAsExitDoes) {
    load(apptest::VocBuilder().voice(131, 0, ramp(100000)).terminator().bytes());
    state().isSaved = 0;
    command(app::kCmdPlay);
    runMs(10);
    rig.boxes().queue(IDCANCEL);
    SendMessage(main, WM_CLOSE, 0, 0L);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "File a.voc not saved. Save now?");
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(state().cancelled, 1);
    EXPECT_EQ(state().hasVoiceData, 1);
    EXPECT_EQ(state().isSaved, 0);
    EXPECT_NE(rig.context().ioState, IoState::Idle) << "the playback goes on";

    rig.boxes().queue(IDNO);
    SendMessage(main, WM_CLOSE, 0, 0L);
    // The boxes add up over the test, so two means that the second close asked its question again
    // and a remembered Cancel did not answer it.
    EXPECT_EQ(rig.boxes().boxes().size(), 2u);
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
    EXPECT_FALSE(rig.card()->state().speakerOn);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(state().hasVoiceData, 0) << "the data went with the window";
}

// The close box while a take is recorded: the take is finished as Stop finishes it and then asked
// about; Cancel keeps the window with it, No closes. A recording only armed holds nothing to ask
// about.
TEST_F(Transport, TheCloseBoxDuringARecordingFinishesTheTakeAndAsksAboutIt) {
    card::ToneSource tone(440.0, 90.0);
    startRecording(&tone);
    // 300 ms at the default 8000 Hz is about 2400 samples, well over the 1000 bytes that the kept
    // take must exceed.
    runMs(300);
    rig.boxes().queue(IDCANCEL);
    SendMessage(main, WM_CLOSE, 0, 0L);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "File Untitled.VOC not saved. Save now?");
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(state().inRecordMode, 0);
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
    ASSERT_EQ(state().hasVoiceData, 1);
    EXPECT_GT(state().imageLength, 1000u) << "the take is kept";
    EXPECT_FALSE(IsWindowVisible(state().startButton));
    EXPECT_TRUE(IsWindowEnabled(state().button(TransportButton::Play)));

    rig.boxes().queue(IDNO);
    SendMessage(main, WM_CLOSE, 0, 0L);
    EXPECT_EQ(rig.boxes().boxes().size(), 2u);
    EXPECT_FALSE(IsWindow(main));
}

// No answer is queued, and the list of boxes must stay empty. Nothing has been recorded between
// Record and the close, so the window goes at once.
TEST_F(Transport, TheCloseBoxWithARecordingOnlyArmedAsksNothing) {
    command(app::kCmdRecord);
    ASSERT_EQ(state().inRecordMode, 1);
    SendMessage(main, WM_CLOSE, 0, 0L);
    EXPECT_TRUE(rig.boxes().boxes().empty());
    EXPECT_FALSE(IsWindow(main));
}

TEST_F(Transport, TheCloseBoxWithSavedDataStopsAndAsksNothing) {
    load(apptest::VocBuilder().voice(131, 0, ramp(100000)).terminator().bytes());
    command(app::kCmdPlay);
    runMs(10);
    SendMessage(main, WM_CLOSE, 0, 0L);
    EXPECT_TRUE(rig.boxes().boxes().empty());
    EXPECT_EQ(rig.context().ioState, IoState::Idle);
    EXPECT_FALSE(rig.card()->state().speakerOn);
    EXPECT_FALSE(IsWindow(main));
}

// After the marker VoiceStatus says idle although the second block is still being output. A close
// that went by that word alone would free the data under a running transfer, so it has to stop the
// driver on the strength of ioState.
TEST_F(Transport, ClosingAfterAMarkerOfZeroStillStopsTheOutput) {
    load(apptest::VocBuilder()
             .voice(131, 0, ramp(100))
             .marker(0)
             .voice(131, 0, ramp(80000))
             .terminator()
             .bytes());
    command(app::kCmdPlay);
    ASSERT_TRUE(runUntil([&] { return status() == driver::kVoiceIdle; }));
    SendMessage(main, WM_CLOSE, 0, 0L);
    EXPECT_EQ(rig.context().ioState, IoState::Idle) << "nothing reads the released data afterwards";
    // Gives a transfer that was still running time to reach for the freed data, where the access
    // would be a protection fault.
    runMs(100);
}

// What the user sees in each state, step by step through a recording and its playback.
TEST_F(Transport, TheControlsAndMenusOfEveryState) {
    enum class StartButton { Hidden, Enabled, Disabled };
    // A snapshot of the controls as the user sees them, in the same form for the expected and the
    // actual values, so a row of the table can be compared field by field.
    struct Seen {
        std::array<bool, 4> buttons; // Play, Stop, Record, Pause enabled
        StartButton start;
        bool rateShown;
        std::array<bool, 4> menus; // File, Edit, Settings, About enabled
    };
    auto seen = [&] {
        Seen s{};
        for (size_t i = 0; i < 4; ++i) s.buttons[i] = IsWindowEnabled(state().transportButtons[i]);
        // Visibility is asked first: a hidden button can still be enabled, and that must count as
        // hidden.
        s.start = !IsWindowVisible(state().startButton)  ? StartButton::Hidden
                  : IsWindowEnabled(state().startButton) ? StartButton::Enabled
                                                         : StartButton::Disabled;
        s.rateShown = IsWindowVisible(state().rateScrollBar) && IsWindowVisible(state().rateText);
        for (UINT p = 0; p < 4; ++p)
            s.menus[p] = (GetMenuState(GetMenu(main), p, MF_BYPOSITION) & MF_GRAYED) == 0;
        return s;
    };
    const std::array<bool, 4> all = {true, true, true, true};
    const std::array<bool, 4> none = {false, false, false, false};
    card::ToneSource tone(440.0, 90.0);
    struct Step {
        const char* state;
        std::function<void()> enter;
        Seen expected;
    };
    // The steps are not independent. Each one starts from the state the one before left, so their
    // order matters and a new step changes the start of those after it. While playing or paused
    // the controls are the same as when idle with data.
    const Step steps[] = {
        {"idle, nothing held", [] {}, {all, StartButton::Hidden, false, all}},
        {"record armed",
         [&] { command(app::kCmdRecord); },
         {none, StartButton::Enabled, false, {false, false, true, true}}},
        {"recording",
         [&] {
             rig.card()->setSource(&tone);
             command(app::kCmdStart);
             runMs(300);
         },
         {{false, true, false, false}, StartButton::Disabled, false, {false, false, false, true}}},
        {"idle with the recording",
         [&] {
             command(app::kCmdStop);
             pumpMessages();
         },
         {all, StartButton::Hidden, true, all}},
        {"playing",
         [&] {
             command(app::kCmdPlay);
             runMs(50);
         },
         {all, StartButton::Hidden, true, all}},
        {"paused", [&] { command(app::kCmdPause); }, {all, StartButton::Hidden, true, all}},
        {"idle again", [&] { command(app::kCmdStop); }, {all, StartButton::Hidden, true, all}},
        // An empty take has no voice block: the window says the data cannot be edited, and
        // shows no rate beside that.
        {"armed again, then stopped by Hardware's Stop",
         [&] {
             // Marks the earlier take as saved, so that Record does not ask about it; no answer is
             // queued here. Stop then comes without a Start, which yields a recording without
             // samples.
             state().isSaved = 1;
             command(app::kCmdRecord);
             command(app::kCmdStop);
         },
         {all, StartButton::Hidden, false, all}},
    };
    // The checks are EXPECTs, so a wrong state does not keep the later steps from running.
    for (const Step& step : steps) {
        step.enter();
        const Seen s = seen();
        EXPECT_EQ(s.buttons, step.expected.buttons) << step.state;
        EXPECT_EQ(s.start, step.expected.start) << step.state;
        EXPECT_EQ(s.rateShown, step.expected.rateShown) << step.state;
        EXPECT_EQ(s.menus, step.expected.menus) << step.state;
    }
    EXPECT_STREQ(state().fileName.data(), "Untitled.VOC");
    EXPECT_EQ(state().isSaved, 0) << "an empty recording is unsaved data too";
}

// A machine whose card was never initialised: every start is refused.
class RefusingCard : public Transport {
protected:
    RefusingCard() : Transport("none") {}
};

// Play sets isPlaying even though the driver refused to start. The refusal shows only as a status
// that is not busy, which the next tick treats like the end of a file.
TEST_F(RefusingCard, APlaybackEndsAtTheFirstTick) {
    load(apptest::VocBuilder().voice(131, 0, ramp(1000)).terminator().bytes());
    command(app::kCmdPlay);
    EXPECT_EQ(state().isPlaying, 1);
    tick();
    EXPECT_EQ(state().isPlaying, 0);
}

TEST_F(RefusingCard, ARecordingEndsAsAnEmptyOneWithTheNotice) {
    // Drops any box shown while the window was opened, so the empty list at the end speaks for the
    // recording alone.
    rig.boxes().clear();
    startRecording();
    EXPECT_EQ(state().inRecordMode, 1);
    tick();
    EXPECT_EQ(state().inRecordMode, 0);
    EXPECT_EQ(state().hasVoiceData, 1);
    // The take consists of framing only, and its first block's type byte is 0 rather than that of
    // voice data. That is why the window paints the notice that the data cannot be edited.
    EXPECT_EQ(state().imageLength, voice::kFramingSize) << "no sample bytes";
    EXPECT_EQ(rig.machine().memory().read8(state().firstBlock), 0)
        << "the driver never wrote the block";
    EXPECT_STREQ(state().fileName.data(), "Untitled.VOC");
    // Cleared before the pending paint runs, so the two lines of the notice must come from the
    // paint after the recording ended.
    drawn.clear();
    pumpMessages();
    EXPECT_TRUE(paintedText("This file contains data other than"));
    EXPECT_TRUE(paintedText("simple voice data and cannot be edited."));
    EXPECT_TRUE(rig.boxes().boxes().empty());
}

} // namespace
