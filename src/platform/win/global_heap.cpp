/*
 * Hands out blocks of a linear memory range and keeps their selectors pointing at them. blocks_
 * holds each block by handle and byAddress_ orders the same blocks by base; free space is not
 * recorded but found as the gaps between neighbours, so both maps must change together. Allocation
 * and growth look for a gap, compact the heap if none fits, and only then take selectors. The
 * Global functions forward to the heap of the current kernel.
 */
#include "global_heap.h"

#include "kernel.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace win {

namespace {

// Rounds up to a multiple of 16: 16 stays 16 and 17 becomes 32. Callers check bytes against
// largestBlock_ first, so the addition cannot wrap.
constexpr uint32_t footprintOf(uint32_t bytes) {
    return (bytes + GlobalHeap::kGranule - 1) & ~(GlobalHeap::kGranule - 1);
}

// One piece per started 64 KiB: 65536 bytes need 1 and 65537 need 2.
constexpr uint16_t piecesOf(uint32_t bytes) {
    return uint16_t((uint64_t(bytes) + pc::kSegmentSize - 1) / pc::kSegmentSize);
}

} // namespace

// size_ must stay declared before largestBlock_, whose initializer reads it. As size_ is a
// multiple of 16, a block of the largest size still fits once rounded up.
GlobalHeap::GlobalHeap(pc::Memory& memory, uint32_t base, uint32_t size, uint32_t largestBlock)
    : memory_(memory), base_(base), size_(size & ~(kGranule - 1)),
      largestBlock_(std::min(largestBlock, size_)), untouchedFrom_(base) {}

const GlobalHeap::Block* GlobalHeap::find(HGLOBAL handle) const {
    const auto it = blocks_.find(handle);
    return it == blocks_.end() ? nullptr : &it->second;
}

HGLOBAL GlobalHeap::newHandle() {
    // Handles rotate through the even numbers, so a freed handle is not soon given out again and a
    // stale one is refused rather than reaching someone else's block. Every block holds a
    // selector, so there are always far fewer blocks than handles.
    for (;;) {
        const HGLOBAL h = nextHandle_;
        nextHandle_ = HGLOBAL(nextHandle_ + 2);
        // 0 is the failure value, so wrapping restarts at 2.
        if (nextHandle_ == 0) nextHandle_ = 2;
        if (!blocks_.contains(h)) return h;
    }
}

// First fit by address. cursor is the end of the previous block; blocks never overlap, so the
// unsigned subtraction cannot go below zero. With one block ending at 0x1020 and the next at
// 0x1050, a request for 0x30 returns 0x1020.
std::optional<uint32_t> GlobalHeap::findSpace(uint32_t footprint) const {
    uint32_t cursor = base_;
    for (const auto& [address, handle] : byAddress_) {
        if (address - cursor >= footprint) return cursor;
        cursor = address + blocks_.at(handle).footprint;
    }
    if (base_ + size_ - cursor >= footprint) return cursor;
    return std::nullopt;
}

uint32_t GlobalHeap::roomAfter(const Block& b) const {
    const auto next = byAddress_.upper_bound(b.base);
    const uint32_t end = next == byAddress_.end() ? base_ + size_ : next->first;
    return end - (b.base + b.footprint);
}

uint32_t GlobalHeap::largestFree() const {
    uint32_t cursor = base_;
    uint32_t largest = 0;
    for (const auto& [address, handle] : byAddress_) {
        largest = std::max(largest, address - cursor);
        cursor = address + blocks_.at(handle).footprint;
    }
    return std::max(largest, base_ + size_ - cursor);
}

// The mark only rises: freed memory keeps its old bytes, so zero must still clear it.
void GlobalHeap::noteUsed(uint32_t end) {
    untouchedFrom_ = std::max(untouchedFrom_, end);
}

void GlobalHeap::zero(uint32_t from, uint32_t to) {
    to = std::min(to, untouchedFrom_);
    if (from < to) std::memset(memory_.linear(from, to - from).data(), 0, to - from);
}

