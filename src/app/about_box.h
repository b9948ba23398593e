// The About box: the modal dialog made from the "ABOUTBOX" template, and its procedure.
//
// About (41) shows it and changes nothing else: no Stop is sent, so a playback or recording goes
// on under it and the transport's timer keeps ticking while it is open.
#pragma once

#include "program/program.h"

namespace app {

// The template's name as the program asks for it; the platform matches names without regard
// to case, and the template is stored as "ABOUTBOX".
inline constexpr char kAboutTemplate[] = "AboutBox";

// WM_INITDIALOG: TRUE (the platform sets the focus). WM_COMMAND 1 (OK): ends the dialog with 0,
// TRUE. Anything else: FALSE.
win::BOOL ABOUTDLGPROC(win::HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

void aboutCommand(win::HWND window, win::LPARAM lParam); // 41

} // namespace app
