// Message boxes shown as Qt message boxes, for the KERNEL stand-in's MessageBox seam.
//
// The style word picks the icon (MB_ICONHAND critical, MB_ICONEXCLAMATION warning,
// MB_ICONQUESTION question, MB_ICONASTERISK information), the buttons (OK, OK/Cancel, Yes/No,
// Yes/No/Cancel, Abort/Retry/Ignore, Retry/Cancel) and the default button (MB_DEFBUTTON1..3).
// The answer is the platform's id of the button pressed (IDOK, IDYES, ...). Escape answers
// IDCANCEL where there is a Cancel button and IDOK for a lone OK. The box is modal over the whole
// program and runs the message queue while it is open, so timers and the idle hook keep going.
// Button texts carry '&' mnemonics as the platform's do. beep() is the host's bell.
#pragma once

#include "platform/win/messagebox.h"

namespace win {

class QtMessageBoxPresenter : public MessageBoxPresenter {
public:
    int present(HWND owner, const std::string& text, const std::string& caption,
                UINT style) override;
    void beep(UINT type) override;
};

// The buttons of a style, left to right, as platform ids.
std::vector<int> messageBoxButtons(UINT style);

} // namespace win
