// Sending and posting messages, the message loop, timers and the idle hook, on Qt's event loop.
//
// SendMessage calls the window's procedure at once and returns its result; sends nest to any
// depth (a procedure may send while it handles a sent message). PostMessage queues; GetMessage
// takes, in this order, a posted message, WM_QUIT once PostQuitMessage was called, WM_PAINT for a
// window with an invalid area (it stays until the area is validated), then WM_TIMER for a timer
// that has come due (one message however many periods passed). While nothing is queued GetMessage
// waits in Qt's event loop: input and Qt's own painting are handled there, and controls send
// their notifications from it. Keyboard input reaches controls through Qt, not through the queue,
// so TranslateMessage has nothing to do.
//
// Modal loops (DialogBox, message boxes) run the same queue, so timers keep ticking and posted
// messages keep arriving while they are open; only WM_DROPFILES waits for the outermost loop
// (drop_files.h).
//
// The idle hook is how the emulated machine keeps running under every loop: once set, it is
// called every `intervalMs` milliseconds of host time from whichever loop runs (GetMessage, a
// dialog, a message box), never nested in itself. A null function removes it.
//
// Messages carrying a string or buffer in lParam go through the pointer overloads; the receiving
// procedure reads the pointer back with paramPointer (pointer_params.h).
#pragma once

#include "platform/win/user/pointer_params.h"
#include "platform/win/user/window.h"

#include <functional>
#include <type_traits>

namespace win {

struct MSG {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0; // GetCurrentTime when the message was posted
    POINT pt{};
};

using TIMERPROC = void (*)(HWND, UINT message, UINT id, DWORD time);

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, const void* pointer);
// Any other integer (0L, a DWORD from MAKELONG) is an lParam value, not a null pointer.
template <class Integer>
requires std::is_integral_v<Integer> LRESULT SendMessage(HWND window, UINT message, WPARAM wParam,
                                                         Integer lParam) {
    return SendMessage(window, message, wParam, LPARAM(lParam));
}
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam); // window 0: the queue
void PostQuitMessage(int exitCode);

// 1 for a message, 0 for WM_QUIT, -1 for a filter window that does not exist. `first`..`last`
// limits the message numbers (0, 0: all).
BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

// Starts (or restarts) timer `id` of `window`, period `elapseMs` (at least 1); returns the id,
// or 0 when the window does not exist. With window 0 a new id is chosen and returned.
UINT SetTimer(HWND window, UINT id, UINT elapseMs, TIMERPROC proc = nullptr);
BOOL KillTimer(HWND window, UINT id);

void setIdleHook(std::function<void()> hook, int intervalMs = 10);

// Makes sure the process has its Qt application object (made on first use of any window call).
void ensureApplication();

} // namespace win
