// A demo window holding every control, painted text and lines, and a demo dialog, written as
// pictures to the build folder so that a person can look at them.
#include "user_test_support.h"

#include <QImage>
#include <QPixmap>
#include <QTest>
#include <cmath>

#ifndef PARVANE_SCREENSHOT_DIR
// Used when the build names no folder: the pictures then go to the working directory of the test
// process.
#define PARVANE_SCREENSHOT_DIR "."
#endif

namespace {

using namespace usertest;

// Each character of a row is looked up as a key in the palette, so a new letter in the drawing
// needs a palette entry too. The space has none and stands for no colour.
IconResource demoIcon() {
    IconResource icon;
    icon.palette = {{'k', 0xFF000000}, {'w', 0xFFFFFFFF}, {'c', 0xFF00C0C0}, {'g', 0xFF808080}};
    icon.rows = {
        "                                ", "   kkkkkk            kkkkkk     ",
        "  kwwwwwwk          kwwwwwwk    ", " kwwwkwwwwk        kwwwkwwwwk   ",
        " kwwwkwwwwk        kwwwkwwwwk   ", " kkkkkkkkkk        kkkkkkkkkk   ",
        " kwwwkwwwwk        kwwwkwwwwk   ", " kwwwkwwwwk        kwwwkwwwwk   ",
        "  kwwwwwwk          kwwwwwwk    ", "   kkkkkk            kkkkkk     ",
        "                                ", " kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk ",
        " kccccccccccccccccccccccccccccck", " kccccggggggggggggggggggggccccck",
        " kccccgggggggggggggggggggggcccck", " kccccggggggggggggggggggggccccck",
        " kccccccccccccccccccccccccccccck", " kcccgcgcgcgcgcgcgcgcgcgcgccccck",
        " kccccccccccccccccccccccccccccck", " kcccgcgcgcgcgcgcgcgcgcgcgccccck",
        " kccccccccccccccccccccccccccccck", " kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk ",
    };
    return icon;
}

// Answers WM_PAINT for the demo window. BeginPaint and EndPaint must stay paired around the
// drawing: together they mark the damaged area as painted, and without them the window would be
// asked to paint again and again.
LRESULT demoPaint(HWND window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    // TextOut takes the character count from its last argument, so text and count must change
    // together: "Sampling Rate:" is 14 with its space and colon.
    TextOut(dc, 250, 265, "Sampling Rate:", 14);
    TextOut(dc, 250, 245, "FILE:", 5);
    TextOut(dc, 300, 245, "hello.voc", 9);
    // The plot fills the bottom third of the client area, with its left edge a sixteenth of the
    // way in. A client of 720 by 540 gives x0 = 45, top = 360 and height = 180. The test below
    // repeats this arithmetic to find the axis, so the two must change together.
    const int x0 = client.right / 16, top = client.bottom * 2 / 3, height = client.bottom - top;
    TextOut(dc, x0 - 32, top - 8, "255-", 4);
    TextOut(dc, x0 - 16, client.bottom - 16, "0_", 2);
    MoveTo(dc, x0 - 1, top - 1);
    LineTo(dc, x0 - 1, client.bottom - 1);
    // The pen starts at mid-height, where the curve's first point also lies, so no stray line
    // leads into the curve.
    MoveTo(dc, x0, top + height / 2 - 1);
    for (int x = 0; x < client.right - x0; ++x) {
        // A sine around 128 whose swing of 100 fades with x, so v stays between 28 and 228 and
        // fits the scale of 0 to 255. It is subtracted from the bottom edge because y grows
        // downwards. In a client 540 high, x = 0 gives v = 128 and y = 539 - 90.35, cut to 448.
        const double v = 128 + 100 * std::sin(x / 9.0) * std::exp(-x / 400.0);
        LineTo(dc, x0 + x, int((client.bottom - 1) - v * height / 255.0));
    }
    EndPaint(window, &ps);
    return 0;
}

TEST_F(UserTest, DemoWindowWithEveryControlIsWrittenAsAPicture) {
    // The icon and the menu are registered before the window and the controls that refer to them
    // by the name "DEMO".
    registerIcon("DEMO", demoIcon());
    MenuResource demoMenu;
    demoMenu.items = {menu::popup("&File", {menu::item("&Open", 12), menu::item("&Exit", 15)}),
                      menu::popup("&Edit", {menu::item("&Undo", 21)}, MF_GRAYED),
                      menu::popup("&Settings", {menu::item("&Hardware", 31)}),
                      menu::popup("&About...", {menu::item("&About Parvane", 41)})};
    registerMenu("DEMO", demoMenu);
    // Only WM_PAINT is answered here; an empty optional claims no result for the other messages.
    windowBehaviour() = [](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_PAINT) return demoPaint(h);
        return std::nullopt;
    };
    // The two class styles repaint the whole client area after a resize, which the plot needs
    // because its position and scale depend on the client size.
    const HWND main = makeWindow(720, 560, CS_HREDRAW | CS_VREDRAW, "DEMO");
    const char* transport[] = {"Play", "Stop", "Record", "Pause"};
    // Ids run from 1 to 4 and left edges are 20, 110, 200 and 290, which leaves 10 pixels between
    // buttons 80 wide.
    for (int i = 0; i < 4; ++i)
        makeChild(main, "BUTTON", transport[i], BS_PUSHBUTTON, i + 1, 20 + i * 90, 10, 80, 40);
    makeChild(main, "BUTTON", "IRQ Number", BS_GROUPBOX, 103, 400, 5, 140, 80);
    const HWND two = makeChild(main, "BUTTON", "2", BS_RADIOBUTTON, 10, 410, 25, 50, 24);
    makeChild(main, "BUTTON", "5", BS_RADIOBUTTON, 12, 470, 25, 50, 24);
    makeChild(main, "BUTTON", "Loop", BS_CHECKBOX, 30, 410, 52, 100, 24);
    // The plain radio style does not check itself, so the mark seen in the picture has to be set
    // by message.
    SendMessage(two, BM_SETCHECK, 1, 0);
    makeChild(main, "STATIC", "Left text", SS_LEFT, 101, 20, 60, 110, 20);
    makeChild(main, "STATIC", "Centred text", SS_CENTER, 102, 140, 60, 110, 20);
    makeChild(main, "STATIC", "Right text", SS_RIGHT, 103, 260, 60, 110, 20);
    // With SS_ICON the text is the name of an icon resource, not a caption to draw.
    makeChild(main, "STATIC", "DEMO", SS_ICON, 104, 560, 10, 32, 32);
    const HWND edit = makeChild(main, "EDIT", "*.VOC", WS_BORDER | WS_TABSTOP, 16, 20, 90, 220, 26);
    const HWND list = makeChild(main, "LISTBOX", nullptr, WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 18,
                                20, 125, 150, 100);
    for (const char* line : {"hello.voc", "tone.voc", "[..]", "[takes]"})
        SendMessage(list, LB_ADDSTRING, 0, line);
    // The list has no LBS_SORT style, so lines keep the order they were added in and index 1 is
    // "tone.voc".
    SendMessage(list, LB_SETCURSEL, 1, 0);
    const HWND combo =
        makeChild(main, "COMBOBOX", nullptr, CBS_DROPDOWNLIST, 3, 190, 125, 180, 120);
    for (const char* line : {"8 bits unpacked", "4 bits packed"})
        SendMessage(combo, CB_ADDSTRING, 0, line);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    const HWND rate = makeChild(main, "STATIC", "8000", SS_LEFT, 6, 370, 265, 80, 20);
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 5, 0, 290, 700,
                               GetSystemMetrics(SM_CYHSCROLL));
    // The range comes before the position, since a position is clamped to the range in force. Only
    // the second call asks for a redraw.
    SetScrollRange(bar, SB_CTL, 0, 211, FALSE);
    SetScrollPos(bar, SB_CTL, 131, TRUE);
    // The picture is taken from what has been painted so far, so the window is invalidated and its
    // messages are handled first; the short wait lets Qt finish its own events.
    InvalidateRect(main, nullptr, TRUE);
    pumpMessages();
    QTest::qWait(20);
    ASSERT_TRUE(IsWindow(edit) && IsWindow(rate));

    const QImage shot = hostFrame(main)->grab().toImage();
    const std::string path = std::string(PARVANE_SCREENSHOT_DIR) + "/user_demo_window.png";
    ASSERT_TRUE(shot.save(QString::fromStdString(path)));
    EXPECT_GE(shot.width(), 700);
    // Something was drawn: the waveform's axis is black where the paint put it.
    const QImage& client = *backingImage(main);
    RECT r;
    GetClientRect(main, &r);
    // The same point as in demoPaint: one pixel left of x0 and a little below the axis's upper
    // end. In a client of 720 by 540 that is (44, 365), on a line running from y = 359.
    EXPECT_EQ(client.pixel(r.right / 16 - 1, r.bottom * 2 / 3 + 5), qRgb(0, 0, 0));
}

