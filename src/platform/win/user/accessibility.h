// What assistive technology is told about windows beyond their texts. These calls are the host's,
// not the platform's, which had no way to say any of it.
//
// Every control is the Qt widget it is, seen through Qt's accessibility interfaces: a button is
// named by its text (without the '&' of its mnemonic), a list by its lines. setAccessibleName
// names a control whose text does not say what it is: a scroll bar, which has none, is named by
// the label; a static that shows a value is named by the label followed by a space and the text
// it shows, kept as the text changes. setAccessibleDescription gives any window a longer text.
//
// setAccessiblePicture makes the part `area` of a window's client area, where the program draws a
// picture, an element of its own for assistive technology, a child of the client area with the
// name given and the description `describe` answers at the moment it is asked (so it follows the
// program's data without a call at every change). It takes no input and draws nothing. A call
// with an empty name removes it; each window has at most one.
//
// Calls on a handle that is not a window change nothing.
#pragma once

#include "platform/win/user/window.h"

#include <functional>
#include <string>
#include <string_view>

namespace win {

void setAccessibleName(HWND window, std::string_view label);
void setAccessibleDescription(HWND window, std::string_view description);
void setAccessiblePicture(HWND window, const RECT& area, std::string_view name,
                          std::function<std::string()> describe);

} // namespace win