void GlobalHeap::relocate(HGLOBAL handle, Block& b, uint32_t to) {
    // Source and destination overlap when a block slides down by less than its size, hence
    // memmove. b.bytes must still be the old size here.
    std::memmove(memory_.linear(to, b.bytes).data(), memory_.linear(b.base, b.bytes).data(),
                 b.bytes);
    byAddress_.erase(b.base);
    b.base = to;
    byAddress_[b.base] = handle;
    noteUsed(b.base + b.footprint);
}

void GlobalHeap::compactAll() {
    // Slide every movable block down onto the end of the block before it. Walking in address
    // order, a block only ever moves into space that is already free.
    uint32_t cursor = base_;
    // relocate changes byAddress_, so the walk goes over a copy of the handles.
    std::vector<HGLOBAL> order;
    for (const auto& [address, handle] : byAddress_) order.push_back(handle);
    for (const HGLOBAL handle : order) {
        Block& b = blocks_.at(handle);
        if (canMove(b) && b.base > cursor) {
            relocate(handle, b, cursor);
            memory_.describeBlock(b.selector, b.base, b.bytes, b.selectorCount);
        }
        // A fixed or locked block stays put and the cursor passes over it: the gap before it
        // remains, and later blocks pack against its end.
        cursor = b.base + b.footprint;
    }
}

HGLOBAL GlobalHeap::allocate(UINT flags, DWORD bytes) {
    if (bytes == 0 || bytes > largestBlock_) return 0;
    const uint32_t footprint = footprintOf(bytes);
    std::optional<uint32_t> at = findSpace(footprint);
    if (!at && !(flags & GMEM_NOCOMPACT)) {
        compactAll();
        at = findSpace(footprint);
    }
    if (!at) return 0;

    const uint16_t pieces = piecesOf(bytes);
    // Selectors are taken before either map changes, so a failure here leaves no half-made block.
    const uint16_t selector = memory_.allocateSelectors(pieces);
    if (selector == 0) return 0;
    memory_.describeBlock(selector, *at, bytes, pieces);
    if (flags & GMEM_ZEROINIT) zero(*at, *at + bytes);
    noteUsed(*at + footprint);

    const HGLOBAL handle = newHandle();
    blocks_[handle] =
        Block{*at, bytes, footprint, selector, pieces, (flags & GMEM_MOVEABLE) != 0, 0};
    byAddress_[*at] = handle;
    return handle;
}

pc::FarPtr GlobalHeap::lock(HGLOBAL handle) {
    const auto it = blocks_.find(handle);
    if (it == blocks_.end()) return {};
    Block& b = it->second;
    // The count stops at 0xFFFF; wrapping to 0 would make a locked block movable.
    if (b.moveable && b.lockCount < 0xFFFF) ++b.lockCount;
    return {0, b.selector};
}

