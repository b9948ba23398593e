// The dialog manager's keyboard rules, as plain functions over a dialog's controls in their
// template order.
//
// Tab and Shift+Tab move to the next or previous control with WS_TABSTOP, wrapping around. A tab
// stop on a radio button stands for its group: the focus goes to the group's checked button, if
// one is, so that it lands on the current choice (as later versions of the platform do; the
// first ones went to the tab stop itself, checked or not). The arrow keys move within the group of
// the focused control (a group starts at a control with WS_GROUP, or at the first control, and runs
// up to the next WS_GROUP), wrapping around, unless the focused control uses the arrows itself
// (edit, list box, combo box, scroll bar). Only visible, enabled controls that take the focus (not
// statics, not group boxes) are candidates. Enter gives the id of the focused push button, else the
// first default push button's, else IDOK (1); Escape always gives IDCANCEL (2).
#pragma once

#include "platform/win/win_types.h"

#include <span>

namespace win {

struct DialogItem {
    WORD id = 0;
    DWORD style = 0;
    bool enabled = true;
    bool visible = true;
    bool takesFocus = true;
    bool wantsArrows = false;
    bool isPushButton = false;
    bool isDefaultPushButton = false;
    bool isRadioButton = false;
    bool checked = false; // radio buttons
};

// Indices into `items`; -1 when there is none. `current` may be -1 (nothing focused).
int nextTabItem(std::span<const DialogItem> items, int current, bool backwards);
int nextGroupItem(std::span<const DialogItem> items, int current, bool backwards);
WORD enterCommand(std::span<const DialogItem> items, int focused);

} // namespace win
