// The main window: its procedure `WNDPROC`, a switchboard from message (and, for WM_COMMAND,
// from command id) to one small handler each, and the handlers of creation, paint and
// destruction.
//
// The tables live in window_table.cpp, one row a line:
// - message rows: the message, its handler, and what follows the handler (a result of 0, or
//   the message going on to DefWindowProc). A message without a row goes to DefWindowProc.
// - command rows: WM_COMMAND is dispatched on the control or menu id in wParam alone (the
//   notification code is not looked at); the handler gets the window and lParam; every command
//   then ends in DefWindowProc, as does an id without a row.
//
// Creation (WM_CREATE) reads the font and client metrics, creates the seven child controls
// (Play, Stop, Record, Pause visible; the rate scroll bar with its range 0 to 211, the rate text
// and the Start button hidden) and runs the sound system's start-up last; the window comes up
// whatever that reports. Paint (WM_PAINT) measures the client area again, moves every child to
// the layout of the new size, and, while voice data is held, shows the first block's rate, the
// "Sampling Rate:" and "FILE:" lines and the waveform (when the invalid area reaches below two
// thirds of the height), or a two-line notice for an image whose first block is not voice data.
// There is no size handler: the class redraws the whole window on every change of size, and the
// paint places the children, so they follow the size one paint late. The window answers
// WM_GETMINMAXINFO with the smallest size at which its layout shows every control and text whole,
// measured in its font, so that the user cannot cut them. For assistive technology the scroll bar
// and the rate text are named (the buttons are by their texts), and each paint puts an element
// over the waveform's area that reads as the first block's rate and sample count (or takes it
// away when no waveform is drawn). Destruction (WM_DESTROY)
// gives back the DOS memory and the voice data and ends the message loop.
#pragma once

#include "app/layout.h"
#include "platform/win/user/window.h"
#include "program/program.h"
#include "program/rates.h"

#include <span>

namespace app {

win::LRESULT WNDPROC(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

// What WNDPROC does once a message's handler has run.
enum class Afterwards : uint8_t { ReturnZero, DefaultProcessing };

using MessageHandler = void (*)(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);

struct MessageRow {
    win::UINT message = 0;
    MessageHandler handler = nullptr;
    Afterwards afterwards = Afterwards::DefaultProcessing;
};

struct CommandRow {
    uint16_t id = 0;
    CommandHandler handler = nullptr;
};

// The rows of window_table.cpp.
std::span<const MessageRow> messageTable();
std::span<const CommandRow> commandTable();

// The handlers of this file.
void createMainWindow(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);  // WM_CREATE
void paintMainWindow(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);   // WM_PAINT
void destroyMainWindow(win::HWND window, win::WPARAM wParam, win::LPARAM lParam); // WM_DESTROY
void dispatchCommand(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);   // WM_COMMAND
// WM_GETMINMAXINFO: the window may not be made smaller than the size at which every control and
// text it shows is whole (layout.h).
void limitMainWindowSize(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);

// The layout of the present client size and metrics in AppState.
MainWindowLayout currentLayout();

} // namespace app
