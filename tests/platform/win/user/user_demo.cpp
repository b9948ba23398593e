// parvane-user-demo: a window holding every control of the USER stand-in, with painted text and
// lines, and the program's Open dialog, written as two pictures (user_demo_window.png,
// user_demo_dialog.png) for a person to look at after a change to the stand-in's look. It draws
// with Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
// Usage: parvane-user-demo [FOLDER]   (the pictures go to FOLDER, else the current folder)
// Exit status 0 when both pictures were written, 1 otherwise.
#include "platform/win/user/message_loop.h"
#include "platform/win/user/resources.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "resources/openfile_template.h"

#include <QImage>
#include <QString>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace win;

// Builds two scenes out of USER calls and saves a grab of each one's frame as a PNG. The first
// registers an icon and a menu, creates a window that refers to both, fills it with controls and
// lets demoPaint draw the text and a curve. The second runs the Open dialog, whose hook fills in
// the fields, saves the picture and ends the dialog, since nobody is there to close it. Each scene
// pumps messages or waits before its grab so that the picture shows finished painting, and main
// turns the two results into the exit status.
IconResource demoIcon() {
    IconResource icon;
    // Each character in the rows below picks its colour here, written as alpha, red, green, blue.
    // The space has no entry.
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

// Answers WM_PAINT. BeginPaint and EndPaint must stay paired around the drawing, as they mark the
// area as painted; otherwise WM_PAINT would keep coming. The last argument of each TextOut is the
// length of its string and has to change with it.
LRESULT demoPaint(HWND window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    TextOut(dc, 250, 265, "Sampling Rate:", 14);
    TextOut(dc, 250, 245, "FILE:", 5);
    TextOut(dc, 300, 245, "hello.voc", 9);
    // The curve takes the lower third of the client area, right of a margin of one sixteenth. In a
    // client area of 720 by 540, x0 is 45, top is 360 and height is 180.
    const int x0 = client.right / 16, top = client.bottom * 2 / 3, height = client.bottom - top;
    TextOut(dc, x0 - 32, top - 8, "255-", 4);
    TextOut(dc, x0 - 16, client.bottom - 16, "0_", 2);
    MoveTo(dc, x0 - 1, top - 1);
    LineTo(dc, x0 - 1, client.bottom - 1);
    // Sets the pen at mid-height, so that the first LineTo below does not start from the end of
    // the axis.
    MoveTo(dc, x0, top + height / 2 - 1);
    for (int x = 0; x < client.right - x0; ++x) {
        // A fading sine around 128: the swing starts at 100 and is down to about 37 at x = 400, so
        // v stays between 28 and 228, inside the 0 to 255 scale. With a height of 180 and a bottom
        // of 540, v = 128 gives 539 - 90.35, drawn at y = 448.
        const double v = 128 + 100 * std::sin(x / 9.0) * std::exp(-x / 400.0);
        LineTo(dc, x0 + x, int((client.bottom - 1) - v * height / 255.0));
    }
    EndPaint(window, &ps);
    return 0;
}

LRESULT demoWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT) return demoPaint(h);
    return DefWindowProc(h, m, w, l);
}

// Returns TRUE for WM_INITDIALOG alone and leaves the rest unhandled; ending the dialog is the
// hook's work.
BOOL demoDialogProc(HWND, UINT m, WPARAM, LPARAM) {
    return m == WM_INITDIALOG;
}

HWND makeWindow(int width, int height, WNDPROC proc, LPCSTR menu = nullptr) {
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = 1;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszMenuName = menu;
    wc.lpszClassName = "UserDemoWindow";
    RegisterClass(&wc);
    const HWND h = CreateWindow("UserDemoWindow", "Demo", WS_OVERLAPPEDWINDOW, 20, 20, width,
                                height, 0, 0, 1, nullptr);
    ShowWindow(h, SW_SHOWNORMAL);
    UpdateWindow(h);
    // UpdateWindow asks for the first paint and the pump works off what is queued, so callers get
    // a window that has settled.
    pumpMessages();
    return h;
}

// For a child window the menu argument of CreateWindow carries the control's id, hence the HMENU
// cast.
HWND makeChild(HWND parent, LPCSTR className, LPCSTR text, DWORD style, int id, int x, int y,
               int cx, int cy) {
    return CreateWindow(className, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                        HMENU(id), 1, nullptr);
}

