/*
 * Shows a modal dialog and answers its messages; the command blocks in DialogBox until the
 * procedure calls EndDialog.
 */
#include "app/about_box.h"

#include "platform/win/user/user.h"

namespace app {

namespace {
constexpr win::WPARAM kOkButton = 1;
}

win::BOOL ABOUTDLGPROC(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM) {
    if (message == win::WM_INITDIALOG) return win::TRUE;
    if (message == win::WM_COMMAND && wParam == kOkButton) {
        win::EndDialog(dialog, 0);
        return win::TRUE;
    }
    return win::FALSE;
}

void aboutCommand(win::HWND window, win::LPARAM) {
    const win::DLGPROC proc = win::MakeProcInstance(&ABOUTDLGPROC, appState.instanceHandle);
    win::DialogBox(appState.instanceHandle, kAboutTemplate, window, proc);
    // Freed only now because the dialog calls through this instance until DialogBox returns.
    win::FreeProcInstance(proc);
}

} // namespace app