BOOL GlobalHeap::unlock(HGLOBAL handle) {
    const auto it = blocks_.find(handle);
    if (it == blocks_.end()) return FALSE;
    Block& b = it->second;
    if (b.lockCount > 0) --b.lockCount;
    return b.lockCount > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalHeap::free(HGLOBAL handle) {
    const auto it = blocks_.find(handle);
    if (it == blocks_.end()) return handle;
    const Block& b = it->second;
    if (b.lockCount > 0) return handle;
    memory_.freeSelectors(b.selector, b.selectorCount);
    byAddress_.erase(b.base);
    blocks_.erase(it);
    return 0;
}

DWORD GlobalHeap::size(HGLOBAL handle) const {
    const Block* b = find(handle);
    return b ? b->bytes : 0;
}

HGLOBAL GlobalHeap::reallocate(HGLOBAL handle, DWORD bytes, UINT flags) {
    const auto it = blocks_.find(handle);
    if (it == blocks_.end()) return 0;
    Block& b = it->second;
    // GMEM_MODIFY only changes attributes: bytes is ignored, and a moveable block is not made
    // fixed.
    if (flags & GMEM_MODIFY) {
        if (flags & GMEM_MOVEABLE) b.moveable = true;
        return handle;
    }
    if (bytes == 0 || bytes > largestBlock_) return 0;

    const uint32_t footprint = footprintOf(bytes);
    const uint16_t pieces = piecesOf(bytes);
    const uint32_t oldBytes = b.bytes;

    // Also catches growth within the rounding slack: going from 20 to 30 bytes keeps a footprint
    // of 32.
    if (footprint <= b.footprint && pieces <= b.selectorCount) {
        // Not larger: stays where it is; the tail it gives up returns to the heap.
        b.selectorCount = memory_.describeBlock(b.selector, b.base, bytes, b.selectorCount);
        b.bytes = bytes;
        b.footprint = footprint;
        if ((flags & GMEM_ZEROINIT) && bytes > oldBytes) zero(b.base + oldBytes, b.base + bytes);
        return handle;
    }

    const bool mayMove = canMove(b) || (flags & GMEM_MOVEABLE);
    // More pieces mean a new selector run and so a new address, which a fixed or locked block
    // accepts only with GMEM_MOVEABLE.
    if (pieces > b.selectorCount && !mayMove) return 0;

    std::optional<uint32_t> to;
    // Growing in place needs only the difference: 32 to 96 takes 64 free bytes after the block.
    // findSpace needs the whole footprint elsewhere.
    if (roomAfter(b) >= footprint - b.footprint) {
        to = b.base;
    } else if (mayMove) {
        to = findSpace(footprint);
        if (!to && !(flags & GMEM_NOCOMPACT)) {
            // Compaction may move this very block. b stays valid, since no entry of blocks_ is
            // added or removed, but b.base may differ, so both checks run again.
            compactAll();
            if (roomAfter(b) >= footprint - b.footprint)
                to = b.base;
            else
                to = findSpace(footprint);
        }
    }
    if (!to) return 0;

    uint16_t selector = b.selector;
    if (pieces > b.selectorCount) {
        // The last step that can fail comes before the move, so on failure the block keeps its
        // size, contents and selectors.
        selector = memory_.allocateSelectors(pieces);
        if (selector == 0) return 0;
    }
    if (*to != b.base) relocate(handle, b, *to);
    if (selector != b.selector) {
        memory_.freeSelectors(b.selector, b.selectorCount);
        b.selector = selector;
        b.selectorCount = memory_.describeBlock(selector, b.base, bytes, pieces);
    } else {
        b.selectorCount = memory_.describeBlock(selector, b.base, bytes, b.selectorCount);
    }
    b.bytes = bytes;
    b.footprint = footprint;
    if (flags & GMEM_ZEROINIT) zero(b.base + oldBytes, b.base + bytes);
    noteUsed(b.base + footprint);
    return handle;
}

DWORD GlobalHeap::compact(DWORD /*minFree*/) {
    // Compacting costs little here, so every call does it whatever the amount asked for.
    compactAll();
    uint32_t largest = std::min(largestFree() & ~(kGranule - 1), largestBlock_);
    // The block also needs a run of selectors; promise only what the descriptor table can give.
    while (largest > 0) {
        const uint16_t pieces = piecesOf(largest);
        const uint16_t probe = memory_.allocateSelectors(pieces);
        if (probe != 0) {
            memory_.freeSelectors(probe, pieces);
            break;
        }
        // Falls back to the largest size needing one selector fewer: from 0x28000 (3 pieces) to
        // 0x20000, then 0x10000, then 0.
        largest = uint32_t(pieces - 1) * pc::kSegmentSize;
    }
    return largest;
}

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
    return withKernel<HGLOBAL>(0, [&](Kernel& k) { return k.heap().allocate(flags, bytes); });
}

pc::FarPtr GlobalLock(HGLOBAL handle) {
    return withKernel(pc::FarPtr{}, [&](Kernel& k) { return k.heap().lock(handle); });
}

BOOL GlobalUnlock(HGLOBAL handle) {
    return withKernel(FALSE, [&](Kernel& k) { return k.heap().unlock(handle); });
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD bytes, UINT flags) {
    return withKernel<HGLOBAL>(
        0, [&](Kernel& k) { return k.heap().reallocate(handle, bytes, flags); });
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    return withKernel(handle, [&](Kernel& k) { return k.heap().free(handle); });
}

DWORD GlobalCompact(DWORD minFree) {
    return withKernel<DWORD>(0, [&](Kernel& k) { return k.heap().compact(minFree); });
}

DWORD GlobalSize(HGLOBAL handle) {
    return withKernel<DWORD>(0, [&](Kernel& k) { return k.heap().size(handle); });
}

} // namespace win
