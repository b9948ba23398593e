/*
 * Turns file names and option values into a FileType through one lower-cased comparison, so
 * "A.WAV" and "wav" give the same type.
 */
#include "tools/file_types.h"

#include <cctype>

namespace tools {

std::string extensionOf(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "takes.d/voice" has no extension. A
    // trailing dot, as in "voice.", gives "" further down.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::optional<FileType> parseFileType(const std::string& name) {
    std::string text = name;
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (text == "voc") return FileType::Voc;
    if (text == "snd" || text == "raw" || text == "u8") return FileType::Raw;
    if (text == "wav") return FileType::Wav;
    if (text == "flac") return FileType::Flac;
    return std::nullopt;
}

std::optional<FileType> typeOfName(const std::string& path) {
    const std::string ext = extensionOf(path);
    return ext.empty() ? std::nullopt : parseFileType(ext);
}

} // namespace tools
