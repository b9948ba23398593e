// The walk over an image's chain of blocks, with the bounds of the image.
//
// Contract: the walk starts at `firstOffset` and reads only bytes below `imageLength`, both
// counted in bytes from the image's first byte. It reads a type byte only where one lies inside
// the image, and a length only where the whole 4-byte block header does. It stops at the first
// of: a terminator; the end of the image reached exactly at a block boundary (a chain without
// terminator, which ends there); a block header cut by the end of the image; a block whose
// length reaches beyond it. The walk does not interpret blocks, so loops, markers and unknown
// types are all just steps of 4 + length bytes: it takes at most imageLength / 4 + 1 steps.
#pragma once

#include "platform/pc/memory.h"
#include "voice/voc_format.h"

#include <cstdint>
#include <functional>

namespace voice {

enum class ChainEnd : uint8_t {
    Terminator, // a type-0 byte at `endOffset`
    EndOfImage, // the last block ends exactly at the end of the image; no terminator
    CutHeader,  // the block at `endOffset` has a type byte but not all of its length
    CutBlock,   // the block at `endOffset` has a length reaching beyond the image
};

struct ChainCheck {
    ChainEnd end = ChainEnd::Terminator;
    uint32_t endOffset = 0;  // where the walk stopped (imageLength for EndOfImage)
    uint32_t blockCount = 0; // blocks wholly inside the image before that point
    bool fitsInImage() const { return end == ChainEnd::Terminator || end == ChainEnd::EndOfImage; }
};

struct ChainBlock {
    uint32_t offset = 0; // of the type byte, from the image's first byte
    BlockHeader header;
};

// Walks the chain of the image at `image`; `visit`, when given, sees every block wholly inside
// the image, in order (not the terminator). A first offset at or beyond the image's end is an
// empty chain: EndOfImage when equal to imageLength, CutHeader beyond it.
ChainCheck walkChain(const pc::Memory& memory, pc::FarPtr image, uint32_t imageLength,
                     uint32_t firstOffset,
                     const std::function<void(const ChainBlock&)>& visit = {});

} // namespace voice
