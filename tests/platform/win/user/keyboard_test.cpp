// The keyboard in a window without a dialog manager: Tab and Shift+Tab through the controls in
// creation order, Space on a push button, a focused scroll bar's keys as scroll codes, and the
// shortcuts of menu entries, which obey the menu's greying.
#include "user_test_support.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

using namespace usertest;

class Keyboard : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        main = makeWindow(640, 480);
        activate(main);
    }

    static void activate(HWND window) {
        hostFrame(window)->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(hostFrame(window)));
    }

    // The key as the user presses it: to whatever has the focus in the window, else the window.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        QWidget* frame = hostFrame(main);
        QWidget* target = frame->focusWidget() ? frame->focusWidget() : frame;
        QTest::keyClick(target, Qt::Key(key), modifiers);
        pumpMessages();
    }

    HWND main = 0;
};

TEST_F(Keyboard, TabAndShiftTabGoThroughTheEnabledShownControlsInCreationOrder) {
    // Made without WS_TABSTOP, as a main window's controls are: a dialog's rules do not apply.
    const HWND first = makeChild(main, "BUTTON", "First", BS_PUSHBUTTON, 1, 10, 10);
    const HWND label = makeChild(main, "STATIC", "Label", SS_LEFT, 2, 10, 40);
    const HWND hidden = makeChild(main, "BUTTON", "Hidden", BS_PUSHBUTTON, 3, 10, 70);
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 4, 10, 100, 200, 16);
    const HWND greyed = makeChild(main, "BUTTON", "Greyed", BS_PUSHBUTTON, 5, 10, 130);
    const HWND last = makeChild(main, "BUTTON", "Last", BS_PUSHBUTTON, 6, 10, 160);
    ShowWindow(hidden, SW_HIDE);
    EnableWindow(greyed, FALSE);
    (void)label;

    // The window itself has the focus to begin with, so that the first Tab goes to the first
    // control; then round and back again.
    EXPECT_EQ(GetFocus(), main);
    std::vector<HWND> forwards;
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Tab);
        forwards.push_back(GetFocus());
    }
    EXPECT_EQ(forwards, (std::vector<HWND>{first, bar, last, first}));
    std::vector<HWND> backwards;
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab, Qt::ShiftModifier);
        backwards.push_back(GetFocus());
    }
    EXPECT_EQ(backwards, (std::vector<HWND>{last, bar, first}));

    // Shown and enabled again, both are stops at their places in the order.
    ShowWindow(hidden, SW_SHOW);
    EnableWindow(greyed, TRUE);
    std::vector<HWND> all;
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Tab);
        all.push_back(GetFocus());
    }
    EXPECT_EQ(all, (std::vector<HWND>{hidden, bar, greyed, last}));
}

TEST_F(Keyboard, SpacePressesTheFocusedButtonAndTheFocusIsMarked) {
    const HWND play = makeChild(main, "BUTTON", "Play", BS_PUSHBUTTON, 1, 10, 10);
    makeChild(main, "BUTTON", "Stop", BS_PUSHBUTTON, 2, 10, 40);
    press(Qt::Key_Tab);
    ASSERT_EQ(GetFocus(), play);
    messageLog().clear();
    press(Qt::Key_Space);
    EXPECT_EQ(commands(main), (std::vector<Command>{{1, BN_CLICKED, play}}));
    EXPECT_TRUE(hostFrame(main)->testAttribute(Qt::WA_KeyboardFocusChange));
    // Return is not a button's key outside a dialog.
    messageLog().clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(commands(main).empty());
}

TEST_F(Keyboard, AFocusedScrollBarSendsThePlatformsCodesForItsKeys) {
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 5, 0, 100, 300, 16);
    SetScrollRange(bar, SB_CTL, 0, 211, FALSE);
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    press(Qt::Key_Tab);
    ASSERT_EQ(GetFocus(), bar);
    struct Case {
        const char* name;
        int key;
        WPARAM code;
    };
    const Case cases[] = {
        {"Left", Qt::Key_Left, SB_LINEUP},      {"Up", Qt::Key_Up, SB_LINEUP},
        {"Right", Qt::Key_Right, SB_LINEDOWN},  {"Down", Qt::Key_Down, SB_LINEDOWN},
        {"Page Up", Qt::Key_PageUp, SB_PAGEUP}, {"Page Down", Qt::Key_PageDown, SB_PAGEDOWN},
        {"Home", Qt::Key_Home, SB_TOP},         {"End", Qt::Key_End, SB_BOTTOM},
    };
    for (const Case& c : cases) {
        messageLog().clear();
        press(c.key);
        std::vector<std::pair<WPARAM, LPARAM>> sent;
        for (const Logged& m : messagesOf(WM_HSCROLL)) sent.emplace_back(m.wParam, m.lParam);
        // The code on the press, SB_ENDSCROLL when the key is let go; the bar's handle in the
        // high word, no position with these codes.
        const LPARAM fromBar = LPARAM(MAKELONG(0, bar));
        EXPECT_EQ(sent, (std::vector<std::pair<WPARAM, LPARAM>>{{c.code, fromBar},
                                                                {SB_ENDSCROLL, fromBar}}))
            << c.name;
        // Only the program moves the thumb.
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100) << c.name;
    }
    // A key with Ctrl is the window's (a shortcut), not the bar's.
    messageLog().clear();
    press(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(messagesOf(WM_HSCROLL).empty());
}

