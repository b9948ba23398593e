// The handle tables of windows, menus and device contexts: handles go out in turn, skip those in
// use, wrap round at the range's end, and run out only when the whole range is in use.
#include "platform/win/user/handle_table.h"

#include <gtest/gtest.h>

namespace {

using Table = win::detail::HandleTable<uint16_t, int>;

TEST(HandleTable, HandsOutInTurnSkippingThoseInUseAndWrapsRound) {
    Table t(0xFFFD, 0xFFFF);
    EXPECT_EQ(t.allocate(), 0xFFFD);
    t.put(0xFFFD, 1);
    EXPECT_EQ(t.allocate(), 0xFFFE);
    t.put(0xFFFE, 2);
    EXPECT_EQ(t.allocate(), 0xFFFF); // not put: stays free
    // Round again: the two in use are skipped, the free one comes back.
    EXPECT_EQ(t.allocate(), 0xFFFF);
    t.put(0xFFFF, 3);
    EXPECT_EQ(t.allocate(), 0) << "every handle of the range is in use";
    EXPECT_TRUE(t.erase(0xFFFD));
    EXPECT_FALSE(t.erase(0xFFFD));
    EXPECT_EQ(t.allocate(), 0xFFFD);
    ASSERT_NE(t.find(0xFFFE), nullptr);
    EXPECT_EQ(*t.find(0xFFFE), 2);
    EXPECT_EQ(t.find(0xFFFD), nullptr);
    EXPECT_EQ(t.find(0), nullptr);
}

TEST(HandleTable, AFreedHandleIsNotHandedOutAgainUntilTheRangeWrapped) {
    Table t(0x4000, 0x7FFF);
    const uint16_t first = t.allocate();
    t.put(first, 1);
    t.erase(first);
    const uint16_t second = t.allocate();
    EXPECT_EQ(first, 0x4000);
    EXPECT_EQ(second, 0x4001);
}

TEST(HandleTable, ARangeFromZeroNeverHandsOutZero) {
    Table t(0, 2);
    EXPECT_EQ(t.allocate(), 1);
    EXPECT_EQ(t.allocate(), 2);
    EXPECT_EQ(t.allocate(), 1);
}

} // namespace
