// Modal dialogs made from templates, and the calls a dialog procedure uses on its controls.
//
// DialogBox finds the template by name (case ignored), converts its dialog units to pixels with
// the dialog font's base units, creates the dialog (placed relative to the owner's client area)
// and its controls in template order, sends WM_INITDIALOG (wParam: the first control with
// WS_TABSTOP, which gets the focus when the procedure answers TRUE, or the checked button of its
// radio group once the procedure has checked one), shows the dialog and runs a modal loop until
// EndDialog. The loop runs the message queue, so the owner's timers keep ticking, its paints
// happen and the idle hook keeps running; the owner counts as disabled meanwhile. DialogBox
// returns EndDialog's result, or -1 when the template is unknown or names a class that does not
// exist.
//
// The dialog procedure answers TRUE for what it handled; for FALSE the dialog's defaults apply:
// WM_CLOSE (the caption's close box) becomes WM_COMMAND IDCANCEL. Keys (see
// dialog_navigation.h): Enter sends WM_COMMAND with the default command (MessageBeep(0) and
// nothing when that button is disabled), Escape WM_COMMAND IDCANCEL, both with the control of
// that id (if any) in the low word of lParam and 0 in the high word; Tab and the arrows move the
// focus; an arrow onto a radio button clicks it (BN_CLICKED), so the procedure checks it. A focus
// move of the dialog manager selects the whole text of an edit. The focused push button wears
// the default button's frame, the template's default push button while the focus is elsewhere;
// the focused control is marked from the start, not only after the first Tab.
//
// MakeProcInstance and FreeProcInstance have nothing to do on this host: a procedure is callable
// as it is.
#pragma once

#include "platform/win/user/dialog_units.h"
#include "platform/win/user/window.h"

#include <type_traits>

namespace win {

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

template <class Proc>
Proc MakeProcInstance(Proc proc, HINSTANCE) {
    return proc;
}
template <class Proc>
void FreeProcInstance(Proc) {}

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc);
int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                   LPARAM initParam);
BOOL EndDialog(HWND dialog, int result);

HWND GetDlgItem(HWND dialog, int id); // the first control with that id; 0 if none
void SetDlgItemText(HWND dialog, int id, LPCSTR text);
int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int maxCount);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, const void* pointer);
template <class Integer>
requires std::is_integral_v<Integer> LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message,
                                                                WPARAM wParam, Integer lParam) {
    return SendDlgItemMessage(dialog, id, message, wParam, LPARAM(lParam));
}
void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);
void CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// The system font's base units, x in the low word, y in the high word.
DWORD GetDialogBaseUnits();
BaseUnits dialogBaseUnits(HWND dialog); // the dialog's own font's; the system font's otherwise
void MapDialogRect(HWND dialog, RECT* rect);

} // namespace win
