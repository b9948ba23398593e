/*
 * Follows the chain by adding each block's span to a running offset, and returns why and where it
 * stopped.
 */
#include "voice/voc_chain.h"

namespace voice {

ChainCheck walkChain(const pc::Memory& memory, pc::FarPtr image, uint32_t imageLength,
                     uint32_t firstOffset, const std::function<void(const ChainBlock&)>& visit) {
    ChainCheck check;
    if (firstOffset > imageLength) return {ChainEnd::CutHeader, firstOffset, 0};
    // Kept in 64 bits: near 4 GiB, a 32-bit sum with a block's length could wrap and pass the
    // bounds test.
    uint64_t at = firstOffset;
    while (at < imageLength) {
        const pc::FarPtr block = pc::hugeAdvance(image, uint32_t(at));
        // Tested before the header size, since a terminator is one byte and may be the image's
        // last.
        if (memory.read8(block) == uint8_t(BlockType::Terminator)) {
            check.end = ChainEnd::Terminator;
            check.endOffset = uint32_t(at);
            return check;
        }
        if (at + kBlockHeaderSize > imageLength) {
            check.end = ChainEnd::CutHeader;
            check.endOffset = uint32_t(at);
            return check;
        }
        const BlockHeader header = readBlockHeader(memory, block);
        const uint64_t next = at + header.span();
        if (next > imageLength) {
            check.end = ChainEnd::CutBlock;
            check.endOffset = uint32_t(at);
            return check;
        }
        // Runs before later blocks are checked, so blocks may have been visited even when the
        // result is a cut.
        if (visit) visit({uint32_t(at), header});
        ++check.blockCount;
        at = next;
    }
    check.end = ChainEnd::EndOfImage;
    check.endOffset = imageLength;
    return check;
}

} // namespace voice
