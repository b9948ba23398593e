/*
 * Names the sound format at the start of a file by comparing fixed signatures, but only after the
 * voice header test has failed, so a match there wins over any signature.
 */
#include "tools/file_signature.h"

#include "voice/voc_format.h"

#include <cstring>

namespace tools {

namespace {

bool textAt(std::span<const uint8_t> head, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    return head.size() >= at + n && std::memcmp(head.data() + at, text, n) == 0;
}

// Little-endian: bytes 0x34 0x12 give 0x1234. The caller must make sure that both bytes are there.
uint16_t wordAt(std::span<const uint8_t> head, size_t at) {
    return uint16_t(head[at] | head[at + 1] << 8);
}

} // namespace

std::optional<std::string> soundFileKind(std::span<const uint8_t> head) {
    // The program takes any bytes whose check word matches the version as a voice file.
    if (head.size() >= voice::kCheckWordOffset + 2 &&
        wordAt(head, voice::kCheckWordOffset) ==
            voice::checkWordFor(wordAt(head, voice::kVersionOffset)))
        return std::nullopt;
    // Bytes 4 to 7 hold a size that differs from file to file, so they are not compared.
    if ((textAt(head, 0, "RIFF") || textAt(head, 0, "RIFX") || textAt(head, 0, "RF64")) &&
        textAt(head, 8, "WAVE"))
        return "a WAV file";
    if (textAt(head, 0, "fLaC")) return "a FLAC file";
    if (textAt(head, 0, "FORM") && (textAt(head, 8, "AIFF") || textAt(head, 8, "AIFC")))
        return "an AIFF file";
    if (textAt(head, 0, "OggS")) return "an Ogg file";
    return std::nullopt;
}

} // namespace tools
