/*
 * Walks the blocks of a .VOC file with a bounds test before each read, then names the refusal that
 * loading must answer with. readVocChain gathers whole blocks and notes why it stopped; vocRefusal
 * takes that chain and must get the same bytes it came from. Blocks too short for their fields
 * stay in the chain, and vocRefusal finds them through vocFieldBytes.
 */
#include "voc_bytes.h"

#include "voice/voice_buffer.h"

#include <algorithm>

namespace fuzz {

namespace {
constexpr uint16_t kCheckBase = 0x1233;
constexpr size_t kHeaderBytes = 26;
constexpr size_t kHeaderSizeField = 20;
} // namespace

VocChain readVocChain(std::span<const uint8_t> file) {
    VocChain chain;
    if (file.size() < kHeaderBytes) {
        chain.stop = ChainStop::FirstBeyond;
        return chain;
    }
    chain.headerSize = uint16_t(file[kHeaderSizeField] | file[kHeaderSizeField + 1] << 8);
    uint64_t at = chain.headerSize;
    // A start equal to the file's size passes: the chain is then empty and ends as EndOfFile,
    // which fits.
    if (at > file.size()) {
        chain.stop = ChainStop::FirstBeyond;
        return chain;
    }
    while (at < file.size()) {
        const uint8_t type = file[at];
        if (type == 0) {
            chain.stop = ChainStop::Terminator;
            return chain;
        }
        if (at + 4 > file.size()) {
            chain.stop = ChainStop::CutHeader;
            return chain;
        }
        const uint32_t length = uint32_t(file[at + 1] | file[at + 2] << 8 | file[at + 3] << 16);
        // The sum is 64-bit, so a length up to 0xFFFFFF cannot wrap it.
        if (at + 4 + length > file.size()) {
            chain.stop = ChainStop::CutBlock;
            return chain;
        }
        chain.blocks.push_back({uint32_t(at), type, length});
        at += 4 + uint64_t(length);
    }
    chain.stop = ChainStop::EndOfFile;
    return chain;
}

uint32_t vocFieldBytes(uint8_t type) {
    switch (type) {
    case 1:
        return 2;
    case 3:
        return 3;
    case 4:
        return 2;
    case 6:
        return 2;
    default:
        return 0;
    }
}

const char* vocRefusal(std::span<const uint8_t> file, const VocChain& chain) {
    if (file.size() < kHeaderBytes) return voice::kHeaderCut;
    const auto word = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
    // Version 0x010A needs 0x1129; the cast wraps the difference to 16 bits.
    if (uint16_t(kCheckBase - word(22)) != word(24)) return voice::kBadHeader;
    if (chain.stop == ChainStop::FirstBeyond) return voice::kFirstBlockBeyond;
    if (!chain.fits()) return voice::kBlockCut;
    const bool tooShort =
        std::any_of(chain.blocks.begin(), chain.blocks.end(),
                    [](const VocBlock& b) { return b.length < vocFieldBytes(b.type); });
    return tooShort ? voice::kBlockTooShort : nullptr;
}

} // namespace fuzz
