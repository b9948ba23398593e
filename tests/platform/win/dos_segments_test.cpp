// DOS memory through the KERNEL calls: selector and segment, locks, and exhaustion.
#include "platform/win/dos_segments.h"
#include "platform/win/kernel.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace win;

class DosSegmentsTest : public ::testing::Test {
protected:
    // Declared before the kernel, which is built on it: members are constructed in this order and
    // destroyed in reverse. Both sizes can be zero because DOS blocks come from conventional
    // memory.
    pc::Machine machine{pc::Machine::Config{0}};
    ScopedKernel kernel{machine, KernelConfig{0, 0}};
};

TEST_F(DosSegmentsTest, TheSelectorAndTheSegmentReachTheSameBytes) {
    const DWORD transfer = GlobalDosAlloc(4096);
    const DWORD probe = GlobalDosAlloc(2);
    ASSERT_NE(transfer, 0u);
    ASSERT_NE(probe, 0u);
    // The value packs two names for one block: the selector in the low word for protected-mode
    // access, the segment in the high word for real-mode addresses.
    for (const DWORD block : {transfer, probe}) {
        const WORD selector = LOWORD(block);
        const WORD segment = HIWORD(block);
        machine.memory().write16(pc::FarPtr{0, selector}, 0xBEEF);
        // The real-mode address, the one DMA uses: segment x 16.
        const auto physical = machine.memory().linear(uint32_t(segment) << 4, 2);
        // The low byte comes first, so the two bytes are EF and BE.
        EXPECT_EQ(physical[0] | physical[1] << 8, 0xBEEF);
        EXPECT_LT((uint32_t(segment) << 4) + 4096, pc::kConventionalSize);
    }
    EXPECT_NE(LOWORD(transfer), LOWORD(probe));
}

TEST_F(DosSegmentsTest, LockSegmentReturnsTheValueUnlockSegmentTakes) {
    const WORD selector = LOWORD(GlobalDosAlloc(4096));
    const HANDLE lock = LockSegment(selector);
    // The handle is the selector itself, which is why the same value serves for the lock count,
    // the unlock and the free.
    EXPECT_EQ(lock, selector);
    EXPECT_EQ(currentKernel()->dos().lockCount(selector), 1u);
    UnlockSegment(lock);
    EXPECT_EQ(currentKernel()->dos().lockCount(selector), 0u);
    UnlockSegment(lock); // more unlocks than locks change nothing
    EXPECT_EQ(currentKernel()->dos().lockCount(selector), 0u);
    // A value that is not the selector of a DOS block cannot be locked and gives 0.
    EXPECT_EQ(LockSegment(0x1234), 0);

    // Zero means success here; a failed free hands back the selector it was given.
    EXPECT_EQ(GlobalDosFree(selector), 0);
    EXPECT_EQ(GlobalDosFree(selector), selector) << "a second free is refused";
    EXPECT_EQ(LockSegment(selector), 0);
}

TEST_F(DosSegmentsTest, RequestsThatCannotBeMetGiveZero) {
    EXPECT_EQ(GlobalDosAlloc(0), 0u);
    // The DOS arena is only part of conventional memory, so a block as large as all of it can
    // never fit.
    EXPECT_EQ(GlobalDosAlloc(pc::kConventionalSize), 0u);
    std::vector<WORD> taken;
    // Takes blocks until the first zero. The loop ends because nothing is freed inside it.
    for (DWORD got; (got = GlobalDosAlloc(60000)) != 0;) taken.push_back(LOWORD(got));
    EXPECT_FALSE(taken.empty());
    EXPECT_EQ(GlobalDosAlloc(60000), 0u);
    // Opens a hole of exactly the size asked for next, so that request can succeed only by reusing
    // it.
    ASSERT_EQ(GlobalDosFree(taken.back()), 0);
    EXPECT_NE(GlobalDosAlloc(60000), 0u) << "freed memory is given out again";
}

} // namespace
