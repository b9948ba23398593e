// The real program with a file opened through the File menu's Open, for trials under a real X
// server and for the end-to-end test: the same start-up as `parvane`; once the window is up, Open
// runs and the file dialog is answered as a user would, with FILE typed into the name field, the
// .SND type chosen for a .snd, .raw or .u8 name, and OK (Cancel for a file that is not there).
//
// Usage: parvane-trial [--close] [FILE]
//        parvane-trial --until-opened NAME
//   --close  closes the main window as the system menu would, once FILE is open; the exit code
//            is then the program's when FILE was opened, and 3 when it was not.
//   --until-opened NAME  opens nothing itself, and closes the window once a file called NAME is
//            held (opened from elsewhere: a later copy's hand-over); 3 when none is within a
//            minute.
#include "app/startup.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "program/program.h"
#include "resources/openfile_template.h"

#include <QString>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

std::string awaited;     // --until-opened
int ticksLeft = 60 * 20; // of 50 ms
bool awaitedOpened = false;

void watchForAwaited(win::HWND, win::UINT, win::UINT, win::DWORD) {
    const bool held = app::appState.hasVoiceData && awaited == app::appState.fileName.data();
    if (held) awaitedOpened = true;
    if (held || --ticksLeft == 0) win::PostMessage(app::appState.mainWindow, win::WM_CLOSE, 0, 0);
}

} // namespace

int main(int argc, char** argv) {
    bool close = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--close") == 0)
            close = true;
        else if (std::strcmp(argv[i], "--until-opened") == 0 && i + 1 < argc)
            awaited = argv[++i];
        else
            path = argv[i];
    }
    if (!awaited.empty()) {
        app::StartupHooks hooks;
        hooks.whenRunning = [] { win::SetTimer(0, 0, 50, watchForAwaited); };
        const int exitCode = app::runParvane(hooks);
        return awaitedOpened ? exitCode : 3;
    }
    const QString name = QString::fromStdString(path).section('/', -1);
    const bool raw = name.endsWith(".snd", Qt::CaseInsensitive) ||
                     name.endsWith(".raw", Qt::CaseInsensitive) ||
                     name.endsWith(".u8", Qt::CaseInsensitive);
    bool opened = false;
    app::StartupHooks hooks;
    hooks.whenRunning = [&] {
        const win::HWND main = app::appState.mainWindow;
        if (!path.empty()) {
            win::setDialogHook(resources::kOpenFileTemplate, [&](win::HWND dialog) {
                if (raw)
                    win::SendMessage(dialog, win::WM_COMMAND, resources::kOpenFileSndButton, 0L);
                win::SetDlgItemText(dialog, resources::kOpenFileName, path.c_str());
                // The dialog refuses a name it cannot find and stays open: Cancel then, as a user
                // would.
                const bool found = std::filesystem::is_regular_file(path);
                win::SendMessage(dialog, win::WM_COMMAND, found ? win::IDOK : win::IDCANCEL, 0L);
            });
            win::SendMessage(main, win::WM_COMMAND, app::kCmdOpen, 0L);
            win::setDialogHook(resources::kOpenFileTemplate, nullptr);
            opened = app::appState.hasVoiceData != 0;
        }
        if (close) win::PostMessage(main, win::WM_CLOSE, 0, 0);
    };
    const int exitCode = app::runParvane(hooks);
    return close && !path.empty() && !opened ? 3 : exitCode;
}
