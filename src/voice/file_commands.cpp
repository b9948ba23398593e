#include "voice/file_commands.h"

#include "platform/win/messagebox.h"
#include "platform/win/user/drop_files.h"
#include "platform/win/user/user.h"
#include "platform/win/wsprintf.h"
#include "program/captions.h"
#include "program/program.h"
#include "voice/file_dialog.h"
#include "voice/text_field.h"
#include "voice/voice_buffer.h"
#include "voice/voice_files.h"

#include <string>

namespace voice {

using app::appState;

namespace {

void sendCommand(win::HWND window, app::CommandId command) {
    win::SendMessage(window, win::WM_COMMAND, win::WPARAM(command), 0);
}

char foldUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The run time's bounded compare without regard to case: `last` and `current` over the length
// of `current`, the end of `last` counting as a difference.
bool isLastName(std::string_view last, std::string_view current) {
    // For a current name "ab.voc", a last name "AB.VOC" or "AB.VOC2" matches, and "AB.VO" does
    // not.
    if (last.size() < current.size()) return false;
    for (size_t i = 0; i < current.size(); ++i)
        if (foldUpper(last[i]) != foldUpper(current[i])) return false;
    return true;
}

// The names a Save As started from, put back when it saves nothing.
struct ChosenNames {
    app::NameText fileName{};
    app::PathText fileDirectory{};

    // Copies, not references, because the file dialog overwrites both fields in appState.
    static ChosenNames current() { return {appState.fileName, appState.fileDirectory}; }
    void restore() const {
        appState.fileName = fileName;
        appState.fileDirectory = fileDirectory;
    }
};

} // namespace

void confirmDiscard() {
    appState.cancelled = 0;
    if (!appState.isSaved) {
        char text[app::kNameTextSize + sizeof(kSaveNowQuestion)];
        win::wsprintf(text, kSaveNowQuestion, appState.fileName.data());
        const int answer = win::MessageBox(appState.mainWindow, text, app::kProgramCaption,
                                           win::MB_ICONQUESTION | win::MB_YESNOCANCEL);
        if (answer == win::IDCANCEL) {
            appState.cancelled = 1;
            return;
        }
        if (answer == win::IDYES) {
            sendCommand(appState.mainWindow, app::kCmdSave);
            if (appState.cancelled) return;
        }
    }
    if (appState.hasVoiceData) {
        sendCommand(appState.mainWindow, app::kCmdStop); // ends a playback from the image
        releaseVoiceBuffer(appState, app::driverContext());
        appState.isSaved = 1;
    }
}

void showRateControlsForImage() {
    const bool voiceBlock = appState.hasVoiceData && firstBlockIsVoiceData(appState);
    const int command = voiceBlock ? win::SW_SHOWNORMAL : win::SW_HIDE;
    win::ShowWindow(appState.rateScrollBar, command);
    win::ShowWindow(appState.rateText, command);
}

namespace {

// Open's steps around the loading: `load` reads a file into a new block (1) or reports why not
// (0), as loadVoiceFile does.
template <class Load>
void openWith(win::HWND window, Load load) {
    sendCommand(window, app::kCmdStop);
    confirmDiscard();
    if (appState.cancelled) return;
    // The rate belongs to a held image: hidden until one is loaded. The window shows at once that
    // the old image is gone, so that what stands behind the dialog and behind any message of the
    // loading is the state the program is in.
    showRateControlsForImage();
    win::InvalidateRect(window, nullptr, win::TRUE);
    win::UpdateWindow(window);
    if (load() && prepareLoadedImage(appState, app::driverContext())) {
        assignText(appState.lastFileName, textOf(appState.fileName));
        appState.hasVoiceData = 1;
        appState.isSaved = 1;
        showRateControlsForImage();
    }
    win::InvalidateRect(window, nullptr, win::TRUE);
}

} // namespace

void onOpen(win::HWND window, win::LPARAM) {
    openWith(window, loadVoiceFile);
}

void openNamedFile(win::HWND window, std::string_view path) {
    openWith(window, [path] { return loadNamedFile(path); });
}

void onDropFiles(win::HWND window, win::WPARAM wParam, win::LPARAM) {
    const auto drop = win::HDROP(wParam);
    // One image is held at a time: the first file of the drop is opened.
    std::string path;
    if (win::DragQueryFile(drop, win::kDragQueryCount, nullptr, 0) > 0) {
        path.resize(win::DragQueryFile(drop, 0, nullptr, 0));
        win::DragQueryFile(drop, 0, path.data(), win::UINT(path.size() + 1));
    }
    win::DragFinish(drop);
    if (!path.empty()) openNamedFile(window, path);
}

void onSave(win::HWND window, win::LPARAM) {
    sendCommand(window, app::kCmdStop);
    // Leaves `cancelled` alone: with nothing to write, confirmDiscard sees the 0 it set and goes
    // on.
    if (appState.isSaved || !appState.hasVoiceData) return;
    if (!isLastName(textOf(appState.lastFileName), textOf(appState.fileName))) {
        sendCommand(appState.mainWindow, app::kCmdSaveAs);
        return;
    }
    if (!saveVoiceFile()) appState.cancelled = 1;
}

void onSaveAs(win::HWND window, win::LPARAM) {
    sendCommand(window, app::kCmdStop);
    if (!appState.hasVoiceData) return;
    appState.cancelled = 0;
    const ChosenNames before = ChosenNames::current();
    if (!chooseVoiceFile(0)) {
        appState.cancelled = 1;
        return;
    }
    if (appState.fileExists) {
        const int answer =
            win::MessageBox(appState.mainWindow, kOverwriteQuestion, app::kProgramCaption,
                            win::MB_ICONQUESTION | win::MB_YESNOCANCEL);
        if (answer == win::IDCANCEL) {
            appState.cancelled = 1;
            before.restore();
            return;
        }
        if (answer == win::IDNO) {
            // The dialog again, from where this one started; that run decides `cancelled`.
            before.restore();
            sendCommand(appState.mainWindow, app::kCmdSaveAs);
            return;
        }
    }
    if (!saveVoiceFile()) {
        appState.cancelled = 1;
        before.restore();
        return;
    }
    assignText(appState.lastFileName, textOf(appState.fileName));
    win::InvalidateRect(appState.mainWindow, nullptr, win::TRUE);
}

namespace {
// Set while Exit sends the close it has already asked about.
bool gExitAsked = false;
} // namespace

bool confirmClose() {
    // True only while onExit's WM_CLOSE is being handled.
    if (gExitAsked) return true;
    confirmDiscard();
    return !appState.cancelled;
}

void onExit(win::HWND window, win::LPARAM) {
    appState.cancelled = 0;
    confirmDiscard();
    if (appState.cancelled) return;
    gExitAsked = true;
    win::SendMessage(window, win::WM_CLOSE, 0, 0);
    // SendMessage returns once the close has been handled, so the flag covers just that one
    // message and a later close asks again.
    gExitAsked = false;
}

} // namespace voice
