/*
 * Brings the program up in a fixed order and then hands control to the message loop. WinMain turns
 * away a second instance, registers the class, creates and shows the window, and checks the
 * processor mode before it opens a file. Each step leans on the one before: creation needs the
 * registered class, and the later steps take the window from `appState.mainWindow`.
 */
#include "app/win_main.h"

#include "app/main_window.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "platform/win/user/user.h"
#include "program/captions.h"
#include "program/program.h"
#include "voice/file_commands.h"

namespace app {

bool registerMainClass(win::HINSTANCE instance) {
    win::WNDCLASS wc;
    // A change of width or height repaints the whole client area, which drawings scaled to the
    // window size, such as the waveform, depend on.
    wc.style = win::CS_HREDRAW | win::CS_VREDRAW;
    wc.lpfnWndProc = WNDPROC;
    wc.hInstance = instance;
    wc.hIcon = win::LoadIcon(instance, kProgramResourceName);
    wc.hCursor = win::LoadCursor(0, win::IDC_ARROW);
    wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH));
    wc.lpszMenuName = kProgramResourceName;
    wc.lpszClassName = kMainClassName;
    return win::RegisterClass(&wc) != 0;
}

win::HWND openMainWindow(win::HINSTANCE instance) {
    const win::HWND window = win::CreateWindow(
        kMainClassName, kProgramCaption, win::WS_OVERLAPPEDWINDOW | win::WS_MAXIMIZE,
        win::CW_USEDEFAULT, win::CW_USEDEFAULT, win::GetSystemMetrics(win::SM_CXFULLSCREEN),
        win::GetSystemMetrics(win::SM_CYFULLSCREEN), 0, 0, instance, nullptr);
    // WM_CREATE is handled inside CreateWindow, before this store, so code on that path must use
    // the handle it is passed.
    appState.mainWindow = window;
    return window;
}

int runMessageLoop() {
    win::MSG message;
    while (win::GetMessage(&message, 0, 0, 0)) {
        win::TranslateMessage(&message);
        win::DispatchMessage(&message);
    }
    return int(message.wParam);
}

int WinMain(win::HINSTANCE instance, win::HINSTANCE previous, win::LPSTR commandLine, int) {
    if (previous != 0) {
        win::MessageBox(appState.mainWindow, kOneCopyOnly, app::kErrorCaption, win::MB_ICONHAND);
        return 0;
    }
    if (!registerMainClass(instance)) return 0;
    // Without a window nothing could end the message loop: the program ends instead. The
    // platform refuses a window only when the host cannot make one.
    if (openMainWindow(instance) == 0) return 0;
    win::ShowWindow(appState.mainWindow, win::SW_SHOWNORMAL);
    // Sends WM_PAINT at once, so the window is drawn before the steps below, which precede the
    // message loop.
    win::UpdateWindow(appState.mainWindow);
    if (!(win::GetWinFlags() & win::WF_PMODE)) {
        win::MessageBox(appState.mainWindow, kNoRealMode, app::kErrorCaption, win::MB_ICONHAND);
        return 0;
    }
    if (commandLine && commandLine[0] != '\0')
        voice::openNamedFile(appState.mainWindow, commandLine);
    return runMessageLoop();
}

} // namespace app
