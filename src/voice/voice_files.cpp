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

#include <string>

namespace voice {

using app::appState;

namespace {

// Room a raw file's image needs around its samples: the file header and the voice block's header
// in front, the terminator behind.
constexpr uint32_t kRawGap = kHeaderSize + kVoiceSamplesOffset; // 32
constexpr uint32_t kRawTail = 1;
constexpr uint32_t kSpareBytes = 2; // behind every loaded image; never written back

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

uint16_t loadVoiceFile() {
    if (!chooseVoiceFile(1)) return 0;
    const win::HFILE file = openChosenFile(win::OF_READ | win::OF_PROMPT | win::OF_CANCEL);
    if (file == win::HFILE_ERROR) {
        report(kOpenError);
        return 0;
    }
    const bool isRaw = appState.isVocType == 0;
    const uint32_t gap = isRaw ? kRawGap : 0;
    const uint32_t tail = isRaw ? kRawTail : 0;
    const win::LONG length = win::filelength(file);
    if (length < 0) {
        win::_lclose(file);
        report(kReadError);
        return 0;
    }
    // More samples than one voice block can carry could never be held; say so rather than
    // asking for the memory.
    if (isRaw && uint32_t(length) > kMaxVoiceSamples) {
        win::_lclose(file);
        report(kRawTooLong, win::MB_ICONEXCLAMATION);
        return 0;
    }

    appState.imageLength = uint32_t(length);
    appState.voiceHandle =
        win::GlobalAlloc(win::GMEM_FIXED, appState.imageLength + gap + tail + kSpareBytes);
    if (appState.voiceHandle == 0) {
        win::_lclose(file);
        report(kNoMemory);
        return 0;
    }
    appState.imageStart = win::GlobalLock(appState.voiceHandle);
    if (appState.imageStart.isNull()) {
        win::_lclose(file);
        releaseVoiceBuffer(appState, app::driverContext());
        report(kNoMemory);
        return 0;
    }
    app::driverContext().voiceBuffer = appState.imageStart;

    const bool whole = moveInPieces(file, pc::hugeAdvance(appState.imageStart, gap),
                                    appState.imageLength, Direction::FileToImage);
    win::_lclose(file);
    if (!whole) {
        releaseVoiceBuffer(appState, app::driverContext());
        report(kReadError);
        return 0;
    }
    return 1;
}

uint16_t saveVoiceFile() {
    pc::FarPtr start = appState.imageStart;
    uint32_t length = appState.imageLength;
    if (!appState.isVocType) {
        // The samples of the first block; an image that starts with another block has none.
        const BlockHeader first = readBlockHeader(win::machine().memory(), appState.firstBlock);
        if (!first.is(BlockType::VoiceData) || appState.sampleData.isNull()) {
            report(kNoSamplesToSave);
            return 0;
        }
        start = appState.sampleData;
        length = voiceSampleCount(first.length);
    }

    const win::HFILE file = openChosenFile(win::OF_CREATE | win::OF_WRITE);
    if (file == win::HFILE_ERROR) {
        report(kOpenError);
        return 0;
    }
    const bool written = moveInPieces(file, start, length, Direction::ImageToFile);
    // The close puts the new file in the old one's place, and only when every piece was written.
    const bool replaced = win::_lclose(file) != win::HFILE_ERROR;
    if (!written || !replaced) {
        report(kWriteError);
        return 0;
    }
    appState.isSaved = 1;
    return 1;
}

} // namespace voice
