// Voice files for tests of the program (from the shared builder), and loading one into the
// program's VoiceBuffer through the loaders' own block, then checked and completed by the
// program's own code. The driver must be bound and the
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
    a.isVocType = isVoc ? 1 : 0;
    const uint32_t length = uint32_t(file.size());
    const pc::FarPtr at = voice::createLoadingBuffer(a, app::driverContext(), length);
    if (at.isNull()) return false;
    win::machine().memory().copyIn(at, file.data(), length);
    if (!voice::prepareLoadedImage(a, app::driverContext())) return false;
    a.hasVoiceData = 1;
    a.isSaved = 1;
    std::strncpy(a.fileName.data(), name, a.fileName.size() - 1);
    return true;
}

} // namespace apptest
