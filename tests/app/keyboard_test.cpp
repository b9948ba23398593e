// The main window from the keyboard alone: Tab to Play and Space plays, the rate scroll bar's keys
// go through the program's scroll handler, and the File shortcuts obey record mode's greying.
#include "voice_image.h"
#include "window_rig.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using namespace win;
using app::TransportButton;
using apptest::Bytes;
using apptest::MainWindowRig;

app::AppState& state() {
    return app::appState;
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        main = rig.open(640, 480);
        hostFrame(main)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(hostFrame(main)));
    }
    void TearDown() override { SendMessage(main, WM_COMMAND, app::kCmdStop, 0L); }

    void load(uint8_t timeConstant) {
        ASSERT_TRUE(apptest::loadImage(
            apptest::VocBuilder().voice(timeConstant, 0, Bytes(4000, 0x80)).terminator().bytes(),
            true, "keys.voc"));
        ShowWindow(state().rateScrollBar, SW_SHOWNORMAL); // as Open shows it
        InvalidateRect(main, nullptr, TRUE);
        pumpMessages();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* frame = hostFrame(main);
        QTest::keyClick(frame->focusWidget() ? frame->focusWidget() : frame, Qt::Key(key),
                        modifiers);
        pumpMessages();
    }
    uint8_t timeConstant() const {
        return machine().memory().read8(pc::hugeAdvance(state().firstBlock, 4));
    }

    MainWindowRig rig;
    HWND main = 0;
};

TEST_F(Keyboard, TabReachesPlayFirstAndSpacePlays) {
    load(131);
    press(Qt::Key_Tab);
    EXPECT_EQ(GetFocus(), state().button(TransportButton::Play));
    press(Qt::Key_Space);
    EXPECT_TRUE(state().isPlaying);
    // On through Stop, Record, Pause and the shown scroll bar (the rate text takes no focus, the
    // Start button is hidden), and round to Play again.
    std::vector<HWND> order;
    for (int i = 0; i < 5; ++i) {
        press(Qt::Key_Tab);
        order.push_back(GetFocus());
    }
    EXPECT_EQ(order,
              (std::vector<HWND>{state().button(TransportButton::Stop),
                                 state().button(TransportButton::Record),
                                 state().button(TransportButton::Pause), state().rateScrollBar,
                                 state().button(TransportButton::Play)}));
    press(Qt::Key_Tab);
    press(Qt::Key_Space); // Stop
    EXPECT_FALSE(state().isPlaying);
}

TEST_F(Keyboard, RecordStartAndStopFromTheKeyboard) {
    for (int i = 0; i < 3; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(GetFocus(), state().button(TransportButton::Record));
    press(Qt::Key_Space);
    ASSERT_TRUE(state().inRecordMode);
    // Record disables itself; the focus goes on to the next control that can take it, Start.
    EXPECT_EQ(GetFocus(), state().startButton);
    press(Qt::Key_Space);
    EXPECT_FALSE(IsWindowEnabled(state().startButton));
    // Start disables itself and enables Stop, which the focus goes on to, round the order.
    EXPECT_EQ(GetFocus(), state().button(TransportButton::Stop));
    press(Qt::Key_Space);
    EXPECT_FALSE(state().inRecordMode);
    EXPECT_TRUE(state().hasVoiceData);
}

TEST_F(Keyboard, TheRateScrollBarsKeysStepTheTimeConstantAsItsScrollCodesDo) {
    struct Case {
        const char* name;
        uint8_t from;
        int key;
        uint8_t to;
    };
    // Page Up and Page Down step 16, not 15; Home and End go to the ends of 0 ... 211.
    const Case cases[] = {
        {"Left", 131, Qt::Key_Left, 130},
        {"Up", 131, Qt::Key_Up, 130},
        {"Right", 131, Qt::Key_Right, 132},
        {"Down", 131, Qt::Key_Down, 132},
        {"Left at 0", 0, Qt::Key_Left, 0},
        {"Page Up from 10", 10, Qt::Key_PageUp, 0},
        {"Page Up", 131, Qt::Key_PageUp, 115},
        {"Page Down from 190", 190, Qt::Key_PageDown, 206},
        {"Page Down", 200, Qt::Key_PageDown, 211},
        {"Home", 131, Qt::Key_Home, 0},
        {"End", 131, Qt::Key_End, 211},
    };
    load(131);
    SetFocus(state().rateScrollBar);
    for (const Case& c : cases) {
        machine().memory().write8(pc::hugeAdvance(state().firstBlock, 4), c.from);
        state().isSaved = 1;
        press(c.key);
        EXPECT_EQ(timeConstant(), c.to) << c.name;
        EXPECT_EQ(GetScrollPos(state().rateScrollBar, SB_CTL), c.to) << c.name;
        EXPECT_EQ(state().sampleRate, int32_t(1000000 / (256 - c.to))) << c.name;
        EXPECT_FALSE(state().isSaved) << c.name;
    }
}

TEST_F(Keyboard, ControlOOpensExceptInRecordMode) {
    int opened = 0;
    setDialogHook("OPENFILE", [&](HWND dialog) {
        ++opened;
        SendMessage(dialog, WM_COMMAND, IDCANCEL, 0L);
    });
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 1);

    SendMessage(main, WM_COMMAND, app::kCmdRecord, 0L);
    ASSERT_TRUE(state().inRecordMode);
    press(Qt::Key_O, Qt::ControlModifier);
    press(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(state().inRecordMode); // Save As would have sent Stop

    // Stop finishes the empty recording and gives the File menu back (the take is kept as saved,
    // so that no question comes before the dialog).
    SendMessage(main, WM_COMMAND, app::kCmdStop, 0L);
    state().isSaved = 1;
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(opened, 2);
}

} // namespace
