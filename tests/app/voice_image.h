// Voice files for tests of the program (from the shared builder), and loading one into the
// program's VoiceBuffer the way the file loader leaves it: a .VOC file's bytes with the loader's 2
// spare bytes after them, or a raw file's samples behind room for the header and voice block
// header, then checked and completed by the program's own code. The driver must be bound and the
// kernel too. And files on disk read and written whole.
#pragma once

#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "program/program.h"
#include "support/voc_builder.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace apptest {

using Bytes = std::vector<uint8_t>;

using voctest::VocBuilder;

// The bytes of a file, or none when it cannot be read.
inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Loads `file` as the program's voice data named `name`; false (with the program's message
// shown) when the program refuses it.
inline bool loadImage(const Bytes& file, bool isVoc, const char* name) {
    app::AppState& a = app::appState;
    voice::releaseVoiceBuffer(a, app::driverContext());
    const uint32_t length = uint32_t(file.size());
    const uint32_t gap = isVoc ? 0 : voice::kHeaderSize + voice::kVoiceSamplesOffset;
    const uint32_t size =
        isVoc ? length + voice::kLoadedVocSpare : length + voice::kRecordingFraming;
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
