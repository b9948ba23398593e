// MessageBox and MessageBeep as a seam: one presenter at a time shows them.
//
// The console presenter (standard error, answers with the box's default button) serves the
// tools and is the one in force until another is set; the scripted presenter serves tests; the
// Qt presenter comes with the USER stand-in. Styles and answers use the platform's values.
#pragma once

#include "win_types.h"

#include <deque>
#include <string>
#include <vector>

namespace win {

// Buttons (low nibble) and icons of the style word.
inline constexpr UINT MB_OK = 0x0000;
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_ABORTRETRYIGNORE = 0x0002;
inline constexpr UINT MB_YESNOCANCEL = 0x0003;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_RETRYCANCEL = 0x0005;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr UINT MB_DEFBUTTON1 = 0x0000;
inline constexpr UINT MB_DEFBUTTON2 = 0x0100;
inline constexpr UINT MB_DEFBUTTON3 = 0x0200;
inline constexpr UINT MB_APPLMODAL = 0x0000;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
inline constexpr UINT MB_TYPEMASK = 0x000F;
inline constexpr UINT MB_ICONMASK = 0x00F0;
inline constexpr UINT MB_DEFMASK = 0x0F00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRecord {
    HWND owner = 0;
    std::string text;
    std::string caption;
    UINT style = 0;
    int answer = 0;
};

class MessageBoxPresenter {
public:
    virtual ~MessageBoxPresenter() = default;
    virtual int present(HWND owner, const std::string& text, const std::string& caption,
                        UINT style) = 0;
    virtual void beep(UINT /*type*/) {}
};

// The answer a box gives when nobody chooses: its default button.
int defaultAnswer(UINT style);

// Writes "caption: text" to standard error and answers with the default button.
class ConsolePresenter : public MessageBoxPresenter {
public:
    int present(HWND owner, const std::string& text, const std::string& caption,
                UINT style) override;
};

// Answers from a queue (the default button once it is empty) and records every box.
class ScriptedPresenter : public MessageBoxPresenter {
public:
    void queue(int answer) { answers_.push_back(answer); }
    int present(HWND owner, const std::string& text, const std::string& caption,
                UINT style) override;
    void beep(UINT type) override { beeps_.push_back(type); }
    const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }
    const std::vector<UINT>& beeps() const { return beeps_; }
    void clear() {
        boxes_.clear();
        beeps_.clear();
        answers_.clear();
    }

private:
    std::deque<int> answers_;
    std::vector<MessageBoxRecord> boxes_;
    std::vector<UINT> beeps_;
};

// Installs a presenter (null restores the console presenter); returns the previous one.
MessageBoxPresenter* setMessageBoxPresenter(MessageBoxPresenter* presenter);
MessageBoxPresenter& messageBoxPresenter();

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style);
void MessageBeep(UINT type);

} // namespace win
