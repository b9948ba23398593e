#include "voice/file_dialog.h"

#include "platform/win/messagebox.h"
#include "platform/win/user/dir_listing.h"
#include "platform/win/user/user.h"
#include "program/program.h"
#include "resources/openfile_template.h"
#include "voice/text_field.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace voice {

namespace fs = std::filesystem;

using app::appState;
using win::HWND;

namespace {

// The dialog's own record, beside the AppState fields it shares with its callers.
struct FileDialogState {
    std::string defaultExtension; // appended to a typed name that is not found
    win::UINT listAttributes = 0; // DDL_ attributes of the listing step
    fs::path startDirectory;      // the working directory when the dialog opened; empty if unknown
};
FileDialogState dialogState;

constexpr char kSaveLabel[] = "Save File Name:";
constexpr char kStartPattern[] = "*.voc";
constexpr char kVocPattern[] = "*.VOC";
constexpr char kSndPattern[] = "*.SND";

// How the dialog turns a name down: it shows no message boxes.
void refuse() {
    win::MessageBeep(0);
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return win::asciiUpper(a) == win::asciiUpper(b);
}

// The listing step: fills the list and the directory text, changes the working directory to the
// text's directory part and rewrites the text to its pattern. False, changing nothing, when the
// text cannot be listed (a plain file name, a directory that does not exist).
bool listText(HWND dialog, app::PathText& text) {
    return win::DlgDirList(dialog, text, resources::kOpenFileList, resources::kOpenFileDirectory,
                           dialogState.listAttributes) != 0;
}

void showInNameField(HWND dialog, const app::PathText& text) {
    win::SetDlgItemText(dialog, resources::kOpenFileName, text.data());
}

// A pattern that was just listed becomes the current one and goes into the name field. It is
// never longer than the text it came from, which fitted the same size.
void takePattern(HWND dialog, const app::PathText& listed) {
    assignText(appState.pathSpec, textOf(listed));
    showInNameField(dialog, appState.pathSpec);
}

void restoreWorkingDirectory() {
    std::error_code ignored; // nothing better to do than stay where the dialog left off
    if (!dialogState.startDirectory.empty()) fs::current_path(dialogState.startDirectory, ignored);
}

// The regular file `name` in `directory` (empty: the working directory), as the file system
// spells it: the exact spelling if there is one, else the first in byte order of those that
// differ from it only in the case of a to z.
std::optional<std::string> findFile(std::string_view directory, std::string_view name) {
    const fs::path where = directory.empty() ? fs::path(".") : fs::path(directory);
    std::optional<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!sameIgnoringCase(entry, name)) continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        if (entry == name) return entry;
        if (!found || entry < *found) found = entry;
    }
    return found;
}

// Reads a control's whole text into `text`; false when it does not fit.
bool readControlText(HWND dialog, int id, app::PathText& text) {
    const win::LRESULT length = win::SendDlgItemMessage(dialog, id, win::WM_GETTEXTLENGTH, 0, 0);
    if (length < 0 || size_t(length) >= text.size()) return false;
    win::GetDlgItemText(dialog, id, text.data(), int(text.size()));
    return true;
}

void onInitDialog(HWND dialog) {
    std::error_code ec;
    dialogState.startDirectory = fs::current_path(ec);
    win::SendDlgItemMessage(dialog, resources::kOpenFileName, win::EM_LIMITTEXT,
                            win::WPARAM(app::kPathTextSize - 1), 0);
    listText(dialog, appState.pathSpec);
    const bool vocPattern = textOf(appState.pathSpec).find(".VOC") != std::string_view::npos;
    win::CheckRadioButton(dialog, resources::kOpenFileVocButton, resources::kOpenFileSndButton,
                          vocPattern ? resources::kOpenFileVocButton
                                     : resources::kOpenFileSndButton);
    if (!appState.isOpenDialog) win::SetDlgItemText(dialog, resources::kOpenFileLabel, kSaveLabel);
    showInNameField(dialog, appState.pathSpec);
}

void onOk(HWND dialog) {
    app::PathText text{};
    if (!readControlText(dialog, resources::kOpenFileName, text)) return refuse();
    const size_t typedLength = textOf(text).size();
    if (typedLength == 0) return refuse();

    // A name ending in '/' is a directory, listed with the current pattern.
    if (*win::AnsiPrev(text.data(), text.data() + typedLength) == '/' &&
        !appendText(text, textOf(appState.pathSpec)))
        return refuse();
    if (hasWildcard(textOf(text))) {
        if (listText(dialog, text))
            takePattern(dialog, text);
        else
            refuse();
        return;
    }
    if (listText(dialog, text)) { // the name of a directory
        takePattern(dialog, text);
        return;
    }
    text[typedLength] = '\0'; // without a pattern appended above

    const std::string_view typed = textOf(text);
    const size_t slash = typed.rfind('/');
    const std::string_view directoryPart =
        slash == std::string_view::npos ? std::string_view() : typed.substr(0, slash + 1);
    std::string name(slash == std::string_view::npos ? typed : typed.substr(slash + 1));
    if (name.empty()) return refuse();

    std::optional<std::string> found = findFile(directoryPart, name);
    if (!found) found = findFile(directoryPart, name + dialogState.defaultExtension);
    if (found) {
        name = *found;
    } else if (appState.isOpenDialog) {
        return refuse();
    } else {
        win::OemToAnsi(name.c_str(), name.data());
    }

    // The directory: the one shown, followed by the typed directory part; a typed part that
    // starts at the root stands alone.
    app::PathText directory{};
    if (directoryPart.empty() || directoryPart.front() != '/') {
        if (!readControlText(dialog, resources::kOpenFileDirectory, directory) ||
            textOf(directory).empty())
            return refuse();
        if (textOf(directory).back() != '/' && !appendText(directory, "/")) return refuse();
    }
    if (!appendText(directory, directoryPart)) return refuse();
    // The file is opened by the whole path, so that must fit as well.
    if (name.size() >= app::kNameTextSize ||
        textOf(directory).size() + name.size() >= app::kPathTextSize)
        return refuse();

    assignText(appState.fileDirectory, textOf(directory));
    assignText(appState.fileName, name);
    appState.fileExists = found ? 1 : 0;
    appState.isVocType = win::IsDlgButtonChecked(dialog, resources::kOpenFileVocButton) ? 1 : 0;
    restoreWorkingDirectory();
    win::EndDialog(dialog, 1);
}

