// A session for tests of the file dialog and the File commands.
//
// It binds a fresh machine, kernel and voice driver, answers message boxes from a script, registers
// the OPENFILE template, and makes a test main window whose procedure passes the File commands to
// their handlers and logs every command it is sent (Stop has no handler here, so it is only
// logged), with two child controls standing for the rate scroll bar and the rate text. The test
// runs in a fresh folder, which is its working directory.
//
// Dialogs are driven by steps (dialog_driver.h).
#pragma once

#include "dialog_driver.h"
#include "driver/voice_driver.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "program/program.h"
#include "resources/openfile_template.h"
#include "temp_folder.h"
#include "voice/file_commands.h"
#include "voice/text_field.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace voice::test {

using namespace win;
using app::appState;

inline std::vector<WORD>& commandLog() {
    static std::vector<WORD> log;
    return log;
}

inline LRESULT fileTestWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND) return DefWindowProc(window, message, wParam, lParam);
    commandLog().push_back(WORD(wParam));
    switch (wParam) {
    case app::kCmdOpen:
        onOpen(window, lParam);
        break;
    case app::kCmdSave:
        onSave(window, lParam);
        break;
    case app::kCmdSaveAs:
        onSaveAs(window, lParam);
        break;
    case app::kCmdExit:
        onExit(window, lParam);
        break;
    default:
        break;
    }
    return 0;
}

// Answers from the script like ScriptedPresenter, and notes how many commands the window had been
// sent when each box was shown.
class NotingPresenter : public ScriptedPresenter {
public:
    int present(HWND owner, const std::string& text, const std::string& caption,
                UINT style) override {
        commandsBefore.push_back(commandLog().size());
        return ScriptedPresenter::present(owner, text, caption, style);
    }
    std::vector<size_t> commandsBefore;
};

class FileSession : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        kernel.emplace(machine);
        voiceDriver.emplace(machine);
        app::bindVoiceDriver(&*voiceDriver);
        app::resetProgram();
        previousPresenter = setMessageBoxPresenter(&presenter);
        resources::registerOpenFileTemplate();
        commandLog().clear();

        WNDCLASS wc;
        wc.lpfnWndProc = fileTestWindowProc;
        wc.hInstance = 1;
        wc.lpszClassName = "FileTestWindow";
        RegisterClass(&wc);
        openMainWindow();

        dialogs.emplace();
        startDirectory = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }

    // The test's main window with its two rate controls, shown; it becomes `mainWindow`.
    void openMainWindow() {
        window = CreateWindow("FileTestWindow", "Parvane", WS_OVERLAPPEDWINDOW, 20, 20, 480, 360, 0,
                              0, 1, nullptr);
        appState.mainWindow = window;
        appState.instanceHandle = 1;
        appState.rateScrollBar =
            CreateWindow("SCROLLBAR", "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 10, 200, 16, window,
                         HMENU(app::kCmdRateScrollBar), 1, nullptr);
        appState.rateText = CreateWindow("STATIC", "8000 Hz", WS_CHILD | WS_VISIBLE, 10, 30, 200,
                                         16, window, HMENU(app::kCmdRateText), 1, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        pumpMessages();
    }

    void TearDown() override {
        std::filesystem::current_path(startDirectory);
        dialogs.reset();
        clearDialogHooks();
        resetUser();
        setMessageBoxPresenter(previousPresenter);
        app::resetProgram();
        app::bindVoiceDriver(nullptr);
        voiceDriver.reset();
        kernel.reset();
    }

    void then(DialogStep step) { dialogs->then(std::move(step)); }
    int dialogsOpened() const { return dialogs->opened(); }

    void command(app::CommandId id) { SendMessage(window, WM_COMMAND, WPARAM(id), 0); }
    size_t count(app::CommandId id) const {
        size_t n = 0;
        for (WORD c : commandLog()) n += c == id;
        return n;
    }

    std::string path(const std::string& name) const { return folder.file(name); }
    // The folder as the working directory spells it (links resolved), with the '/' that ends a
    // directory.
    std::string folderPath() const {
        return std::filesystem::canonical(folder.path()).string() + "/";
    }
    static std::string text(const auto& field) { return std::string(textOf(field)); }

    wintest::TempFolder folder;
    pc::Machine machine{machineConfig()};
    std::optional<ScopedKernel> kernel;
    std::optional<driver::VoiceDriver> voiceDriver;
    NotingPresenter presenter;
    MessageBoxPresenter* previousPresenter = nullptr;
    std::filesystem::path startDirectory;
    HWND window = 0;
    std::optional<DialogSteps> dialogs;
};

} // namespace voice::test
