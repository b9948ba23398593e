// What the settings dialogs' tests share: driving an open dialog step by step as a user would,
// and a program without its main window: the test PC of the program's tests (tests/app), the
// program's resources, and a stand-in for the main window that records the commands and scroll
// messages it is sent, since their handlers belong to other routine groups.
//
// A dialog is driven from its own modal loop: once it is shown, each step runs in turn, one
// timer tick apart, so the dialog manager's own closing takes effect between two steps as it
// would between two clicks. A dialog that closes before its last step, or stays open after it,
// fails the test (it is then ended, so no test waits in the modal loop).
#pragma once

#include "../program/program_rig.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "program/program.h"

#include <QTest>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace settingstest {

inline constexpr win::HINSTANCE kInstance = 1;

// A user's action on the open dialog, with the checks that belong to it.
using Step = std::function<void(win::HWND dialog)>;

// The result a dialog gets when it was left open after the last step.
inline constexpr int kLeftOpen = 0x7E57;

// Runs `open`, which opens the dialog `templateName`, with `steps` as the user's actions on it.
void runDialog(const char* templateName, std::vector<Step> steps,
               const std::function<void()>& open);

// The user's mouse click on a control of the dialog, and a key pressed on one.
void click(win::HWND dialog, int id);
void key(win::HWND dialog, int id, Qt::Key k);
Step clickOn(int id);
// The user empties the record format dialog's rate field and types `text` into it.
Step typeRate(std::string text);

// A message the main window's stand-in was sent.
struct Sent {
    win::UINT message = 0;
    win::WPARAM wParam = 0;
    win::LPARAM lParam = 0;
    friend bool operator==(const Sent&, const Sent&) = default;
};

class SettingsProgram : public apptest::ProgramRig {
public:
    // `cardSetting`: the card's jumpers and faults, as PARVANE_CARD takes them.
    explicit SettingsProgram(const std::string& cardSetting = "");
    ~SettingsProgram();

    // The start-up's sound system, with WIN.INI holding this line and port.
    void startSoundSystem(uint8_t irqLine, uint16_t basePort);

    // Runs `command` (a command handler of the main window) with `steps` on its dialog.
    void runCommand(const char* templateName, std::vector<Step> steps, app::CommandHandler command);

    // What the main window's stand-in was sent, in order, and what of it came before the dialog
    // opened (set by runCommand).
    const std::vector<Sent>& sent() const { return sent_; }
    void clearSent() { sent_.clear(); }
    std::vector<Sent> sentBeforeDialog;

    std::optional<std::string> winIniText() const;
    bool cardAnswers() { return app::callDriver(driver::DriverFunction::Speaker) == 0; }
    // Writes of 1 to the DSP reset port at `basePort` since the bus began keeping events.
    unsigned resetsAt(uint16_t basePort);
    std::vector<std::string> boxTexts();

    win::HWND mainWindow = 0;

private:
    static win::LRESULT mainWindowProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);
    static std::vector<Sent> sent_;
};

} // namespace settingstest
