// The built-in controls through their messages and the user's actions on their Qt widgets.
#include "platform/win/user/host_widgets.h"
#include "user_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

namespace {

using namespace usertest;

// Where a click hits a radio button or check box: on its indicator, left of the text.
QPoint onIndicator(QWidget* button) {
    // The point is six pixels in from the left edge and halfway down, so it follows the widget's
    // real height and doesn't depend on how long the text is.
    return QPoint(6, button->height() / 2);
}

// Gives each test its own parent window and an empty message log. A test can therefore compare the
// complete list of notifications its controls sent, not just search for one.
class Controls : public UserTest {
protected:
    // The base setup has to run first. The log is cleared last, because messages logged while the
    // window was being made would otherwise count as part of the test's own result.
    void SetUp() override {
        UserTest::SetUp();
        main = makeWindow(640, 480);
        messageLog().clear();
    }
    // Parent of the controls and receiver of their notifications, which is why the tests ask for
    // commands(main). It stays 0 until SetUp has run.
    HWND main = 0;
};

// With BS_RADIOBUTTON a click only sends BN_CLICKED and the check mark is left to the program.
// Qt's own button would check itself on the click, so both the message answer and the widget are
// tested for staying unchecked.
TEST_F(Controls, ARadioButtonDoesNotCheckItself) {
    const HWND voc = makeChild(main, "BUTTON", ".VOC", BS_RADIOBUTTON, 20, 10, 10);
    const HWND snd = makeChild(main, "BUTTON", ".SND", BS_RADIOBUTTON, 21, 10, 40);
    auto* widget = static_cast<QRadioButton*>(hostWidget(voc));
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, onIndicator(widget));
    // A Command holds the control's id, the notification code and the control's handle, here 20,
    // BN_CLICKED and voc.
    EXPECT_EQ(commands(main), (std::vector<Command>{{20, BN_CLICKED, voc}}));
    EXPECT_EQ(SendMessage(voc, BM_GETCHECK, 0, 0), 0);
    EXPECT_FALSE(widget->isChecked());

    // The arguments are the first id, the last id and the one to check: 20 is checked and the rest
    // of the range 20 to 21 is cleared.
    CheckRadioButton(main, 20, 21, 20);
    EXPECT_EQ(SendMessage(voc, BM_GETCHECK, 0, 0), 1);
    EXPECT_TRUE(widget->isChecked());
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, onIndicator(widget)); // stays checked
    EXPECT_TRUE(widget->isChecked());
    CheckRadioButton(main, 20, 21, 21);
    EXPECT_EQ(IsDlgButtonChecked(main, 20), 0u);
    EXPECT_EQ(IsDlgButtonChecked(main, 21), 1u);
    EXPECT_TRUE(static_cast<QRadioButton*>(hostWidget(snd))->isChecked());
    // The log was not cleared in between, so the two are the two mouse clicks. Neither
    // CheckRadioButton call added a notification.
    EXPECT_EQ(commands(main).size(), 2u); // program checks say nothing
}

// WS_GROUP starts a group that runs until the next control with that style. The first two buttons
// therefore form one group and the third stands alone, although all three share a parent.
TEST_F(Controls, AutomaticRadioButtonsCheckWithinTheirGroup) {
    const HWND a = makeChild(main, "BUTTON", "a", BS_AUTORADIOBUTTON | WS_GROUP, 1, 10, 10);
    const HWND b = makeChild(main, "BUTTON", "b", BS_AUTORADIOBUTTON, 2, 10, 40);
    const HWND other = makeChild(main, "BUTTON", "c", BS_AUTORADIOBUTTON | WS_GROUP, 3, 10, 70);
    SendMessage(a, BM_SETCHECK, 1, 0);
    SendMessage(other, BM_SETCHECK, 1, 0);
    QTest::mouseClick(hostWidget(b), Qt::LeftButton, Qt::NoModifier, onIndicator(hostWidget(b)));
    // The click on the second button cleared the first without any message from the program. The
    // third keeps its check because it lies beyond the next WS_GROUP.
    EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 1);
    EXPECT_EQ(SendMessage(other, BM_GETCHECK, 0, 0), 1); // another group
    EXPECT_EQ(commands(main), (std::vector<Command>{{2, BN_CLICKED, b}}));
}

