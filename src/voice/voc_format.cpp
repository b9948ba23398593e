/*
 * Converts the fields of a voice image between host integers and little-endian bytes in the
 * emulated machine's memory, independent of the host's byte order. Single fields pass through one
 * reader and one writer, while the two fixed headers are built in a local array and copied in one
 * piece. Nothing is kept between calls.
 */
#include "voice/voc_format.h"

#include <cassert>
#include <cstring>

namespace voice {

uint32_t readField(const pc::Memory& memory, pc::FarPtr p, uint32_t width) {
    assert(width >= 1 && width <= 4);
    uint8_t bytes[4] = {};
    memory.copyOut(bytes, p, width);
    uint32_t value = 0;
    // Goes from the highest byte down, so bytes 34 12 with width 2 give 0x12, then 0x1234.
    for (uint32_t i = width; i-- > 0;) value = value << 8 | bytes[i];
    return value;
}

void writeField(pc::Memory& memory, pc::FarPtr p, uint32_t width, uint32_t value) {
    assert(width >= 1 && width <= 4);
    uint8_t bytes[4] = {};
    // Bits above the width are dropped: 0x12345 with width 2 is stored as 45 23.
    for (uint32_t i = 0; i < width; ++i) bytes[i] = uint8_t(value >> (8 * i));
    memory.copyIn(p, bytes, width);
}

VocHeader readHeader(const pc::Memory& memory, pc::FarPtr image) {
    return {uint16_t(readField(memory, pc::hugeAdvance(image, kHeaderSizeOffset), 2)),
            uint16_t(readField(memory, pc::hugeAdvance(image, kVersionOffset), 2)),
            uint16_t(readField(memory, pc::hugeAdvance(image, kCheckWordOffset), 2))};
}

void writeHeader(pc::Memory& memory, pc::FarPtr image) {
    uint8_t header[kHeaderSize] = {};
    std::memcpy(header, kSignature, kSignatureLength);
    header[kSignatureLength] = kEndOfText;
    auto put16 = [&](uint32_t at, uint16_t v) {
        header[at] = uint8_t(v);
        header[at + 1] = uint8_t(v >> 8);
    };
    put16(kHeaderSizeOffset, uint16_t(kHeaderSize));
    put16(kVersionOffset, kVersion);
    // 0x1233 - 0x010A = 0x1129, stored as 29 11.
    put16(kCheckWordOffset, checkWordFor(kVersion));
    memory.copyIn(image, header, kHeaderSize);
}

BlockHeader readBlockHeader(const pc::Memory& memory, pc::FarPtr block) {
    BlockHeader h;
    h.type = memory.read8(block);
    // The terminator may be the image's last byte, so reading a length after it could leave the
    // image.
    if (!h.isTerminator())
        h.length = readField(memory, pc::hugeAdvance(block, kBlockLengthOffset), 3);
    return h;
}

void writeBlockLength(pc::Memory& memory, pc::FarPtr block, uint32_t length) {
    assert(length <= kMaxBlockLength);
    writeField(memory, pc::hugeAdvance(block, kBlockLengthOffset), 3, length);
}

void writeVoiceBlockHeader(pc::Memory& memory, pc::FarPtr block, uint32_t samples,
                           uint8_t timeConstant, PackCode pack) {
    assert(samples <= kMaxVoiceSamples);
    // 1000 samples give 1002 (0x3EA), stored as EA 03 00; the limit asserted above keeps the sum
    // within 24 bits.
    const uint32_t length = samples + kVoiceFieldsSize;
    const uint8_t header[kVoiceSamplesOffset] = {
        uint8_t(BlockType::VoiceData), uint8_t(length), uint8_t(length >> 8),
        uint8_t(length >> 16),         timeConstant,    uint8_t(pack)};
    memory.copyIn(block, header, kVoiceSamplesOffset);
}

} // namespace voice
