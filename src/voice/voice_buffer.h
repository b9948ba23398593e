// The VoiceBuffer: the one block of global memory that holds the program's VOC image, and the
// three operations that build or finish one.
//
// Layout on each path (S: the block a recording buffer gets; F: a .VOC file's length; R: a raw
// file's length; n: recorded sample bytes):
//   recording buffer  S bytes, zero-filled; header; samples from 32; imageLength = S - 35, the
//                     capacity handed to the driver's record function
//   sealed recording  n + 34 bytes; one voice block of n samples, terminator at 32 + n;
//                     imageLength = n + 33
//   loaded .VOC file  F + 2 bytes; the file's own bytes; imageLength = F
//   loaded .SND file  R + 35 bytes; header and voice block header written in front of the
//                     samples, terminator at 32 + R; imageLength = R + 33
//
// Contract of a loaded image: once `prepareLoadedImage` has accepted it, the chain of blocks from
// `firstBlock` lies inside the image's imageLength bytes and ends at a terminator (for a chain
// that ends exactly at the end of the file, the spare byte after it holds one, which saving does
// not write), and every block of types 1, 3, 4 and 6 is long enough for its fields. A file that
// breaks this is refused with a message and released; none of its bytes are changed, and no
// byte outside the image is read.
//
// The driver learns where the image lies through the `voiceBuffer` field of its context; the
// operations keep it equal to `imageStart` while a block is held and clear it when they release
// one.
//
// All three run on the window's thread while no voice input or output is running. Messages go
// to `mainWindow`, through the platform's message boxes.
#pragma once

#include "driver/driver_context.h"
#include "platform/pc/memory.h"
#include "program/app_state.h"
#include "program/rates.h"
#include "voice/voc_format.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace voice {

inline constexpr uint32_t kCompactRequest = 4096; // bytes GlobalCompact is asked to free
// Every block the program holds has two bytes behind its image that saving never writes.
inline constexpr uint32_t kSpareBytes = 2;
// Where the samples of an image with one voice block begin: behind the file header and the
// block's header.
inline constexpr uint32_t kSamplesOffset = kHeaderSize + kVoiceSamplesOffset; // 32
// The bytes of a one-voice-block block beyond its samples: 32 in front, the terminator and the
// spare bytes behind. A recording buffer of S bytes takes S - 35 samples; a raw file of R bytes
// gets a block of R + 35.
inline constexpr uint32_t kRecordingFraming = kFramingSize + kSpareBytes; // 35
// The driver records only into a capacity of more than 7 bytes (its block header and one byte
// more are counted in it); a smaller buffer could not take a single sample.
inline constexpr uint32_t kMinimumRecordingCapacity = 8;
// The largest recording buffer: beyond it the recorded length would not fit the voice block's
// 24-bit length field.
inline constexpr uint32_t kLongestRecordingBuffer = kMaxVoiceSamples + kRecordingFraming;

// Texts of the system's messages.
inline constexpr char kNoMemory[] = "No memory available!";
inline constexpr char kBadHeader[] = "Bad file header block!";
inline constexpr char kHeaderCut[] = "Bad file header block! The file ends inside its header.";
inline constexpr char kFirstBlockBeyond[] =
    "Bad file header block! Its first block lies beyond the end of the file.";
inline constexpr char kBlockCut[] = "Bad file data block! A block runs beyond the end of the file.";
inline constexpr char kBlockTooShort[] =
    "Bad file data block! A block is too short for its fields.";
inline constexpr char kRawTooLong[] =
    "File too long! A raw file can hold at most 16777213 sample bytes.";

// The global heap the program asks the KERNEL for: room for the longest recording buffer, or
// for a file of `fileBytes` with the loader's room when that is larger, each rounded up to whole
// 64 KiB pieces, and 1 MiB besides for the program's other blocks.
constexpr uint32_t heapSizeFor(uint32_t fileBytes = 0) {
    constexpr uint64_t kPiece = 0x10000;
    constexpr uint64_t kOtherBlocks = 0x100000;
    // The machine's whole memory (the first 1 MiB and the heap) stays within 32-bit addresses.
    constexpr uint64_t kLargestHeap = 0xFF000000;
    const uint64_t image =
        std::max<uint64_t>(kLongestRecordingBuffer, uint64_t(fileBytes) + kRecordingFraming);
    return uint32_t(std::min(kLargestHeap, (image + kPiece - 1) / kPiece * kPiece + kOtherBlocks));
}

// The heap the program itself runs with. It cannot know beforehand what it will be asked to
// open, so it takes room for a .VOC file of up to 255 MiB (a long recording kept as a voice block
// and its continuations), far beyond the longest recording buffer; memory of the heap that is
// never used costs the host nothing.
inline constexpr uint32_t kLargestProgramFile = 255u << 20;
inline constexpr uint32_t kProgramHeapSize = heapSizeFor(kLargestProgramFile);

// Sets up a zero-filled recording buffer from the largest free block of global memory, capped
// at the longest image one voice block can describe. Returns 1, or 0 after "No memory
// available!" when no block of at least 35 + 8 bytes can be had; then no block is held.
uint16_t createVoiceBuffer(app::AppState& app, driver::DriverContext& driver);

// Sets up the block a file of `fileLength` bytes is read into, for every loader of the program
// and its tools: any block held before is released, the new one is locked and linked to the
// driver, and `imageLength` = fileLength. `isVocType` 1: the file goes to offset 0 and the block
// has the spare bytes behind it; 0: raw samples go to offset 32, with room for the terminator and
// the spare bytes behind them. Returns where the file's first byte goes; a null pointer after a
// message, with no block held: "File too long! ..." for raw samples that one voice block cannot
// carry, "No memory available!" when the block cannot be had.
pc::FarPtr createLoadingBuffer(app::AppState& app, driver::DriverContext& driver,
                               uint32_t fileLength);

// Checks and completes the image the file loader has just read into the locked block at
// `imageStart` (`isVocType` 1: a .VOC file of `imageLength` bytes at offset 0; 0: `imageLength`
// raw sample bytes at offset 32). Returns 1 when it is usable; 0 after a message, with the block
// released and no image held. `hasVoiceData` and `isSaved` are the caller's to set.
uint16_t prepareLoadedImage(app::AppState& app, driver::DriverContext& driver);

// Finishes a recording after the driver's stop function has returned: finds the recorded
// length (trailing zero bytes count as unrecorded), writes it and the terminator, and shrinks
// the block to the image and one spare byte. `hasVoiceData` is the caller's to set.
void sealRecording(app::AppState& app, driver::DriverContext& driver);

// Whether the held image's first block is a voice data block: the block whose samples the
// window draws, whose rate the scroll bar edits and whose samples a raw file saves.
bool firstBlockIsVoiceData(const app::AppState& app);

// The bytes of the held image that saving writes: the whole image for .VOC (`asVoc`), the first
// block's samples for a raw file. None when raw samples are asked of an image whose first block
// is not a voice data block.
struct SavedBytes {
    pc::FarPtr start;
    uint32_t length = 0;
};
std::optional<SavedBytes> savedBytes(const app::AppState& app, bool asVoc);

// Releases the held block, if any, and clears the fields that describe it (`hasVoiceData`
// among them) and the driver's link.
void releaseVoiceBuffer(app::AppState& app, driver::DriverContext& driver);

} // namespace voice
