// The built-in control classes, each a real Qt control that behaves as the platform's own.
//
// Every control tells its parent what the user did with WM_COMMAND (id in wParam; the control's
// handle in the low word of lParam, the notification in the high word) or, for a scroll bar,
// WM_HSCROLL/WM_VSCROLL. Program calls never notify, except where the platform does (WM_SETTEXT
// on an edit sends EN_CHANGE).
//
// "BUTTON": push buttons (BS_PUSHBUTTON, BS_DEFPUSHBUTTON) send BN_CLICKED. Radio buttons and check
//   boxes send BN_CLICKED and change their check only through BM_SETCHECK (CheckRadioButton),
//   except the automatic kinds (BS_AUTORADIOBUTTON checks itself and clears the other automatic
//   radio buttons of its group; BS_AUTOCHECKBOX toggles). BS_GROUPBOX is a frame with a title.
// "STATIC": SS_LEFT, SS_CENTER, SS_RIGHT text (wrapped at words, '&' marks no mnemonic but "&&"
//   shows one '&', unless SS_NOPREFIX), SS_LEFTNOWORDWRAP, SS_ICON (the text names the icon).
// "EDIT": one line. EM_LIMITTEXT (0: 32767 bytes) bounds what the user can type; text from the
//   program is kept and shown whole, even past the limit, and selected when the edit has the
//   focus, so that typing replaces it. WM_SETTEXT and the user's typing send EN_CHANGE;
//   WM_GETTEXTLENGTH, EM_GETSEL, EM_SETSEL. The text scrolls sideways as needed, with or without
//   ES_AUTOHSCROLL: a host path rarely fits the field.
// "LISTBOX": one selection. LB_ADDSTRING (sorted with LBS_SORT, without regard to case),
//   LB_INSERTSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_SETCURSEL, LB_GETCURSEL, LB_GETTEXT (the
//   buffer must hold LB_GETTEXTLEN + 1 bytes), LB_GETTEXTLEN, LB_GETCOUNT, LB_FINDSTRING (prefix,
//   case ignored), LB_GETITEMDATA, LB_SETITEMDATA. With LBS_NOTIFY the user's choice sends
//   LBN_SELCHANGE and a double click LBN_DBLCLK. Lines are shown whole, never ended in dots; a
//   line wider than the box brings a horizontal scroll bar.
// "COMBOBOX": CBS_DROPDOWNLIST (and the other kinds, shown as one). CB_ADDSTRING, CB_INSERTSTRING,
//   CB_DELETESTRING, CB_RESETCONTENT, CB_SETCURSEL, CB_GETCURSEL, CB_GETCOUNT, CB_GETLBTEXT,
//   CB_GETLBTEXTLEN. A choice by the user that changes the selection sends CBN_SELCHANGE. The
//   height given at creation includes the dropped list; the control itself is one line high.
// "SCROLLBAR": SBS_HORZ or SBS_VERT. The thumb moves only when the program sets it
//   (SetScrollPos); the user's actions arrive as SB_LINEUP ... SB_BOTTOM, SB_THUMBTRACK while the
//   thumb is dragged and SB_THUMBPOSITION where it is dropped (the position in the low word of
//   lParam, the bar's handle in the high word), and SB_ENDSCROLL when the action is over. With
//   the focus, the keys send the platform's codes: Left and Up SB_LINEUP, Right and Down
//   SB_LINEDOWN, Page Up and Page Down SB_PAGEUP and SB_PAGEDOWN, Home SB_TOP, End SB_BOTTOM, and
//   SB_ENDSCROLL when the key is let go. The default range is 0 to 0.
//
// Keyboard: in a dialog, the dialog manager's keys (dialog_navigation.h) over the WS_TABSTOP
// controls. In a window without a dialog manager, such as a program's main window, Tab and
// Shift+Tab go through every visible, enabled control that takes the focus (not statics, not
// group boxes), in creation order, with or without WS_TABSTOP, as the host's desktop expects;
// Space presses the focused button, as the platform's buttons do. The focused control is always
// marked.
//
// LB_ERR / CB_ERR answer an index out of range; every failure leaves the control as it was.
#pragma once

#include "platform/win/user/window.h"

namespace win {

inline constexpr UINT LB_GETITEMDATA = WM_USER + 26;
inline constexpr UINT LB_SETITEMDATA = WM_USER + 27;
inline constexpr int kDefaultEditLimit = 32767;

// For SB_CTL on a scroll bar control; SB_HORZ and SB_VERT (a window's own bars) are not kept.
void SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw);
int SetScrollPos(HWND window, int bar, int position, BOOL redraw); // the earlier position
int GetScrollPos(HWND window, int bar);
void GetScrollRange(HWND window, int bar, int* minimum, int* maximum);

} // namespace win
