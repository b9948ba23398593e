// Global memory: the platform's global heap, laid out in the machine's extended memory.
//
// Contract, as on the platform in protected mode:
// - A block is addressed through consecutive selectors AHINCR() apart, one per 64 KiB piece;
//   GlobalLock gives selector:0 of the first. Its limit is the size asked for, so an access past
//   the end of a block faults in the machine rather than reaching a neighbour.
// - Handles are even numbers (selectors are odd), so a handle never passes for a pointer.
// - GMEM_MOVEABLE blocks keep a lock count; a moveable block that is not locked may be moved by
//   compaction or by GlobalReAlloc. Moving keeps the selectors, so far pointers stay valid; only a
//   block that grows past a 64 KiB piece boundary needs new selectors, and then its address
//   changes. A fixed or locked block moves only when GlobalReAlloc is given GMEM_MOVEABLE.
// - GlobalReAlloc to a size that is not larger never moves the block.
// - GlobalCompact(n) slides movable blocks down and returns the largest block GlobalAlloc can give
//   now, never more than the configured largest block or what the descriptor table allows.
// - Memory of a new block, and the part a block grows by, is zero with GMEM_ZEROINIT and
//   otherwise holds whatever was there (zero if it was never used).
// Failure values: GlobalAlloc and GlobalReAlloc 0, GlobalLock a null pointer, GlobalFree the
// handle (0 on success), GlobalSize 0.
//
// Left out: discardable blocks (never discarded), notification, sharing; a size of 0 fails.
#pragma once

#include "platform/pc/memory.h"
#include "win_types.h"

#include <cstdint>
#include <map>
#include <optional>

namespace win {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_NOCOMPACT = 0x0010;
inline constexpr UINT GMEM_NODISCARD = 0x0020;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_MODIFY = 0x0080;
inline constexpr UINT GMEM_DISCARDABLE = 0x0100;
inline constexpr UINT GMEM_SHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

class GlobalHeap {
public:
    // The heap covers linear memory [base, base + size); blocks are at most largestBlock bytes.
    GlobalHeap(pc::Memory& memory, uint32_t base, uint32_t size, uint32_t largestBlock);

    HGLOBAL allocate(UINT flags, DWORD bytes);
    pc::FarPtr lock(HGLOBAL handle);
    BOOL unlock(HGLOBAL handle);
    HGLOBAL reallocate(HGLOBAL handle, DWORD bytes, UINT flags);
    HGLOBAL free(HGLOBAL handle);
    DWORD compact(DWORD minFree);
    DWORD size(HGLOBAL handle) const;

    struct Block {
        uint32_t base = 0;      // linear address
        uint32_t bytes = 0;     // size asked for
        uint32_t footprint = 0; // bytes taken from the heap (bytes rounded up to kGranule)
        uint16_t selector = 0;
        uint16_t selectorCount = 0;
        bool moveable = false;
        uint16_t lockCount = 0; // moveable blocks only
    };
    static constexpr uint32_t kGranule = 16;

    // Inspection for tests and diagnostics.
    const Block* find(HGLOBAL handle) const;
    uint32_t base() const { return base_; }
    uint32_t capacity() const { return size_; }

private:
    bool canMove(const Block& b) const { return b.moveable && b.lockCount == 0; }
    // Lowest address of a free run of `footprint` bytes, if any.
    std::optional<uint32_t> findSpace(uint32_t footprint) const;
    // The free bytes directly after a block (up to the next block or the heap's end).
    uint32_t roomAfter(const Block& b) const;
    uint32_t largestFree() const;
    void compactAll();
    // Moves a block's bytes and its place in the address map; describing it is the caller's part.
    void relocate(HGLOBAL handle, Block& b, uint32_t to);
    // Zeroes [from, to) where it may hold old data; memory never handed out is zero already.
    void zero(uint32_t from, uint32_t to);
    void noteUsed(uint32_t end);
    HGLOBAL newHandle();

    pc::Memory& memory_;
    uint32_t base_;
    uint32_t size_;
    uint32_t largestBlock_;
    uint32_t untouchedFrom_; // nothing at or above this address has ever been handed out
    HGLOBAL nextHandle_ = 2;
    std::map<HGLOBAL, Block> blocks_;
    std::map<uint32_t, HGLOBAL> byAddress_;
};

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
pc::FarPtr GlobalLock(HGLOBAL handle);
BOOL GlobalUnlock(HGLOBAL handle);
HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD bytes, UINT flags);
HGLOBAL GlobalFree(HGLOBAL handle);
DWORD GlobalCompact(DWORD minFree);
DWORD GlobalSize(HGLOBAL handle);

} // namespace win
