// Selectors, huge pointers, limits and the DOS allocator.
#include "platform/pc/dos_memory.h"
#include "platform/pc/memory.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using pc::FarPtr;
using pc::Memory;

TEST(Memory, HugeBlockGetsConsecutiveSelectorsAndHugePointersCrossThem) {
    Memory mem(512 * 1024);
    const uint32_t size = 200 * 1024;
    // 200 KiB needs four selectors: three full 64 KiB pieces and one of 8 KiB, whose limit is
    // 0x1FFF. Neighbouring pieces are 8 apart, so sel + 24 is the last.
    const uint16_t sel = mem.allocateSelectors(4);
    ASSERT_NE(sel, 0);
    EXPECT_EQ(mem.describeBlock(sel, mem.extendedBase(), size, 4), 4);
    EXPECT_EQ(mem.descriptor(sel + 8).base, mem.extendedBase() + 0x10000);
    EXPECT_EQ(mem.descriptor(sel + 24).limit, size - 3 * 0x10000 - 1);

    // A word written across the boundary goes through two pieces.
    FarPtr p{0xFFFF, sel};
    // Offset 0xFFFF plus one carries out of 16 bits: the offset becomes 0 and the selector steps
    // by 8 to the next piece.
    const FarPtr q = pc::hugeAdvance(p, 1);
    EXPECT_EQ(q, (FarPtr{0x0000, uint16_t(sel + 8)}));
    std::vector<uint8_t> data(1000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
    // 0x200 bytes fit before the end of the first piece; the other 488 must land from offset 0 of
    // the next selector.
    mem.copyIn(FarPtr{0xFE00, sel}, data.data(), 1000);
    EXPECT_EQ(mem.read8(FarPtr{0xFE00, sel}), 0);
    EXPECT_EQ(mem.read8(FarPtr{0x0000, uint16_t(sel + 8)}), data[0x200]);
    std::vector<uint8_t> back(1000);
    mem.copyOut(back.data(), FarPtr{0xFE00, sel}, 1000);
    EXPECT_EQ(back, data);
    // The linear bytes are contiguous.
    EXPECT_EQ(mem.linear(mem.extendedBase() + 0xFE00 + 999, 1)[0], data[999]);
}

TEST(Memory, WordAndTripleAccessAreLittleEndian) {
    Memory mem;
    const uint16_t sel = mem.allocateSelectors(1);
    mem.describeBlock(sel, 0x40000, 16, 1);
    // The bytes 0x56, 0x34, 0x12 lie at offsets 1, 2 and 3, so the word at offset 2 is 0x1234.
    mem.write24(FarPtr{1, sel}, 0x123456);
    EXPECT_EQ(mem.read8(FarPtr{1, sel}), 0x56);
    EXPECT_EQ(mem.read16(FarPtr{2, sel}), 0x1234);
    EXPECT_EQ(mem.read24(FarPtr{1, sel}), 0x123456u);
    mem.write32(FarPtr{8, sel}, 0xCAFEBABE);
    EXPECT_EQ(mem.read32(FarPtr{8, sel}), 0xCAFEBABEu);
}

TEST(MemoryDeathTest, AccessOneBytePastTheLimitIsAProtectionFault) {
    Memory mem;
    const uint16_t sel = mem.allocateSelectors(1);
    mem.describeBlock(sel, 0x40000, 100, 1);
    EXPECT_EQ(mem.read8(FarPtr{99, sel}), 0);
    EXPECT_DEATH(mem.read8(FarPtr{100, sel}), "protection fault.*offset 0064 size 1");
    // The word starts inside the block but its second byte is at offset 100, so the check must
    // cover the whole access.
    EXPECT_DEATH(mem.read16(FarPtr{99, sel}), "protection fault");
    EXPECT_DEATH(mem.read8(FarPtr{0, 0}), "protection fault.*selector 0000");
}

TEST(Memory, FreedSelectorsAreReusedAndShrinkKeepsTheFirst) {
    Memory mem(1 << 20);
    const uint16_t a = mem.allocateSelectors(3);
    mem.describeBlock(a, mem.extendedBase(), 3 * 0x10000, 3);
    // 100 bytes need one selector, so the other two go back and the next request for two begins at
    // a + 8.
    EXPECT_EQ(mem.describeBlock(a, mem.extendedBase(), 100, 3), 1);
    EXPECT_TRUE(mem.isValidSelector(a));
    EXPECT_FALSE(mem.isValidSelector(a + 8));
    const uint16_t b = mem.allocateSelectors(2);
    EXPECT_EQ(b, a + 8);
}

TEST(DosMemory, BlockThatWouldCrossAPhysicalPageIsPlacedAfterIt) {
    Memory mem;
    pc::DosMemory dos(mem);
    // Fill the first page (0x10000-0x1FFFF) up to 0x1F000, then ask for 8 KiB.
    const uint32_t first = dos.allocate(0xF000);
    ASSERT_NE(first, 0u);
    // The result packs the real-mode segment in the high word and the selector in the low one.
    EXPECT_EQ(first >> 16, 0x1000u); // segment 0x1000: physical 0x10000
    // From 0x1F000 this block would end at 0x21000, past the 0x20000 boundary, so it moves up and
    // leaves a 4 KiB gap.
    const uint32_t second = dos.allocate(0x2000);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(second >> 16, 0x2000u); // moved to 0x20000
    // A small one still fits in the gap.
    const uint32_t third = dos.allocate(4096);
    EXPECT_EQ(third >> 16, 0x1F00u);
    // Selectors address the blocks.
    const uint16_t sel = uint16_t(third);
    EXPECT_EQ(mem.descriptor(sel).base, 0x1F000u);
    EXPECT_EQ(mem.descriptor(sel).limit, 4095u);
    EXPECT_TRUE(dos.free(sel));
    EXPECT_FALSE(dos.free(sel));
}

TEST(DosMemory, NothingLeftGivesZeroAndEverythingStaysBelow640K) {
    Memory mem;
    pc::DosMemory dos(mem);
    std::vector<uint32_t> got;
    for (;;) {
        const uint32_t r = dos.allocate(0x8000);
        if (r == 0) break;
        got.push_back(r);
        EXPECT_LE((r >> 16) * 16 + 0x8000, pc::kDosArenaEnd);
    }
    // Two blocks of 0x8000 fill a 64 KiB page exactly, so the page rule wastes nothing and the
    // count is a plain division.
    EXPECT_EQ(got.size(), (pc::kDosArenaEnd - pc::kDosArenaStart) / 0x8000);
    EXPECT_EQ(dos.allocate(16), 0u);
    EXPECT_EQ(dos.allocate(0), 0u);
}

} // namespace