// One row of the table: the slider action to trigger on the Qt widget and the scroll code the
// parent must then find in wParam.
struct ScrollCase {
    const char* name;
    QAbstractSlider::SliderAction action;
    WPARAM code;
};

class ScrollActions : public Controls, public ::testing::WithParamInterface<ScrollCase> {};

// The bar only reports what the user asked for, and its position changes when the program calls
// SetScrollPos. The test first runs with a parent that ignores the message, then with one that
// follows it.
TEST_P(ScrollActions, TheBarStaysPutUntilTheProgramMovesIt) {
    const ScrollCase& c = GetParam();
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 5, 0, 300, 640, 16);
    // Position 100 in a range of 0 to 211 leaves room on both sides, so any of the actions would
    // visibly move a bar that followed Qt's own handling.
    SetScrollRange(bar, SB_CTL, 0, 211, FALSE);
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    auto* widget = static_cast<QScrollBar*>(hostWidget(bar));
    widget->triggerAction(c.action);
    const auto scrolls = messagesOf(WM_HSCROLL);
    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(scrolls[0].wParam, c.code);
    // The control's handle travels in the high word of lParam, so the comparison relies on handles
    // that fit in 16 bits.
    EXPECT_EQ(HIWORD(DWORD(scrolls[0].lParam)), bar);
    EXPECT_EQ(widget->value(), 100);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);

    // A program that follows the bar moves it.
    windowBehaviour() = [bar](HWND, UINT m, WPARAM w, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_HSCROLL && w == SB_LINEDOWN)
            SetScrollPos(bar, SB_CTL, GetScrollPos(bar, SB_CTL) + 1, TRUE);
        return 0;
    };
    // This is a line down whatever the row's own action was. The result is 101 and not 102: Qt's
    // own step must not be added to the one the program makes in its handler.
    widget->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(widget->value(), 101);
}

// The name field becomes the suffix of the test's name, so a new row needs a unique name made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Codes, ScrollActions,
    ::testing::Values(ScrollCase{"LineUp", QAbstractSlider::SliderSingleStepSub, SB_LINEUP},
                      ScrollCase{"LineDown", QAbstractSlider::SliderSingleStepAdd, SB_LINEDOWN},
                      ScrollCase{"PageUp", QAbstractSlider::SliderPageStepSub, SB_PAGEUP},
                      ScrollCase{"PageDown", QAbstractSlider::SliderPageStepAdd, SB_PAGEDOWN},
                      ScrollCase{"Top", QAbstractSlider::SliderToMinimum, SB_TOP},
                      ScrollCase{"Bottom", QAbstractSlider::SliderToMaximum, SB_BOTTOM}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A real mouse click also has a release, which adds SB_ENDSCROLL after the line code. The
// triggered actions in the test above send a single message.
TEST_F(Controls, AClickOnAnArrowIsOneLineAndTheEnd) {
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 5, 0, 300, 640, 16);
    SetScrollRange(bar, SB_CTL, 0, 211, FALSE);
    SetScrollPos(bar, SB_CTL, 100, TRUE);
    QWidget* widget = hostWidget(bar);
    // Four pixels in from the right edge lands on the arrow that scrolls down.
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(widget->width() - 4, widget->height() / 2));
    std::vector<WPARAM> codes;
    for (const Logged& m : messagesOf(WM_HSCROLL)) codes.push_back(m.wParam);
    EXPECT_EQ(codes, (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(static_cast<QScrollBar*>(widget)->value(), 100);
}

TEST_F(Controls, ADraggedThumbReportsItsPositionAndGoesBack) {
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 5, 0, 300, 640, 16);
    SetScrollRange(bar, SB_CTL, 0, 211, FALSE);
    SetScrollPos(bar, SB_CTL, 40, TRUE);
    auto* widget = static_cast<QScrollBar*>(hostWidget(bar));
    // Setting the slider down, moving it and letting it go produces the signals of a drag without
    // needing to know where the thumb is drawn.
    widget->setSliderDown(true);
    widget->setSliderPosition(131);
    widget->setSliderDown(false);
    std::vector<std::pair<WPARAM, WORD>> seen;
    // The low word of lParam carries the thumb position. It is 131 while tracking and on release,
    // but 0 with SB_ENDSCROLL.
    for (const Logged& m : messagesOf(WM_HSCROLL))
        seen.emplace_back(m.wParam, LOWORD(DWORD(m.lParam)));
    EXPECT_EQ(seen, (std::vector<std::pair<WPARAM, WORD>>{
                        {SB_THUMBTRACK, 131}, {SB_THUMBPOSITION, 131}, {SB_ENDSCROLL, 0}}));
    // The parent did not act on the messages, so the thumb returns from 131 to the last position
    // the program set.
    EXPECT_EQ(widget->value(), 40);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 40);
}

