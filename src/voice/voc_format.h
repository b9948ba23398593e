// The layout of a .VOC voice file image, and small readers and writers of its fields.
//
// An image is the 26-byte file header, a chain of data blocks and a terminator byte. All
// multi-byte values are little-endian. Offsets are in bytes: header fields from byte 0 of the
// image, block fields from the block's type byte.
//
// Header: 0..18 the signature text, 19 the end-of-text byte 0x1A, 20 header size (the offset of
// the first block), 22 format version, 24 check word = (0x1233 - version) mod 65536.
//
// Blocks: a type byte, then (for every type but the terminator) a 24-bit length counting the
// bytes after these four, so the next block begins at block + 4 + length. Types 0 to 7 are
// listed in `BlockType`; every other type is stepped over by its length.
//
// Rates: a time constant tc stands for 1000000 div (256 - tc) Hz; a rate goes back to a time
// constant as (256 - 1000000 div rate) mod 256 (driver/rate_clock.h).
//
// The readers and writers go through far pointers into the emulated machine's memory and follow
// huge-pointer arithmetic, so a field may straddle a 64 KiB boundary of a large image. Each one
// touches exactly the bytes of its field; bounds are the caller's (see voc_chain.h).
#pragma once

#include "driver/rate_clock.h"
#include "platform/pc/memory.h"

#include <cstdint>

namespace voice {

// File header.
inline constexpr char kSignature[] = "Creative Voice File"; // 19 characters
inline constexpr uint32_t kSignatureLength = sizeof(kSignature) - 1;
inline constexpr uint8_t kEndOfText = 0x1A; // follows the signature; stops a DOS listing
inline constexpr uint32_t kHeaderSizeOffset = 20;
inline constexpr uint32_t kVersionOffset = 22;
inline constexpr uint32_t kCheckWordOffset = 24;
inline constexpr uint32_t kHeaderSize = 26;  // what this program writes
inline constexpr uint16_t kVersion = 0x010A; // 1.10, what this program writes
inline constexpr uint32_t kCheckWordBase = 0x1233;

constexpr uint16_t checkWordFor(uint16_t version) {
    return uint16_t(kCheckWordBase - version);
}

enum class BlockType : uint8_t {
    Terminator = 0,   // no length field
    VoiceData = 1,    // time constant, pack code, samples
    Continuation = 2, // samples in the format of the last voice data block
    Silence = 3,      // silence length (periods - 1), time constant
    Marker = 4,       // 16-bit value for the status word
    Text = 5,         // text bytes
    RepeatStart = 6,  // 16-bit repeat count, 0xFFFF endless
    RepeatEnd = 7,    // no body
};

// Block fields, from the type byte.
inline constexpr uint32_t kBlockLengthOffset = 1;  // 24 bits
inline constexpr uint32_t kBlockHeaderSize = 4;    // type byte and length
inline constexpr uint32_t kTimeConstantOffset = 4; // voice data
inline constexpr uint32_t kPackCodeOffset = 5;     // voice data
inline constexpr uint32_t kVoiceSamplesOffset = 6; // voice data
inline constexpr uint32_t kVoiceFieldsSize =
    2; // time constant and pack code, counted in the length
inline constexpr uint32_t kSilenceLengthOffset = 4; // 16 bits
inline constexpr uint32_t kSilenceTimeConstantOffset = 6;
inline constexpr uint32_t kMarkerValueOffset = 4; // 16 bits
inline constexpr uint32_t kRepeatCountOffset = 4; // 16 bits

// The bytes of a block's body that hold its fields, which a block of that type must be long
// enough for; 0 for types without fields and for those that are stepped over.
constexpr uint32_t fieldBytesOf(uint8_t type) {
    switch (BlockType(type)) {
    case BlockType::VoiceData:
        return kVoiceFieldsSize;
    case BlockType::Silence:
        return kSilenceTimeConstantOffset + 1 - kBlockHeaderSize; // 3
    case BlockType::Marker:
        return kMarkerValueOffset + 2 - kBlockHeaderSize; // 2
    case BlockType::RepeatStart:
        return kRepeatCountOffset + 2 - kBlockHeaderSize; // 2
    default:
        return 0;
    }
}

inline constexpr uint32_t kMaxBlockLength = 0xFFFFFF;
// The most samples one voice data block can carry: its length also counts the two fields.
inline constexpr uint32_t kMaxVoiceSamples = kMaxBlockLength - kVoiceFieldsSize; // 16,777,213
// Header, voice block header and terminator: an image this program builds is this many bytes
// plus its samples.
inline constexpr uint32_t kFramingSize = kHeaderSize + kVoiceSamplesOffset + 1; // 33

// Pack codes of a voice data block; 4 to 10 are the multi-DAC forms with 1 to 7 channels.
enum class PackCode : uint8_t {
    Unpacked8 = 0,
    Packed4 = 1,
    Packed2_6 = 2,
    Packed2 = 3,
    FirstMultiDac = 4,
    LastMultiDac = 10,
};

// The rate of a time constant and back: the card's rate clock (driver/rate_clock.h).
using driver::rateForTimeConstant;
using driver::timeConstantForRate;

// The samples a voice data block of `length` carries; 0 for a block too short for its fields.
constexpr uint32_t voiceSampleCount(uint32_t length) {
    return length < kVoiceFieldsSize ? 0 : length - kVoiceFieldsSize;
}

struct VocHeader {
    uint16_t headerSize = 0;
    uint16_t version = 0;
    uint16_t checkWord = 0;
    bool hasValidCheckWord() const { return checkWord == checkWordFor(version); }
};

struct BlockHeader {
    uint8_t type = 0;
    uint32_t length = 0; // 0 for the terminator, which has no length field
    bool isTerminator() const { return type == uint8_t(BlockType::Terminator); }
    bool is(BlockType t) const { return type == uint8_t(t); }
    // Bytes from this block's type byte to the next block's.
    uint32_t span() const { return isTerminator() ? 1 : kBlockHeaderSize + length; }
};

// Little-endian fields of 1 to 4 bytes at `p`, following huge-pointer arithmetic.
uint32_t readField(const pc::Memory& memory, pc::FarPtr p, uint32_t width);
void writeField(pc::Memory& memory, pc::FarPtr p, uint32_t width, uint32_t value);

// Reads the three words of the header at `image` (bytes 20 to 25).
VocHeader readHeader(const pc::Memory& memory, pc::FarPtr image);
// Writes the 26-byte header this program writes: signature, 0x1A, header size 26, version 1.10
// and its check word.
void writeHeader(pc::Memory& memory, pc::FarPtr image);

// Reads the type byte and, unless it is the terminator, the 24-bit length.
BlockHeader readBlockHeader(const pc::Memory& memory, pc::FarPtr block);
// Writes the 24-bit length field of `block`; `length` must fit in 24 bits.
void writeBlockLength(pc::Memory& memory, pc::FarPtr block, uint32_t length);
// Writes the 6-byte header of a voice data block holding `samples` sample bytes.
void writeVoiceBlockHeader(pc::Memory& memory, pc::FarPtr block, uint32_t samples,
                           uint8_t timeConstant, PackCode pack);

} // namespace voice
