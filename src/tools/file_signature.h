// What the first bytes of a file say it is, where a command was to read it as a voice file: the
// sound files that other programs write (WAV, FLAC, AIFF, Ogg), which the sound library reads and
// the card's driver does not.
//
// It only names a kind, to say why a file is refused and what to do with it: a file whose header
// the program accepts is a voice file whatever else its bytes look like, so that the tool still
// accepts and refuses exactly what the program does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tools {

// The bytes that are enough to tell: the voice file header, which holds every signature below.
inline constexpr size_t kSignatureBytes = 26;

// "a WAV file", "a FLAC file", "an AIFF file", "an Ogg file"; empty for anything else, and for a
// file whose voice file header the program accepts.
std::optional<std::string> soundFileKind(std::span<const uint8_t> head);

} // namespace tools