TEST_F(Controls, ScrollPositionIsKeptInsideTheRange) {
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 5);
    // SetScrollPos returns the position before the call, not the new one. The 50 is cut to 0
    // because the range is still empty.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 50, TRUE), 0); // default range 0..0
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    SetScrollRange(bar, SB_CTL, 0, 211, FALSE);
    // The returned 0 is again the old position, while the 500 asked for is stored as 211, the top
    // of the range.
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, 500, TRUE), 0);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 211);
    // Narrowing the range also pulls the position in, from 211 down to 100.
    SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
    // Starting both at -1 shows that the call really wrote them, since 0 is a valid answer for the
    // lower end.
    int lo = -1, hi = -1;
    GetScrollRange(bar, SB_CTL, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
    EXPECT_EQ(GetScrollPos(main, SB_CTL), 0); // not a scroll bar
}

TEST_F(Controls, AComboBoxTellsOfTheUsersChoiceOnly) {
    const HWND combo =
        makeChild(main, "COMBOBOX", nullptr, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_TABSTOP, 3, 10,
                  10, 200, 100);
    for (const char* entry : {"8 bits unpacked", "4 bits packed", "2.5 bits packed"})
        SendMessage(combo, CB_ADDSTRING, 0, entry);
    EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 3);
    // Adding entries must not select one. A QComboBox by itself makes the first entry current when
    // it is added to an empty box.
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(combo, CB_SETCURSEL, 11, 0), CB_ERR); // out of range clears the choice
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    EXPECT_TRUE(commands(main).empty());

    auto* widget = static_cast<QComboBox*>(hostWidget(combo));
    EXPECT_EQ(widget->currentText().toStdString(), "8 bits unpacked");
    EXPECT_LT(widget->height(), 100); // the list's height is not the control's
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(commands(main), (std::vector<Command>{{3, CBN_SELCHANGE, combo}}));
    EXPECT_EQ(SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    char text[32];
    // CB_GETLBTEXT returns the length without the terminating zero, 13 for this entry, so the
    // buffer needs at least 14 bytes.
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 1, text), 13);
    EXPECT_STREQ(text, "4 bits packed");
    EXPECT_EQ(SendMessage(combo, CB_GETLBTEXT, 7, text), CB_ERR);
}

