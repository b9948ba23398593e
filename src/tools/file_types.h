// The kinds of file parvane-voc reads and writes, named by a file's extension or by an option.
//
// .voc is a voice file; .snd, .raw and .u8 hold raw unsigned 8-bit samples without a header;
// .wav is a WAV file and .flac a FLAC file. Extensions match in any case. A name without an
// extension, or with another one, names no type: each command says what it does with such a name.
#pragma once

#include <optional>
#include <string>

namespace tools {

enum class FileType { Voc, Raw, Wav, Flac };

// The extension after the last dot of the name's last part, in lower case; "" when none.
std::string extensionOf(const std::string& path);

// The type the name's extension gives, if any.
std::optional<FileType> typeOfName(const std::string& path);

// The type an option names: "voc"; "snd", "raw" or "u8"; "wav"; "flac".
std::optional<FileType> parseFileType(const std::string& text);

// Whether a file name names raw samples (.snd, .raw, .u8) rather than a voice file.
inline bool isRawName(const std::string& path) {
    return typeOfName(path) == FileType::Raw;
}

// Whether a type is a sound file of the sound library's (.wav, .flac), not this card's data.
inline bool isSoundFile(std::optional<FileType> type) {
    return type == FileType::Wav || type == FileType::Flac;
}

} // namespace tools
