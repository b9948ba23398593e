// Loading and saving the held image: .VOC files byte for byte, raw .SND files as the samples of
// one voice data block. Which of the two a file is follows `isVocType`, which the file dialog
// sets from its type buttons, not the file's name or contents.
//
// Files move in pieces of 32768 bytes straight between the file and the image, one call per piece
// and one more for the rest (a call of 0 bytes when the length is a multiple of 32768). Every
// piece's count is checked: a file that gives fewer bytes than its length, or a disk that takes
// fewer, is reported. A full path is `fileDirectory` followed by `fileName`; messages name the file
// by `fileName` alone, and go to `mainWindow` with the caption "Parvane Error".
//
// Saving writes through the KERNEL stand-in's replacing file: the old file is replaced only when
// every byte was written and the file closed cleanly, so a failed save leaves it as it was.
//
// Both work on app::appState and the bound driver's context, on the window's thread, while the
// driver neither plays from nor records into the image.
#pragma once

#include <cstdint>
#include <string_view>

namespace voice {

inline constexpr uint32_t kFilePieceSize = 32768;

// Texts of the messages; "%s" is the file name.
inline constexpr char kOpenError[] = "Error opening file %s";
inline constexpr char kReadError[] = "Error reading file %s! It ends before its length.";
inline constexpr char kWriteError[] = "Error writing file %s! The old file is kept as it was.";
inline constexpr char kWriteNewError[] = "Error writing file %s! Nothing was saved.";
inline constexpr char kNoSamplesToSave[] =
    "Cannot save %s as .SND! Its first block is not a voice data block.";

// Runs the file dialog in open mode and reads the chosen file into a new locked block:
// a .VOC file at offset 0, a raw file at offset 32, with room for the framing behind it, and
// `imageLength` = the file's length. Returns 1 on success, after which the caller runs
// prepareLoadedImage; 0 when the dialog was cancelled, or after a message when the file did not
// open, was too long, could not be read whole, or no memory was available. On 0 no block is held.
uint16_t loadVoiceFile();

// The second half of loadVoiceFile: reads `fileDirectory` + `fileName` as `isVocType` says, with
// the same results and messages.
uint16_t loadChosenFile();

// Reads the file at `path` as loadVoiceFile reads the one chosen in the dialog: `fileDirectory`
// and `fileName` become its directory (made whole from the working directory, ending in '/') and
// its name, and `isVocType` follows the name, since there are no type buttons to follow: a name
// that ends in ".snd" (in either case) is raw samples, any other a .VOC file. Slashes at the end
// of `path` are left out, so that a folder is named by its last part. A path whose parts do not
// fit their fields is reported as a file that did not open. Results as loadVoiceFile's.
uint16_t loadNamedFile(std::string_view path);

// Whether `name` ends in ".snd", in either case.
bool isRawName(std::string_view name);
inline constexpr char kRawExtension[] = ".snd";

// Writes the held image to `fileDirectory` + `fileName`: the whole image for .VOC, the first
// block's samples for .SND. Returns 1 and sets `isSaved`; 0 after a message, with the old file
// unchanged and `isSaved` as it was. A write that fails says that the old file is kept only when
// there was one.
uint16_t saveVoiceFile();

} // namespace voice