TEST_F(UserTest, DemoDialogIsWrittenAsAPicture) {
    DialogTemplate t;
    t.caption = "Open/Save Voice File";
    t.x = 10;
    t.y = 10;
    t.cx = 202;
    t.cy = 124;
    t.style = WS_CAPTION | DS_MODALFRAME;
    t.controls = {dlg::leftText("Open File Name:", -1, 2, 4, 76, 10),
                  dlg::editText(16, 2, 18, 144, 12, WS_BORDER | WS_TABSTOP),
                  dlg::leftText("Files in", -1, 2, 40, 38, 10),
                  dlg::leftText("/home/user/sounds", 17, 44, 40, 98, 12),
                  dlg::listBox(18, 2, 54, 70, 58, WS_BORDER | WS_VSCROLL | LBS_NOTIFY),
                  dlg::defPushButton("OK", 1, 158, 16, 35, 14, WS_TABSTOP),
                  dlg::pushButton("Cancel", 2, 157, 39, 35, 14, WS_TABSTOP),
                  dlg::groupBox("File Type", 19, 99, 62, 42, 49),
                  dlg::radioButton(".VOC", 20, 106, 75, 25, 12),
                  dlg::radioButton(".SND", 21, 105, 92, 32, 12)};
    registerDialogTemplate("OPENFILE", t);
    const HWND main = makeWindow(720, 560);
    bool saved = false;
    // DialogBox returns only after the dialog has ended, so the picture must be taken in this hook
    // while the dialog is still open. The result leaves through the captured flag, and EndDialog
    // lets the modal loop finish.
    setDialogHook("OPENFILE", [&](HWND dialog) {
        SetDlgItemText(dialog, 16, "*.VOC");
        for (const char* line : {"hello.voc", "tone.voc", "[..]", "[takes]"})
            SendDlgItemMessage(dialog, 18, LB_ADDSTRING, 0, line);
        CheckRadioButton(dialog, 20, 21, 20);
        QTest::qWait(20);
        const QImage shot = hostFrame(dialog)->grab().toImage();
        saved = shot.save(
            QString::fromStdString(std::string(PARVANE_SCREENSHOT_DIR) + "/user_demo_dialog.png"));
        EndDialog(dialog, 1);
    });
    EXPECT_EQ(DialogBox(1, "OPENFILE", main, loggingDialogProc), 1);
    // The hook holds a reference to the local flag, so it is removed before the test returns.
    clearDialogHooks();
    EXPECT_TRUE(saved);
}

} // namespace