void onCancel(HWND dialog) {
    restoreWorkingDirectory();
    assignText(appState.fileName, textOf(appState.previousFileName));
    win::EndDialog(dialog, 0);
}

void onNameFieldChange(HWND dialog, HWND field) {
    const bool hasText = win::SendMessage(field, win::WM_GETTEXTLENGTH, 0, 0) != 0;
    win::EnableWindow(win::GetDlgItem(dialog, win::IDOK), hasText ? win::TRUE : win::FALSE);
}

// A click puts the entry into the name field; a double click opens a directory, or accepts a
// file as OK does. A directory's entry carries the current pattern.
void onListNotification(HWND dialog, win::WORD notification) {
    if (notification != win::LBN_SELCHANGE && notification != win::LBN_DBLCLK) return;
    app::PathText text{};
    const bool isDirectory = win::DlgDirSelect(dialog, text, resources::kOpenFileList) != 0;
    if (textOf(text).empty()) return; // nothing selected
    if (isDirectory && !appendText(text, textOf(appState.pathSpec))) return refuse();
    if (notification == win::LBN_SELCHANGE) {
        showInNameField(dialog, text);
    } else if (isDirectory) {
        listText(dialog, text);
        showInNameField(dialog, appState.pathSpec);
    } else {
        showInNameField(dialog, text);
        win::SendMessage(dialog, win::WM_COMMAND, win::WPARAM(win::IDOK), 0);
    }
}

void onTypeButton(HWND dialog, int button) {
    win::CheckRadioButton(dialog, resources::kOpenFileVocButton, resources::kOpenFileSndButton,
                          button);
    assignText(appState.pathSpec,
               button == resources::kOpenFileVocButton ? kVocPattern : kSndPattern);
    listText(dialog, appState.pathSpec);
    showInNameField(dialog, appState.pathSpec);
}

} // namespace

int runFileDialog(win::HINSTANCE instance, win::HWND owner, std::string_view startSpec,
                  std::string_view defaultExtension, win::UINT listAttributes,
                  app::PathText& directory, app::NameText& name) {
    if (!assignText(appState.pathSpec, startSpec)) return 0;
    dialogState = FileDialogState{};
    dialogState.defaultExtension = std::string(defaultExtension);
    assignText(appState.previousFileName, textOf(appState.fileName));
    dialogState.listAttributes = listAttributes;
    appState.fileExists = 0;

    const win::DLGPROC proc = win::MakeProcInstance(FILEOPENDLGPROC, instance);
    const int result = win::DialogBox(instance, resources::kOpenFileTemplate, owner, proc);
    win::FreeProcInstance(proc);

    assignText(directory, textOf(appState.fileDirectory));
    assignText(name, textOf(appState.fileName));
    return result == 1 ? 1 : 0;
}

int chooseVoiceFile(app::Flag isOpenDialog) {
    // The working directory and the pattern; the pattern alone means the same where the whole
    // does not fit, or the working directory cannot be told.
    app::PathText here{};
    const bool known = ::getcwd(here.data(), here.size()) != nullptr;
    app::PathText& spec = appState.pathSpec;
    const bool fits = known && assignText(spec, textOf(here)) &&
                      (textOf(spec).back() == '/' || appendText(spec, "/")) &&
                      appendText(spec, kStartPattern);
    if (!fits) assignText(spec, kStartPattern);
    appState.isOpenDialog = isOpenDialog;
    return runFileDialog(appState.instanceHandle, appState.mainWindow, textOf(spec),
                         kDefaultExtension, kFileListAttributes, appState.fileDirectory,
                         appState.fileName);
}

win::BOOL FILEOPENDLGPROC(HWND dialog, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    if (message == win::WM_INITDIALOG) {
        onInitDialog(dialog);
        return win::TRUE;
    }
    if (message != win::WM_COMMAND) return win::FALSE;
    const win::WORD notification = win::HIWORD(win::DWORD(lParam));
    switch (int(wParam)) {
    case win::IDOK:
        onOk(dialog);
        return win::TRUE;
    case win::IDCANCEL:
        onCancel(dialog);
        return win::TRUE;
    case resources::kOpenFileName:
        if (notification == win::EN_CHANGE)
            onNameFieldChange(dialog, HWND(win::LOWORD(win::DWORD(lParam))));
        return win::TRUE;
    case resources::kOpenFileList:
        onListNotification(dialog, notification);
        return win::TRUE;
    case resources::kOpenFileVocButton:
    case resources::kOpenFileSndButton:
        onTypeButton(dialog, int(wParam));
        return win::TRUE;
    default:
        return win::FALSE;
    }
}

} // namespace voice
