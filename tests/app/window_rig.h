// The program's main window for a test: a ProgramRig, the Qt application of the USER stand-in,
// the program's resources, and the main window made the way WinMain makes it, with a client area
// of the size the test asks for. Every window, class, hook and timer goes with the rig.
//
// Usage:
//   apptest::MainWindowRig rig;           // or rig("none") for a machine without a card
//   const HWND main = rig.open(640, 480); // class, window (creation runs), shown, painted
//   SendMessage(main, WM_COMMAND, kCmdPlay, 0L);
#pragma once

#include "../program/program_rig.h"
#include "app/main_window.h"
#include "app/win_main.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "resources/resources.h"

#include <QWidget>

namespace apptest {

class MainWindowRig : public ProgramRig {
public:
    explicit MainWindowRig(const std::string& cardSetting = "",
                           win::KernelConfig kernel = programKernel())
        : ProgramRig(cardSetting, kernel) {
        win::ensureApplication();
        resources::registerResources();
    }
    ~MainWindowRig() {
        win::setIdleHook(nullptr);
        win::clearDialogHooks();
        if (app::appState.mainWindow) win::recordDrawing(app::appState.mainWindow, nullptr);
        win::resetUser();
    }

    // Registers the class and creates the window as WinMain does, shows it, gives its client
    // area `width` x `height` and runs the paints that follow.
    win::HWND open(int width = 640, int height = 480) {
        app::registerMainClass(kInstance);
        const win::HWND main = app::openMainWindow(kInstance);
        win::ShowWindow(main, win::SW_SHOWNORMAL);
        win::UpdateWindow(main);
        win::ShowWindow(main, win::SW_RESTORE);
        resizeClient(width, height);
        win::pumpMessages();
        return main;
    }

    // Sizes the frame so that the client area is `width` x `height`; the paint is the caller's.
    void resizeClient(int width, int height) {
        const win::HWND main = app::appState.mainWindow;
        win::RECT frame, client;
        win::GetWindowRect(main, &frame);
        win::GetClientRect(main, &client);
        const int menu = (frame.bottom - frame.top) - client.bottom;
        win::MoveWindow(main, frame.left, frame.top, width, height + menu, win::TRUE);
    }

    // Where a child stands in its parent's client area, and its size.
    static app::Placement placeOf(win::HWND child) {
        const QRect r = win::hostWidget(child)->geometry();
        return {r.x(), r.y(), r.width(), r.height()};
    }

    static constexpr win::HINSTANCE kInstance = 1;
};

} // namespace apptest
