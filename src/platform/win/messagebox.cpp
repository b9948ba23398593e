/*
 * Routes boxes and beeps to the presenter in force: the one in `installed`, or a console presenter
 * made on first use when that pointer is null. The presenter is not owned here, so whoever
 * installs one keeps it alive until another takes its place. The console and scripted presenters
 * both fall back on defaultAnswer(), which reads the answer from the style word alone.
 */
#include "messagebox.h"

#include <array>
#include <cstdio>

namespace win {

namespace {

ConsolePresenter& consolePresenter() {
    static ConsolePresenter console;
    return console;
}

MessageBoxPresenter* installed = nullptr;

} // namespace

int defaultAnswer(UINT style) {
    // The buttons of each box type, left to right; MB_DEFBUTTONn picks the n-th.
    static constexpr std::array<std::array<int, 3>, 6> kButtons = {{
        {IDOK, 0, 0},
        {IDOK, IDCANCEL, 0},
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL},
        {IDYES, IDNO, 0},
        {IDRETRY, IDCANCEL, 0},
    }};
    const UINT type = style & MB_TYPEMASK;
    if (type >= kButtons.size()) return IDOK;
    const auto& buttons = kButtons[type];
    const UINT which = (style & MB_DEFMASK) >> 8;
    // 0x0103 gives type 3 and which 1, so IDNO; 0x0200 asks for a third button that a plain OK box
    // lacks and gets the first, IDOK.
    return which < buttons.size() && buttons[which] != 0 ? buttons[which] : buttons[0];
}

int ConsolePresenter::present(HWND, const std::string& text, const std::string& caption,
                              UINT style) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return defaultAnswer(style);
}

int ScriptedPresenter::present(HWND owner, const std::string& text, const std::string& caption,
                               UINT style) {
    int answer = defaultAnswer(style);
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    boxes_.push_back(MessageBoxRecord{owner, text, caption, style, answer});
    return answer;
}

MessageBoxPresenter* setMessageBoxPresenter(MessageBoxPresenter* presenter) {
    // Taken before the switch; with nothing installed this is the console presenter, so the result
    // is never null.
    MessageBoxPresenter* previous = &messageBoxPresenter();
    installed = presenter;
    return previous;
}

MessageBoxPresenter& messageBoxPresenter() {
    return installed ? *installed : consolePresenter();
}

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    // The platform captions a box without one "Error".
    return messageBoxPresenter().present(owner, text ? text : "", caption ? caption : "Error",
                                         style);
}

void MessageBeep(UINT type) {
    messageBoxPresenter().beep(type);
}

} // namespace win
