// Menus: a menu resource made into a menu bar, addressed by position or by command.
//
// A menu handle names a list of entries (text with '&' before the mnemonic, command id, state,
// pop-up). LoadMenu makes a fresh menu from a registered resource (case ignored). A window's menu
// (SetMenu, or its class's menu at creation) is shown as a Qt menu bar; choosing an entry posts
// WM_COMMAND with the entry's id (lParam 0) to the window. Entries inside a pop-up show their new
// state at once; the entries of the bar itself only after DrawMenuBar, as on the platform. An
// entry's shortcut (resources.h) is shown beside its text and, while the window is the active one,
// posts the same WM_COMMAND, but only while the entry and every pop-up above it are enabled; so
// does a choice with the mouse.
//
// EnableMenuItem takes MF_BYPOSITION (item is an index in this menu) or MF_BYCOMMAND (item is a
// command id, looked for in this menu and its pop-ups) with MF_ENABLED, MF_GRAYED or MF_DISABLED;
// it returns the earlier state (MF_ENABLED, MF_GRAYED, MF_DISABLED bits) or -1 when there is no
// such entry. GetMenuState answers the same bits plus MF_CHECKED, MF_POPUP, MF_SEPARATOR.
//
// Left out: building menus in code (AppendMenu etc.), check marks shown in the bar, bitmaps.
#pragma once

#include "platform/win/user/window.h"

namespace win {

HMENU LoadMenu(HINSTANCE instance, LPCSTR name); // 0 when no such resource
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuItemCount(HMENU menu);
BOOL DestroyMenu(HMENU menu);
BOOL DrawMenuBar(HWND window);
int EnableMenuItem(HMENU menu, UINT item, UINT flags);
int CheckMenuItem(HMENU menu, UINT item, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags); // UINT(-1) when there is no such entry

} // namespace win