class Shortcuts : public Keyboard {
protected:
    void SetUp() override {
        UserTest::SetUp();
        MenuResource m;
        using namespace win::menu;
        m.items = {
            popup("&File", {withShortcut(item("&Open", 12), "Ctrl+O"), item("&Save", 13),
                            withShortcut(item("Save &As", 14), "Ctrl+Shift+S")}),
            popup("&Edit", {withShortcut(item("&Undo", 21), "Ctrl+Z")}),
        };
        registerMenu("KEYS", m);
        main = makeWindow(640, 480, CS_HREDRAW | CS_VREDRAW, "keys");
        activate(main);
        messageLog().clear();
    }
    std::vector<WORD> commandsAfter(int key, Qt::KeyboardModifiers modifiers) {
        messageLog().clear();
        press(key, modifiers);
        std::vector<WORD> ids;
        for (const Command& c : commands(main)) ids.push_back(c.id);
        return ids;
    }
};

TEST_F(Shortcuts, AreShownBesideTheUnchangedTextsAndSendTheEntrysCommand) {
    auto* bar = hostFrame(main)->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> file = bar->actions()[0]->menu()->actions();
    EXPECT_EQ(file[0]->text().toStdString(), "&Open");
    EXPECT_EQ(file[0]->shortcut().toString(QKeySequence::PortableText).toStdString(), "Ctrl+O");
    EXPECT_EQ(file[2]->text().toStdString(), "Save &As");
    EXPECT_TRUE(file[1]->shortcut().isEmpty());

    EXPECT_EQ(commandsAfter(Qt::Key_O, Qt::ControlModifier), (std::vector<WORD>{12}));
    EXPECT_EQ(commandsAfter(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier),
              (std::vector<WORD>{14}));
    EXPECT_TRUE(commandsAfter(Qt::Key_S, Qt::ControlModifier).empty()); // Save has none
    // From a focused control too.
    makeChild(main, "BUTTON", "Play", BS_PUSHBUTTON, 1, 10, 10);
    press(Qt::Key_Tab);
    EXPECT_EQ(commandsAfter(Qt::Key_O, Qt::ControlModifier), (std::vector<WORD>{12}));
}

TEST_F(Shortcuts, FollowTheGreyingOfTheEntryAndOfItsPopUp) {
    const HMENU menu = GetMenu(main);
    // The pop-up greyed by position, as record mode greys File: none of its keys work, even
    // before the bar is redrawn.
    EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED);
    EXPECT_TRUE(commandsAfter(Qt::Key_O, Qt::ControlModifier).empty());
    DrawMenuBar(main);
    EXPECT_TRUE(commandsAfter(Qt::Key_O, Qt::ControlModifier).empty());
    EXPECT_EQ(commandsAfter(Qt::Key_Z, Qt::ControlModifier), (std::vector<WORD>{21}));
    EnableMenuItem(menu, 0, MF_BYPOSITION | MF_ENABLED);
    DrawMenuBar(main);
    EXPECT_EQ(commandsAfter(Qt::Key_O, Qt::ControlModifier), (std::vector<WORD>{12}));
    // The entry itself greyed or disabled.
    EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_TRUE(commandsAfter(Qt::Key_O, Qt::ControlModifier).empty());
    EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_DISABLED);
    EXPECT_TRUE(commandsAfter(Qt::Key_O, Qt::ControlModifier).empty());
    EnableMenuItem(menu, 12, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_EQ(commandsAfter(Qt::Key_O, Qt::ControlModifier), (std::vector<WORD>{12}));
}

} // namespace
