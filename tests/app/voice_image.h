// Voice files for tests of the program, and loading one into the program's VoiceBuffer the way
// the file loader leaves it: a .VOC file's bytes with the loader's 2 spare bytes after them, or a
// raw file's samples behind room for the header and voice block header, then checked and
// completed by the program's own code. The driver must be bound and the kernel too.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/program.h"
#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

namespace apptest {

using Bytes = std::vector<uint8_t>;

// Appends byte by byte: GCC 12 warns wrongly about the bounds of a range insert into a vector
// that was just built from an initializer list.
template <class Range>
void append(Bytes& to, const Range& bytes) {
    for (const auto b : bytes) to.push_back(uint8_t(b));
}

inline Bytes voiceBlock(uint8_t timeConstant, uint8_t pack, const Bytes& samples) {
    const uint32_t length = uint32_t(samples.size()) + voice::kVoiceFieldsSize;
    Bytes b = {uint8_t(voice::BlockType::VoiceData), uint8_t(length), uint8_t(length >> 8),
               uint8_t(length >> 16), timeConstant, pack};
    append(b, samples);
    return b;
}

inline Bytes textBlock(const std::string& text) {
    const uint32_t length = uint32_t(text.size()) + 1;
    Bytes b = {uint8_t(voice::BlockType::Text), uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)};
    append(b, text);
    b.push_back(0);
    return b;
}

// The 26-byte header, the blocks and the terminator.
inline Bytes vocFile(const std::vector<Bytes>& blocks) {
    Bytes file;
    append(file, std::string_view(voice::kSignature, voice::kSignatureLength));
    const uint16_t version = voice::kVersion, check = voice::checkWordFor(voice::kVersion);
    append(file, Bytes{voice::kEndOfText, uint8_t(voice::kHeaderSize), 0, uint8_t(version),
                       uint8_t(version >> 8), uint8_t(check), uint8_t(check >> 8)});
    for (const Bytes& b : blocks) append(file, b);
    file.push_back(uint8_t(voice::BlockType::Terminator));
    return file;
}

// Loads `file` as the program's voice data named `name`; false (with the program's message
// shown) when the program refuses it.
inline bool loadImage(const Bytes& file, bool isVoc, const char* name) {
    app::AppState& a = app::appState;
    voice::releaseVoiceBuffer(a, app::driverContext());
    const uint32_t length = uint32_t(file.size());
    const uint32_t gap = isVoc ? 0 : voice::kHeaderSize + voice::kVoiceSamplesOffset;
    const uint32_t size = isVoc ? length + voice::kLoadedVocSpare : length + voice::kRecordingFraming;
    a.voiceHandle = win::GlobalAlloc(win::GMEM_MOVEABLE, size);
    if (a.voiceHandle == 0) return false;
    a.imageStart = win::GlobalLock(a.voiceHandle);
    app::driverContext().voiceBuffer = a.imageStart;
    win::machine().memory().copyIn(pc::hugeAdvance(a.imageStart, gap), file.data(), length);
    a.imageLength = length;
    a.isVocType = isVoc ? 1 : 0;
    if (!voice::prepareLoadedImage(a, app::driverContext())) return false;
    a.hasVoiceData = 1;
    a.isSaved = 1;
    std::strncpy(a.fileName.data(), name, a.fileName.size() - 1);
    return true;
}

} // namespace apptest
