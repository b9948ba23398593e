// The program's entry point: one running copy, the main window class "Parv3", the main window,
// protected mode only, and the message loop.
//
// `WinMain` returns 0 on every path: a second copy (after its message), a class that cannot be
// registered (silently), real mode (after its message, at once, with the window shown and nothing
// released), and the end of the message loop, whose WM_QUIT carries 0. The command line, when
// it is not empty, is a file to open: once the window is shown it is opened as File > Open opens
// the file chosen in its dialog (voice::openNamedFile), before the message loop. The show command
// is not used. Message boxes before the main window's handle is known have no
// owner: the single-copy message, and those of the sound system's start-up, which runs inside
// the window's creation.
//
// The steps are open to tests one by one as well.
#pragma once

#include "platform/win/win_types.h"

namespace app {

// The module: its name and description are the program's metadata.
inline constexpr char kModuleName[] = "Parv3";
inline constexpr char kModuleDescription[] = "SoundBlaster .VOC FIle Player/Recorder";

inline constexpr char kMainClassName[] = "Parv3";
inline constexpr char kProgramResourceName[] = "PARV2"; // the menu and the icon

inline constexpr char kOneCopyOnly[] = "Only one copy of this program will run at a time!";
inline constexpr char kNoRealMode[] = "This program will not run in Windows Real mode!";

int WinMain(win::HINSTANCE instance, win::HINSTANCE previous, win::LPSTR commandLine,
            int showCommand);

// Registers the main window class; false when the platform refuses it.
bool registerMainClass(win::HINSTANCE instance);
// Creates the main window (its creation builds the controls and starts the sound system) and
// keeps its handle in `mainWindow` once creation has returned.
win::HWND openMainWindow(win::HINSTANCE instance);
// GetMessage, TranslateMessage, DispatchMessage until WM_QUIT; its wParam.
int runMessageLoop();

} // namespace app
