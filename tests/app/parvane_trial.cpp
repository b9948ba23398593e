// The real program with a file loaded into it the way the File menu's Open loads one, for trials
// under a real X server and for the end-to-end test: the same start-up as `parvane`, then, once
// the window is up, FILE becomes the voice data (a .snd, .raw or .u8 name is taken as raw
// samples), the rate scroll bar is shown and the window repainted.
//
// Usage: parvane-trial [--close] [FILE]
//   --close  closes the main window as the system menu would, once FILE is loaded; the exit code
//            is then the program's when FILE was loaded, and 3 when it was not (or the window
//            never came up).
#include <QString>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app/startup.h"
#include "platform/win/user/user.h"
#include "voice_image.h"

int main(int argc, char** argv) {
    bool close = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--close") == 0)
            close = true;
        else
            path = argv[i];
    }
    apptest::Bytes file;
    if (!path.empty()) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "parvane-trial: cannot read %s\n", path.c_str());
            return 2;
        }
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const QString name = QString::fromStdString(path).section('/', -1);
    const bool raw = name.endsWith(".snd", Qt::CaseInsensitive) || name.endsWith(".raw", Qt::CaseInsensitive) ||
                     name.endsWith(".u8", Qt::CaseInsensitive);
    bool loaded = false;
    app::StartupHooks hooks;
    hooks.whenRunning = [&] {
        const win::HWND main = app::appState.mainWindow;
        if (!path.empty() && apptest::loadImage(file, !raw, name.toStdString().c_str())) {
            loaded = true;
            win::ShowWindow(app::appState.rateScrollBar, win::SW_SHOWNORMAL);
            win::InvalidateRect(main, nullptr, win::TRUE);
        }
        if (close) win::PostMessage(main, win::WM_CLOSE, 0, 0);
    };
    const int exitCode = app::runParvane(hooks);
    return close && !path.empty() && !loaded ? 3 : exitCode;
}
