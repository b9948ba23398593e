// Window classes and windows: the records behind HWND and the calls that create, show, move,
// enable, name, measure and destroy them.
//
// Every window is a Qt widget. A top-level window is a frame (caption, the menu bar, the client
// area); a window of the program's own class has a client area that is a backing image (see gdi.h);
// a child of a built-in class ("BUTTON", "STATIC", "EDIT", "LISTBOX", "COMBOBOX", "SCROLLBAR", see
// controls.h) is the matching Qt control. Coordinates are pixels: a child's position is relative to
// its parent's client area; a top-level window's x, y, cx, cy are its frame on the screen, the menu
// bar included (the host's window manager adds its own decoration outside); without WS_THICKFRAME
// the user cannot resize it. The first SW_SHOW or SW_SHOWNORMAL of a WS_MAXIMIZE window shows it
// maximized. Handles are 16-bit and never 0; a destroyed window's handle is not handed out again
// before the others have been.
//
// Contracts: calls on a handle that is not a window return 0/FALSE and change nothing. WM_CREATE
// runs inside CreateWindow (a result of -1 refuses the window); DestroyWindow sends WM_DESTROY to
// the window, then to its children, then WM_NCDESTROY, and ends its timers. DefWindowProc gives the
// defaults the program relies on: WM_CLOSE destroys the window, WM_PAINT validates, WM_ERASEBKGND
// fills with the class brush, WM_SETTEXT/WM_GETTEXT/WM_GETTEXTLENGTH keep the window text (bytes,
// UTF-8 on this host).
//
// Left out: owned pop-ups other than dialogs, window extra bytes, class extra bytes, MDI.
#pragma once

#include "platform/win/user/messages.h"
#include "platform/win/user/styles.h"
#include "platform/win/win_types.h"

namespace win {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using ATOM = WORD;

struct POINT {
    int x = 0;
    int y = 0;
};

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const RECT&, const RECT&) = default;
};

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    LPCSTR lpszMenuName = nullptr;
    LPCSTR lpszClassName = nullptr;
};

struct CREATESTRUCT {
    const void* lpCreateParams = nullptr;
    HINSTANCE hInstance = 0;
    HMENU hMenu = 0;
    HWND hwndParent = 0;
    int cy = 0, cx = 0, y = 0, x = 0;
    DWORD style = 0;
    LPCSTR lpszName = nullptr;
    LPCSTR lpszClass = nullptr;
};

// WM_GETMINMAXINFO's record, lParam a pointer to it (paramPointer). Sizes are of the whole window,
// as CreateWindow and MoveWindow take them. The stand-in sends it to a top-level window with
// WS_THICKFRAME once WM_CREATE has returned, and keeps the window from being made smaller than
// ptMinTrackSize, which it fills with 1 x 1 beforehand, by the user or by MoveWindow alike (the
// host's window system holds every resize to it); the other fields are filled with the screen's
// size and not used.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// Registers a class; 0 when the name is taken (case ignored) or the class has no procedure.
ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR className, HINSTANCE instance);

// For a child, `menuOrId` is the control id; for a top-level window a menu (0: the class's menu).
HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, const void* param);
BOOL DestroyWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command); // the earlier visibility
BOOL IsWindowVisible(HWND window);
BOOL EnableWindow(HWND window, BOOL enable); // nonzero if the window was disabled
BOOL IsWindowEnabled(HWND window);
void MoveWindow(HWND window, int x, int y, int cx, int cy, BOOL repaint);
void SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int maxCount); // bytes copied, without the zero
int GetWindowTextLength(HWND window);
void GetClientRect(HWND window, RECT* rect);
void GetWindowRect(HWND window, RECT* rect); // screen coordinates, as CreateWindow takes them
WORD GetWindowWord(HWND window, int index);  // GWW_HINSTANCE, GWW_HWNDPARENT, GWW_ID
HWND GetParent(HWND window);
int GetDlgCtrlID(HWND window);
HWND SetFocus(HWND window); // the window that had the focus
HWND GetFocus();
int GetSystemMetrics(int index);

} // namespace win
