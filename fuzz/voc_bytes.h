// .VOC files as host byte vectors: the shared builder for the seed corpora, and an independent
// reader of a file's chain of blocks that the targets judge the program's code against.
//
// Layout: a 26-byte header (the signature text, 0x1A, header size, version, check word), then
// blocks of a type byte and, for every type but the terminator 0, a 24-bit little-endian length
// of the bytes that follow; the next block starts 4 + length bytes on. Offsets are in bytes
// from the file's first byte.
//
// The reader stops at a terminator, at the end of the file reached at a block boundary, or at
// the first block that the file cuts (its header or its body); it never reads past the file.
#pragma once

#include "support/voc_builder.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

using voctest::VocBuilder;

// Samples that tell their position apart and are never 0 (the shared builder's pattern).
inline std::vector<uint8_t> patternSamples(size_t n, uint8_t seed = 0) {
    return voctest::pattern(n, seed);
}

enum class ChainStop : uint8_t { Terminator, EndOfFile, CutHeader, CutBlock, FirstBeyond };

struct VocBlock {
    uint32_t offset = 0;
    uint8_t type = 0;
    uint32_t length = 0;
};

struct VocChain {
    uint16_t headerSize = 0;
    std::vector<VocBlock> blocks; // whole blocks before the stop, the terminator not among them
    ChainStop stop = ChainStop::Terminator;
    bool fits() const { return stop == ChainStop::Terminator || stop == ChainStop::EndOfFile; }
};

// The chain from the header size field; a file too short for the header has none (FirstBeyond).
VocChain readVocChain(std::span<const uint8_t> file);

// The body a block of this type needs for its fields: 2 for voice data (time constant and pack
// code), 3 for a silence, 2 for a marker and a repeat start, 0 for every other type.
uint32_t vocFieldBytes(uint8_t type);

// What loading must make of a file as a .VOC image: null when it is to be held, else the
// message it is refused with. In this order: a file shorter than the header; a check word that
// is not (0x1233 - version) mod 65536 (the signature is not looked at); a first block beyond
// the end of the file; a chain that the file cuts; a block too short for its fields.
const char* vocRefusal(std::span<const uint8_t> file, const VocChain& chain);

} // namespace fuzz