bool save(QWidget* frame, const std::string& path) {
    // Qt picks the file format from the suffix of the path. The folder is not created here, so a
    // missing one ends in the error message and false.
    if (!frame->grab().toImage().save(QString::fromStdString(path))) {
        std::fprintf(stderr, "parvane-user-demo: cannot write %s\n", path.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

bool demoWindow(const std::string& folder) {
    // The icon and the menu have to be registered before the window and the SS_ICON static that
    // look them up by name. Both are called "DEMO" without clashing.
    registerIcon("DEMO", demoIcon());
    MenuResource demoMenu;
    demoMenu.items = {menu::popup("&File", {menu::item("&Open", 12), menu::item("&Exit", 15)}),
                      menu::popup("&Edit", {menu::item("&Undo", 21)}, MF_GRAYED),
                      menu::popup("&Settings", {menu::item("&Hardware", 31)}),
                      menu::popup("&About...", {menu::item("&About Parvane", 41)})};
    registerMenu("DEMO", demoMenu);
    const HWND main = makeWindow(720, 560, demoWindowProc, "DEMO");
    const char* transport[] = {"Play", "Stop", "Record", "Pause"};
    // Buttons 80 wide at steps of 90 leave gaps of 10; the last spans 290 to 370, short of the
    // group box at 400. Their ids are 1 to 4.
    for (int i = 0; i < 4; ++i)
        makeChild(main, "BUTTON", transport[i], BS_PUSHBUTTON, i + 1, 20 + i * 90, 10, 80, 40);
    makeChild(main, "BUTTON", "IRQ Number", BS_GROUPBOX, 103, 400, 5, 140, 80);
    const HWND two = makeChild(main, "BUTTON", "2", BS_RADIOBUTTON, 10, 410, 25, 50, 24);
    makeChild(main, "BUTTON", "5", BS_RADIOBUTTON, 12, 470, 25, 50, 24);
    makeChild(main, "BUTTON", "Loop", BS_CHECKBOX, 30, 410, 52, 100, 24);
    SendMessage(two, BM_SETCHECK, 1, 0);
    makeChild(main, "STATIC", "Left text", SS_LEFT, 101, 20, 60, 110, 20);
    makeChild(main, "STATIC", "Centred text", SS_CENTER, 102, 140, 60, 110, 20);
    makeChild(main, "STATIC", "Right text", SS_RIGHT, 103, 260, 60, 110, 20);
    // With SS_ICON the text is the name of the icon to show and is not drawn itself.
    makeChild(main, "STATIC", "DEMO", SS_ICON, 104, 560, 10, 32, 32);
    makeChild(main, "EDIT", "*.VOC", WS_BORDER | WS_TABSTOP, 16, 20, 90, 220, 26);
    const HWND list = makeChild(main, "LISTBOX", nullptr, WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 18,
                                20, 125, 150, 100);
    for (const char* line : {"hello.voc", "tone.voc", "[..]", "[takes]"})
        SendMessage(list, LB_ADDSTRING, 0, line);
    // Selections count from zero, so this picks "tone.voc"; without LBS_SORT the lines stay in the
    // order added.
    SendMessage(list, LB_SETCURSEL, 1, 0);
    const HWND combo =
        makeChild(main, "COMBOBOX", nullptr, CBS_DROPDOWNLIST, 3, 190, 125, 180, 120);
    for (const char* line : {"8 bits unpacked", "4 bits packed"})
        SendMessage(combo, CB_ADDSTRING, 0, line);
    SendMessage(combo, CB_SETCURSEL, 0, 0);
    makeChild(main, "STATIC", "8000", SS_LEFT, 6, 370, 265, 80, 20);
    const HWND bar = makeChild(main, "SCROLLBAR", nullptr, SBS_HORZ, 5, 0, 290, 700,
                               GetSystemMetrics(SM_CYHSCROLL));
    // The range goes first because a position is held within the current range. Only the second
    // call redraws, with the thumb about 62% along (131 of 211).
    SetScrollRange(bar, SB_CTL, 0, 211, FALSE);
    SetScrollPos(bar, SB_CTL, 131, TRUE);
    InvalidateRect(main, nullptr, TRUE);
    pumpMessages();
    // Gives Qt's own events time to run before the grab; the grab in turn must precede
    // DestroyWindow, which takes the frame away.
    QTest::qWait(20);
    const bool saved = save(hostFrame(main), folder + "/user_demo_window.png");
    DestroyWindow(main);
    return saved;
}

// The program's own Open dialog, with a listing of its own in place of a folder's.
bool demoDialog(const std::string& folder) {
    resources::registerOpenFileTemplate();
    const HWND main = makeWindow(720, 560, DefWindowProc);
    // Stays false unless the hook runs and its save succeeds, so a dialog that never opened counts
    // as a failure.
    bool saved = false;
    setDialogHook(resources::kOpenFileTemplate, [&](HWND dialog) {
        SetDlgItemText(dialog, resources::kOpenFileName, "*.VOC");
        SetDlgItemText(dialog, resources::kOpenFileDirectory, "/home/user/sounds");
        for (const char* line : {"hello.voc", "tone.voc", "[..]", "[takes]"})
            SendDlgItemMessage(dialog, resources::kOpenFileList, LB_ADDSTRING, 0, line);
        CheckRadioButton(dialog, resources::kOpenFileVocButton, resources::kOpenFileSndButton,
                         resources::kOpenFileVocButton);
        QTest::qWait(20);
        saved = save(hostFrame(dialog), folder + "/user_demo_dialog.png");
        // Reached whether or not the picture was written; without it DialogBox would go on
        // waiting.
        EndDialog(dialog, 1);
    });
    DialogBox(1, resources::kOpenFileTemplate, main, demoDialogProc);
    // The hook refers to locals of this function, so it must not outlast the call.
    clearDialogHooks();
    DestroyWindow(main);
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        // A wrong call line has its own status, 2, apart from the 1 of a picture that could not be
        // written.
        std::fprintf(stderr, "usage: parvane-user-demo [FOLDER]\n");
        return 2;
    }
    const std::string folder = argc == 2 ? argv[1] : ".";
    // The final 0 keeps a value already set by the user. It has to come before ensureApplication,
    // because Qt reads the variable when the application object is created.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ensureApplication();
    // Both results are taken before they are combined, so a failure of the first picture does not
    // skip the second.
    const bool window = demoWindow(folder);
    const bool dialog = demoDialog(folder);
    resetUser();
    return window && dialog ? 0 : 1;
}