TEST_F(Controls, AnEditLimitsTypingAndTellsOfChanges) {
    const HWND edit = makeChild(main, "EDIT", "EDIT", WS_BORDER | WS_TABSTOP, 2);
    EXPECT_TRUE(commands(main).empty()); // creation text is not a change
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    // Unlike a selection set in a combo box, text set by the program after creation does send
    // EN_CHANGE. The log is cleared below so that only the typed keys are counted.
    SetWindowText(edit, "");
    EXPECT_EQ(commands(main), (std::vector<Command>{{2, EN_CHANGE, edit}}));
    messageLog().clear();
    auto* widget = static_cast<QLineEdit*>(hostWidget(edit));
    // Seven keys meet a limit of five: 11025 is accepted, and the last two zeros are refused
    // without a notification.
    QTest::keyClicks(widget, "1102500");
    EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 5);
    char text[16];
    GetWindowText(edit, text, sizeof text);
    EXPECT_STREQ(text, "11025");
    EXPECT_EQ(commands(main).size(), 5u); // one EN_CHANGE per accepted key
    for (const Command& c : commands(main)) EXPECT_EQ(c, (Command{2, EN_CHANGE, edit}));
}

// The limit bounds the user's typing only: a longer text from the program is shown and kept whole
// (a rate of 166666 Hz in a field limited to 5), and the user can shorten it but not lengthen it.
TEST_F(Controls, TheProgramsTextPassesTheLimitWhole) {
    const HWND edit = makeChild(main, "EDIT", "EDIT", WS_BORDER | WS_TABSTOP, 2);
    auto* widget = static_cast<QLineEdit*>(hostWidget(edit));
    // Compares the text the program reads with the text the widget shows, so the two cannot drift
    // apart unnoticed.
    auto agree = [&](const char* expected) {
        char text[16];
        GetWindowText(edit, text, sizeof text);
        EXPECT_STREQ(text, expected);
        EXPECT_EQ(widget->text().toStdString(), expected);
    };
    SendMessage(edit, EM_LIMITTEXT, 5, 0);
    SetWindowText(edit, "166666");
    agree("166666");
    widget->setFocus();
    // Puts the cursor at the end with nothing selected. Otherwise the next key could replace the
    // text and would not test whether it can grow.
    widget->end(false);
    QTest::keyClick(widget, Qt::Key_7);
    agree("166666");
    QTest::keyClick(widget, Qt::Key_Backspace);
    agree("16666");
    // Backspace brought the text from six characters to five, which is exactly the limit, so
    // another key is still refused.
    QTest::keyClick(widget, Qt::Key_9);
    agree("16666");
    // Typing over a selection shortens the text first, so there is room again: the 1 replaces all
    // five characters and the 2 follows it.
    widget->selectAll();
    QTest::keyClicks(widget, "12");
    agree("12");

    SetWindowText(edit, "1234567");
    SendMessage(edit, EM_LIMITTEXT, 3, 0); // a new limit leaves the text as it is
    agree("1234567");
    // The program's text in the field being typed in is selected: the next key replaces it.
    QTest::keyClick(widget, Qt::Key_5);
    agree("5");
}

