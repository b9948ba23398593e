#include "voice/voice_files.h"

#include "platform/win/files.h"
#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "platform/win/wsprintf.h"
#include "program/captions.h"
#include "program/program.h"
#include "voice/file_dialog.h"
#include "voice/text_field.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <optional>
#include <string>
#include <unistd.h>

namespace voice {

using app::appState;

namespace {

enum class Direction { FileToImage, ImageToFile };

// Moves `length` bytes between the open file and the image from `start`: whole pieces, then one
// call for the rest. False at the first call that moves fewer bytes than it asked for.
bool moveInPieces(win::HFILE file, pc::FarPtr start, uint32_t length, Direction direction) {
    const uint32_t pieces = length / kFilePieceSize;
    for (uint32_t i = 0; i <= pieces; ++i) {
        const auto count = win::UINT(i < pieces ? kFilePieceSize : length % kFilePieceSize);
        const pc::FarPtr at = pc::hugeAdvance(start, i * kFilePieceSize);
        const win::UINT moved = direction == Direction::FileToImage ? win::_lread(file, at, count)
                                                                    : win::_lwrite(file, at, count);
        if (moved != count) return false;
    }
    return true;
}

void report(const char* format, win::UINT icon = win::MB_ICONHAND) {
    char text[app::kNameTextSize + 128]; // every message with the longest name
    win::wsprintf(text, format, appState.fileName.data());
    win::MessageBox(appState.mainWindow, text, app::kErrorCaption, icon);
}

// Opens `fileDirectory` + `fileName`; HFILE_ERROR also when the path is too long to name a file.
win::HFILE openChosenFile(win::UINT style) {
    const std::string path =
        std::string(textOf(appState.fileDirectory)) + std::string(textOf(appState.fileName));
    if (path.size() >= win::kHostPathSize) return win::HFILE_ERROR;
    win::OFSTRUCT of;
    return win::OpenFile(path.c_str(), &of, style);
}

} // namespace

bool isRawName(std::string_view name) {
    const std::string_view extension = kRawExtension;
    if (name.size() < extension.size()) return false;
    const std::string_view end = name.substr(name.size() - extension.size());
    for (size_t i = 0; i < end.size(); ++i) {
        const char c = end[i] >= 'A' && end[i] <= 'Z' ? char(end[i] - 'A' + 'a') : end[i];
        if (c != extension[i]) return false;
    }
    return true;
}

uint16_t loadVoiceFile() {
    if (!chooseVoiceFile(1)) return 0;
    return loadChosenFile();
}

uint16_t loadNamedFile(std::string_view path) {
    // What the dialog leaves behind in open mode.
    assignText(appState.previousFileName, textOf(appState.fileName));
    appState.isOpenDialog = 1;
    // A folder named with a slash behind it, as a shell completes it, is named by its last part,
    // so that the message names it.
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::string directory(slash == std::string_view::npos ? std::string_view()
                                                          : path.substr(0, slash + 1));
    // The directory as the dialog gives it: a whole path, ending in '/'.
    if (directory.empty() || directory.front() != '/') {
        char here[win::kHostPathSize];
        if (::getcwd(here, sizeof here)) {
            const std::string_view cwd = here;
            directory = std::string(cwd) + (cwd.ends_with('/') ? "" : "/") + directory;
        }
    }
    // A name or directory that does not fit its field is not cut: a cut path names another file.
    const bool whole = directory.starts_with('/') && assignText(appState.fileName, name) &&
                       assignText(appState.fileDirectory, directory);
    if (!whole) {
        assignText(appState.fileName, name.substr(0, app::kNameTextSize - 1));
        report(kOpenError);
        return 0;
    }
    appState.isVocType = isRawName(name) ? 0 : 1;
    appState.fileExists = openChosenFile(win::OF_EXIST) != win::HFILE_ERROR ? 1 : 0;
    return loadChosenFile();
}

uint16_t loadChosenFile() {
    const win::HFILE file = openChosenFile(win::OF_READ | win::OF_PROMPT | win::OF_CANCEL);
    if (file == win::HFILE_ERROR) {
        report(kOpenError);
        return 0;
    }
    const win::LONG length = win::filelength(file);
    if (length < 0) {
        win::_lclose(file);
        report(kReadError);
        return 0;
    }
    const pc::FarPtr at = createLoadingBuffer(appState, app::driverContext(), uint32_t(length));
    if (at.isNull()) {
        win::_lclose(file);
        return 0;
    }
    const bool whole = moveInPieces(file, at, appState.imageLength, Direction::FileToImage);
    win::_lclose(file);
    if (!whole) {
        releaseVoiceBuffer(appState, app::driverContext());
        report(kReadError);
        return 0;
    }
    return 1;
}

uint16_t saveVoiceFile() {
    const std::optional<SavedBytes> saved = savedBytes(appState, appState.isVocType != 0);
    if (!saved) {
        report(kNoSamplesToSave);
        return 0;
    }

    // Whether a failed write leaves an old file as it was, or no file at all.
    const bool hadOldFile = openChosenFile(win::OF_EXIST) != win::HFILE_ERROR;
    const win::HFILE file = openChosenFile(win::OF_CREATE | win::OF_WRITE);
    if (file == win::HFILE_ERROR) {
        report(kOpenError);
        return 0;
    }
    const bool written = moveInPieces(file, saved->start, saved->length, Direction::ImageToFile);
    // The close puts the new file in the old one's place, and only when every piece was written.
    const bool replaced = win::_lclose(file) != win::HFILE_ERROR;
    if (!written || !replaced) {
        report(hadOldFile ? kWriteError : kWriteNewError);
        return 0;
    }
    appState.isSaved = 1;
    return 1;
}

} // namespace voice
