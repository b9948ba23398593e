// .VOC files as host byte vectors: a builder for the seed corpora, and an independent reader of
// a file's chain of blocks that the targets judge the program's code against.
//
// Layout: a 26-byte header (the signature text, 0x1A, header size, version, check word), then
// blocks of a type byte and, for every type but the terminator 0, a 24-bit little-endian length
// of the bytes that follow; the next block starts 4 + length bytes on. Offsets are in bytes
// from the file's first byte.
//
// The reader stops at a terminator, at the end of the file reached at a block boundary, or at
// the first block that the file cuts (its header or its body); it never reads past the file.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

class VocBuilder {
public:
    // The header this program writes, with a header size of `headerSize` (padding with zeros up
    // to it when it is larger than 26).
    explicit VocBuilder(uint16_t headerSize = 26);

    VocBuilder& voice(uint8_t timeConstant, uint8_t pack, std::span<const uint8_t> samples);
    VocBuilder& continuation(std::span<const uint8_t> samples);
    VocBuilder& silence(uint16_t periods, uint8_t timeConstant);
    VocBuilder& marker(uint16_t value);
    VocBuilder& text(const std::string& text);
    VocBuilder& repeatStart(uint16_t count);
    VocBuilder& repeatEnd();
    // Any type with any body; the length field says `length` (the body's size by default).
    VocBuilder& block(uint8_t type, std::span<const uint8_t> body, int64_t length = -1);
    VocBuilder& terminator();
    // Zero bytes up to `size`: the next block lands where a case wants it.
    VocBuilder& padTo(size_t size);

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Samples that tell their position apart and are never 0: (i * 7 + seed) mod 251 + 1.
std::vector<uint8_t> patternSamples(size_t n, uint8_t seed = 0);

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