TEST_F(Controls, AListBoxKeepsItsLinesAndTellsOfTheUsersChoice) {
    const HWND list = makeChild(main, "LISTBOX", nullptr, LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 18,
                                10, 10, 200, 150);
    const HWND sorted = makeChild(main, "LISTBOX", nullptr, LBS_SORT, 19, 220, 10, 200, 150);
    for (const char* line : {"b.voc", "[sub]", "A.voc"}) {
        SendMessage(list, LB_ADDSTRING, 0, line);
        SendMessage(sorted, LB_ADDSTRING, 0, line);
    }
    // Reads the lines back through messages only. LB_GETTEXTLEN leaves out the terminating zero,
    // hence the extra byte, and c_str() drops it again from the result.
    auto lines = [](HWND h) {
        std::vector<std::string> out;
        const int n = int(SendMessage(h, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            std::string line(size_t(SendMessage(h, LB_GETTEXTLEN, WPARAM(i), 0)) + 1, '\0');
            SendMessage(h, LB_GETTEXT, WPARAM(i), static_cast<void*>(line.data()));
            out.push_back(line.c_str());
        }
        return out;
    };
    EXPECT_EQ(lines(list), (std::vector<std::string>{"b.voc", "[sub]", "A.voc"}));
    // The order ignores case and puts the bracket after the letters, as comparing in upper case
    // does. Plain byte order would give A.voc, [sub], b.voc, and lower case would put [sub] first.
    EXPECT_EQ(lines(sorted), (std::vector<std::string>{"A.voc", "b.voc", "[sub]"}));
    // A start of -1 searches from the first line. The match is on the beginning of the line and
    // ignores case, so "a." finds A.voc at index 2.
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, WPARAM(-1), "a."), 2);
    EXPECT_EQ(SendMessage(list, LB_FINDSTRING, WPARAM(-1), "zzz"), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, 3, 0), LB_ERR);
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 1, 0), 1);
    // The answer is the number of lines left, not the index that was deleted.
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 0, 0), 2);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0); // the selected line moved up
    EXPECT_TRUE(commands(main).empty());

    auto* widget = static_cast<QListWidget*>(hostWidget(list));
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    const QRect row = widget->visualItemRect(widget->item(0));
    doubleClick(widget->viewport(), row.center());
    // The Down key gives the first LBN_SELCHANGE. The double click on the other line gives the
    // second, since its first press moves the selection, and then LBN_DBLCLK.
    EXPECT_EQ(commands(main),
              (std::vector<Command>{
                  {18, LBN_SELCHANGE, list}, {18, LBN_SELCHANGE, list}, {18, LBN_DBLCLK, list}}));

    messageLog().clear();
    // Without LBS_NOTIFY the user's choice still takes effect, as LB_GETCURSEL shows below, but
    // the parent hears nothing of it.
    auto* quiet = static_cast<QListWidget*>(hostWidget(sorted)); // no LBS_NOTIFY
    doubleClick(quiet->viewport(), quiet->visualItemRect(quiet->item(1)).center());
    EXPECT_TRUE(commands(main).empty());
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), 1);
    SendMessage(sorted, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(sorted, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(quiet->count(), 0);
}

// Tabbing into the file list and pressing Down chooses its first line, not the second.
TEST_F(Controls, TheFirstArrowInAListWithoutASelectionChoosesTheFirstLine) {
    const HWND list = makeChild(main, "LISTBOX", nullptr, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, 18,
                                10, 10, 120, 100);
    for (const char* line : {"a.voc", "b.voc", "[..]"}) SendMessage(list, LB_ADDSTRING, 0, line);
    auto* widget = static_cast<QListWidget*>(hostWidget(list));
    widget->show();
    // On gaining focus a Qt item view makes its first line current without selecting it. A plain
    // Down would then move on to the second line, which is the case tested here.
    widget->setFocus(Qt::TabFocusReason);
    pumpMessages();
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
    QTest::keyClick(widget, Qt::Key_Down);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(commands(main),
              (std::vector<Command>{{18, LBN_SELCHANGE, list}, {18, LBN_SELCHANGE, list}}));
}

// A line too long for the box is neither cut short with dots nor out of reach: the box scrolls
// sideways to its end.
TEST_F(Controls, AListBoxLineLongerThanTheBoxCanBeScrolledTo) {
    const HWND list = makeChild(main, "LISTBOX", nullptr, LBS_NOTIFY | WS_BORDER | WS_VSCROLL, 18,
                                10, 10, 60, 100);
    SendMessage(list, LB_ADDSTRING, 0, "a-rather-long-recording-name.voc");
    auto* widget = static_cast<QListWidget*>(hostWidget(list));
    widget->show();
    // Item views lay out their lines late, so pending events have to run before the scroll range
    // can be read. The same holds after the list is emptied.
    pumpMessages();
    EXPECT_GT(widget->horizontalScrollBar()->maximum(), 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    pumpMessages();
    EXPECT_EQ(widget->horizontalScrollBar()->maximum(), 0);
}

// A static breaks its lines at spaces only: a path stays on its one line, shortened in the
// middle so that its last folder shows, where Qt would have broken it at a hyphen or a slash.
TEST_F(Controls, StaticsBreakAtSpacesOnly) {
    // The widths below are measured with the window's own font, so the expected breaks do not
    // depend on which font is installed.
    const QFontMetrics m = hostWidget(main)->fontMetrics();
    const QString path = QStringLiteral("/tmp/a-rather-long-folder-name/with-a-sub-folder");
    using Lines = std::vector<QString>;
    // The width is that of the text less its last two letters, so the whole does not fit and the
    // break falls at the space.
    EXPECT_EQ(detail::staticLines(QStringLiteral("Packing Format"), m,
                                  m.horizontalAdvance(QStringLiteral("Packing Form")), true),
              (Lines{QStringLiteral("Packing"), QStringLiteral("Format")}));
    // A line feed breaks the line even where the width of 1000 would have room for everything.
    EXPECT_EQ(detail::staticLines(QStringLiteral("See the manual:\nman parvane"), m, 1000, true),
              (Lines{QStringLiteral("See the manual:"), QStringLiteral("man parvane")}));
    const int narrow = m.horizontalAdvance(path) / 2;
    const Lines shortened = detail::staticLines(path, m, narrow, true);
    ASSERT_EQ(shortened.size(), 1u);
    EXPECT_LE(m.horizontalAdvance(shortened[0]), narrow);
    EXPECT_TRUE(shortened[0].startsWith(QStringLiteral("/tmp")));
    EXPECT_TRUE(shortened[0].endsWith(QStringLiteral("folder")));
    // The space after "in" is the only place to break, so the path moves whole to a second line
    // and is shortened there.
    EXPECT_EQ(detail::staticLines(QStringLiteral("in ") + path, m, narrow, true).size(), 2u);
    EXPECT_EQ(detail::staticLines(path, m, narrow, false), (Lines{path})); // cut at the edge

    const HWND label = makeChild(main, "STATIC", "Packing Format", SS_RIGHT, 102, 0, 0,
                                 m.horizontalAdvance(QStringLiteral("Packing Form")), 60);
    // The label must ask for the height of two text lines at this width, so its layout agrees with
    // staticLines.
    EXPECT_EQ(hostWidget(label)->heightForWidth(hostWidget(label)->width()), 2 * m.height());
}

TEST_F(Controls, StaticsAlignAndDropMnemonicMarks) {
    struct Case {
        DWORD style;
        const char* text;
        Qt::Alignment horizontal;
        const char* shown;
    } cases[] = {
        {SS_LEFT, "Files in", Qt::AlignLeft, "Files in"},
        {SS_RIGHT, "Sampling Rate", Qt::AlignRight, "Sampling Rate"},
        {SS_CENTER, "&Drive && path", Qt::AlignHCenter, "Drive & path"},
        {SS_LEFT | SS_NOPREFIX, "a&b", Qt::AlignLeft, "a&b"},
    };
    for (const Case& c : cases) {
        const HWND h = makeChild(main, "STATIC", c.text, c.style, 101);
        auto* label = static_cast<QLabel*>(hostWidget(h));
        // The mask drops the vertical bits, which would otherwise make the comparison fail.
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.horizontal) << c.text;
        EXPECT_EQ(label->text().toStdString(), c.shown) << c.text;
    }
    const HWND group = makeChild(main, "BUTTON", "File Type", BS_GROUPBOX, 19);
    // A group box is a sibling of the controls it frames, not their parent, so it has to let the
    // mouse through or it could take their clicks.
    EXPECT_TRUE(hostWidget(group)->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(static_cast<QGroupBox*>(hostWidget(group))->title().toStdString(), "File Type");
}

} // namespace
