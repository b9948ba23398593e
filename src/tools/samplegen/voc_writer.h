// Builds the bytes of a voice file, block by block, in the layout of voice/voc_format.h.
//
// The header is the one this program writes (header size 26, version 1.10 and its check word);
// blocks follow in the order they are added, and finish() closes the chain with a terminator.
// Lengths are the 24-bit block lengths; a block that would not fit, a silence outside 1 to 65536
// periods and a text with a zero byte inside are refused with std::invalid_argument naming the
// block, and the file is left as it was.
//
// Left out: the extended and new-style blocks (types 8 and 9), which need a later version.
#pragma once

#include "voice/voc_format.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace samplegen {

class VocWriter {
public:
    VocWriter();

    // A voice data block: time constant, pack code, then the data (for ADPCM, reference byte
    // first).
    VocWriter& voice(uint8_t timeConstant, voice::PackCode pack, std::span<const uint8_t> data);
    // Data in the format of the voice data block before it.
    VocWriter& continuation(std::span<const uint8_t> data);
    // `periods` sample periods of silence at the time constant's rate.
    VocWriter& silence(uint32_t periods, uint8_t timeConstant);
    VocWriter& marker(uint16_t value);
    // The text with its terminating zero.
    VocWriter& text(std::string_view text);
    // The blocks up to the repeat end play count + 1 times; 0xFFFF is endless.
    VocWriter& repeatStart(uint16_t count);
    VocWriter& repeatEnd();

    // Offset from the file's first byte at which the next block begins.
    uint32_t nextBlockOffset() const { return uint32_t(bytes_.size()); }

    // The file so far, closed with a terminator.
    std::vector<uint8_t> finish() const;

private:
    void beginBlock(voice::BlockType type, size_t length, const char* what);
    void put16(uint16_t value);

    std::vector<uint8_t> bytes_;
};

} // namespace samplegen
