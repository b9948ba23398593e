// DOS memory: blocks of conventional memory below 640 KiB, each with a protected-mode selector
// and a real-mode segment, as the DPMI host hands them out.
//
// Contract: blocks are paragraph-aligned, lie in [kDosArenaStart, kDosArenaEnd), and a block of
// 64 KiB or less never crosses a 64 KiB physical page (so the DMA controller, whose address
// counter wraps inside its page, can use it whole); a block that would cross is placed after the
// boundary. allocate() returns selector in the low word and segment in the high word, or 0 when
// no room is left. Memory handed out is zero-filled.
#pragma once

#include "memory.h"

#include <cstdint>
#include <map>

namespace pc {

inline constexpr uint32_t kDosArenaStart = 0x10000; // below it: vectors, BIOS data, DOS itself
inline constexpr uint32_t kDosArenaEnd = 0xA0000;   // 640 KiB

class DosMemory {
public:
    explicit DosMemory(Memory& memory) : memory_(memory) {}

    uint32_t allocate(uint32_t bytes);
    // Frees the block whose selector is given; false when no such block exists.
    bool free(uint16_t selector);

    struct Block {
        uint16_t segment = 0;
        uint32_t bytes = 0;
        uint16_t selectorCount = 0;
    };
    // Blocks in use, by selector (tests and diagnostics).
    const std::map<uint16_t, Block>& blocks() const { return blocks_; }

private:
    Memory& memory_;
    std::map<uint16_t, Block> blocks_;
};

} // namespace pc
