#include "voice/voice_buffer.h"

#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "program/captions.h"
#include "voice/voc_chain.h"
#include "voice/voc_format.h"

#include <algorithm>

namespace voice {

namespace {

pc::Memory& memory() {
    return win::machine().memory();
}

// The one place the driver's record learns where the image lies.
void linkDriver(driver::DriverContext& driver, pc::FarPtr image) {
    driver.voiceBuffer = image;
}

void showError(const app::AppState& app, const char* text, win::UINT icon) {
    win::MessageBox(app.mainWindow, text, app::kErrorCaption, icon);
}

// Why a .VOC image cannot be held, or null when it can.
const char* vocImageFault(const pc::Memory& mem, pc::FarPtr image, uint32_t length,
                          ChainCheck& chain) {
    if (length < kHeaderSize) return kHeaderCut;
    const VocHeader header = readHeader(mem, image);
    if (!header.hasValidCheckWord()) return kBadHeader;
    if (header.headerSize > length) return kFirstBlockBeyond;
    bool tooShort = false;
    chain = walkChain(mem, image, length, header.headerSize, [&](const ChainBlock& block) {
        if (block.header.length < fieldBytesOf(block.header.type)) tooShort = true;
    });
    if (!chain.fitsInImage()) return kBlockCut;
    if (tooShort) return kBlockTooShort;
    return nullptr;
}

// Offset from `start` of the byte after the last non-zero one among the first `count`; 0 when
// all are zero. Scans from the end in pieces.
uint32_t recordedLength(const pc::Memory& mem, pc::FarPtr start, uint32_t count) {
    constexpr uint32_t kPiece = 4096;
    uint8_t piece[kPiece];
    uint32_t end = count;
    while (end > 0) {
        const uint32_t size = std::min(end, kPiece);
        const uint32_t from = end - size;
        mem.copyOut(piece, pc::hugeAdvance(start, from), size);
        for (uint32_t i = size; i-- > 0;)
            if (piece[i] != 0) return from + i + 1;
        end = from;
    }
    return 0;
}

} // namespace

void releaseVoiceBuffer(app::AppState& app, driver::DriverContext& driver) {
    if (app.voiceHandle != 0) {
        win::GlobalUnlock(app.voiceHandle);
        win::GlobalFree(app.voiceHandle);
    }
    app.voiceHandle = 0;
    app.imageStart = {};
    app.firstBlock = {};
    app.sampleData = {};
    app.imageLength = 0;
    app.hasVoiceData = 0;
    linkDriver(driver, {});
}

pc::FarPtr createLoadingBuffer(app::AppState& app, driver::DriverContext& driver,
                               uint32_t fileLength) {
    releaseVoiceBuffer(app, driver);
    const bool isRaw = app.isVocType == 0;
    // More samples than one voice block can carry could never be held; say so rather than
    // asking for the memory.
    if (isRaw && fileLength > kMaxVoiceSamples) {
        showError(app, kRawTooLong, win::MB_ICONEXCLAMATION);
        return {};
    }
    const uint32_t room = isRaw ? kRecordingFraming : kSpareBytes;
    if (fileLength > UINT32_MAX - room) {
        showError(app, kNoMemory, win::MB_ICONHAND);
        return {};
    }
    app.voiceHandle = win::GlobalAlloc(win::GMEM_FIXED, fileLength + room);
    if (app.voiceHandle == 0) {
        showError(app, kNoMemory, win::MB_ICONHAND);
        return {};
    }
    app.imageStart = win::GlobalLock(app.voiceHandle);
    if (app.imageStart.isNull()) {
        releaseVoiceBuffer(app, driver);
        showError(app, kNoMemory, win::MB_ICONHAND);
        return {};
    }
    linkDriver(driver, app.imageStart);
    app.imageLength = fileLength;
    return pc::hugeAdvance(app.imageStart, isRaw ? kSamplesOffset : 0);
}

uint16_t createVoiceBuffer(app::AppState& app, driver::DriverContext& driver) {
    const uint32_t largest = win::GlobalCompact(kCompactRequest);
    if (largest < kRecordingFraming + kMinimumRecordingCapacity) {
        showError(app, kNoMemory, win::MB_ICONHAND);
        return 0;
    }
    const uint32_t size = std::min(largest, kLongestRecordingBuffer);
    app.voiceHandle = win::GlobalAlloc(win::GMEM_ZEROINIT, size);
    if (app.voiceHandle == 0) {
        showError(app, kNoMemory, win::MB_ICONHAND);
        return 0;
    }
    app.imageStart = win::GlobalLock(app.voiceHandle);
    if (app.imageStart.isNull()) {
        win::GlobalFree(app.voiceHandle);
        app.voiceHandle = 0;
        showError(app, kNoMemory, win::MB_ICONHAND);
        return 0;
    }
    linkDriver(driver, app.imageStart);
    writeHeader(memory(), app.imageStart);
    app.firstBlock = pc::hugeAdvance(app.imageStart, kHeaderSize);
    app.sampleData = pc::hugeAdvance(app.firstBlock, kVoiceSamplesOffset);
    app.imageLength = size - kRecordingFraming;
    return 1;
}

uint16_t prepareLoadedImage(app::AppState& app, driver::DriverContext& driver) {
    pc::Memory& mem = memory();
    const auto refuse = [&](const char* text) -> uint16_t {
        showError(app, text, win::MB_ICONEXCLAMATION);
        releaseVoiceBuffer(app, driver);
        return 0;
    };

    if (app.isVocType) {
        ChainCheck chain;
        if (const char* fault = vocImageFault(mem, app.imageStart, app.imageLength, chain))
            return refuse(fault);
        // A chain that runs to the end of the file plays as if it had a terminator: the first
        // spare byte holds one. imageLength stays F, so saving leaves the file as it was.
        if (chain.end == ChainEnd::EndOfImage)
            mem.write8(pc::hugeAdvance(app.imageStart, app.imageLength),
                       uint8_t(BlockType::Terminator));
        app.firstBlock =
            pc::hugeAdvance(app.imageStart, readHeader(mem, app.imageStart).headerSize);
    } else {
        const uint32_t samples = app.imageLength;
        if (samples > kMaxVoiceSamples) return refuse(kRawTooLong);
        writeHeader(mem, app.imageStart);
        app.firstBlock = pc::hugeAdvance(app.imageStart, kHeaderSize);
        writeVoiceBlockHeader(mem, app.firstBlock, samples, app::kRawTimeConstant,
                              PackCode::Unpacked8);
        mem.write8(pc::hugeAdvance(app.firstBlock, kVoiceSamplesOffset + samples),
                   uint8_t(BlockType::Terminator));
        app.imageLength = samples + kFramingSize;
    }

    // The fields of a leading voice block lie inside the image (checked above for a file).
    if (firstBlockIsVoiceData(app)) {
        app.sampleData = pc::hugeAdvance(app.firstBlock, kVoiceSamplesOffset);
        app.sampleRate = int32_t(
            rateForTimeConstant(mem.read8(pc::hugeAdvance(app.firstBlock, kTimeConstantOffset))));
        app.packing = mem.read8(pc::hugeAdvance(app.firstBlock, kPackCodeOffset));
    } else {
        // No sample data to point at; the record format is kept.
        app.sampleData = {};
    }
    return 1;
}

bool firstBlockIsVoiceData(const app::AppState& app) {
    return !app.firstBlock.isNull() &&
           readBlockHeader(memory(), app.firstBlock).is(BlockType::VoiceData);
}

std::optional<SavedBytes> savedBytes(const app::AppState& app, bool asVoc) {
    if (asVoc) return SavedBytes{app.imageStart, app.imageLength};
    // The samples of the first block; an image that starts with another block has none.
    if (!firstBlockIsVoiceData(app) || app.sampleData.isNull()) return std::nullopt;
    return SavedBytes{app.sampleData,
                      voiceSampleCount(readBlockHeader(memory(), app.firstBlock).length)};
}

void sealRecording(app::AppState& app, driver::DriverContext& driver) {
    if (app.voiceHandle == 0) return; // no recording buffer was set up
    pc::Memory& mem = memory();
    const uint32_t capacity = std::min(app.imageLength, kMaxVoiceSamples);
    const uint32_t samples = recordedLength(mem, app.sampleData, capacity);
    writeBlockLength(mem, app.firstBlock, samples + kVoiceFieldsSize);
    mem.write8(pc::hugeAdvance(app.sampleData, samples), uint8_t(BlockType::Terminator));
    app.imageLength = samples + kFramingSize;

    // Shrinking a locked block keeps it where it is; should the platform refuse, the larger
    // block simply stays.
    if (const win::HGLOBAL shrunk =
            win::GlobalReAlloc(app.voiceHandle, app.imageLength + 1, win::GMEM_MOVEABLE))
        app.voiceHandle = shrunk;
    linkDriver(driver, app.imageStart);
}

} // namespace voice
