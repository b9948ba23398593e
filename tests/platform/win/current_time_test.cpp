// GetCurrentTime: the test clock seam and the real clock behind it.
#include "platform/win/current_time.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

TEST(CurrentTime, ASetSourceIsUsedUntilItIsCleared) {
    uint32_t now = 0xFFFFFF00u;
    setCurrentTimeSource([&] { return now; });
    const DWORD start = GetCurrentTime();
    now += 0x200; // wraps past zero
    EXPECT_EQ(GetCurrentTime(), 0x100u);
    EXPECT_EQ(DWORD(GetCurrentTime() - start), 0x200u) << "elapsed time survives the wrap";
    EXPECT_EQ(GetTickCount(), GetCurrentTime());

    setCurrentTimeSource({});
    const DWORD a = GetCurrentTime();
    const DWORD b = GetCurrentTime();
    EXPECT_LT(DWORD(b - a), 1000u) << "the real clock never runs backwards";
    EXPECT_NE(a, 0x100u);
}

} // namespace
