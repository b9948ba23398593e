/*
 * Hands out conventional memory without a free list: allocate() works out the gaps from blocks_ on
 * each call, so free() only has to release the selectors and drop the entry.
 */
#include "dos_memory.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc {

uint32_t DosMemory::allocate(uint32_t bytes) {
    if (bytes == 0 || bytes > kDosArenaEnd - kDosArenaStart) return 0;
    const uint32_t size = (bytes + 15) & ~uint32_t(15);

    // Blocks in address order; first fit in the gaps between them.
    std::vector<std::pair<uint32_t, uint32_t>> used; // [start, end)
    for (const auto& [sel, b] : blocks_) {
        const uint32_t start = uint32_t(b.segment) << 4;
        // Block keeps the size asked for, so the rounding to 16 bytes is repeated here.
        used.emplace_back(start, start + ((b.bytes + 15) & ~uint32_t(15)));
    }
    std::sort(used.begin(), used.end());

    // For example, 0x2000 bytes at 0x1F000 would end at 0x20FFF, so the start moves up to 0x20000.
    auto place = [&](uint32_t at) -> uint32_t {
        // A block that fits in one 64 KiB page must not straddle a page boundary.
        if (size <= kSegmentSize && (at >> 16) != ((at + size - 1) >> 16))
            at = (at + 0xFFFF) & ~0xFFFFu;
        return at;
    };

    uint32_t candidate = place(kDosArenaStart);
    for (const auto& [start, end] : used) {
        if (candidate + size <= start) break;
        if (end > candidate) candidate = place(end);
    }
    if (candidate + size > kDosArenaEnd) return 0;

    const uint16_t pieces = uint16_t((size + kSegmentSize - 1) / kSegmentSize);
    const uint16_t selector = memory_.allocateSelectors(pieces);
    // Nothing is in blocks_ yet, so failing here leaves the range free.
    if (selector == 0) return 0;
    memory_.describeBlock(selector, candidate, bytes, pieces);
    std::memset(memory_.linear(candidate, size).data(), 0, size);
    const uint16_t segment = uint16_t(candidate >> 4);
    blocks_[selector] = Block{segment, bytes, pieces};
    return uint32_t(segment) << 16 | selector;
}

bool DosMemory::free(uint16_t selector) {
    const auto it = blocks_.find(selector);
    if (it == blocks_.end()) return false;
    // The count is read through the iterator, so this has to come before the erase.
    memory_.freeSelectors(selector, it->second.selectorCount);
    blocks_.erase(it);
    return true;
}

} // namespace pc
