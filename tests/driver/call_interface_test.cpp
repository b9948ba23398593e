// Dispatch: which numbers run, which are refused, and that a refusal touches nothing.
#include "driver_rig.h"

#include <cstring>
#include <gtest/gtest.h>

namespace drivertest {
namespace {

using driver::DriverFunction;

TEST(CallInterface, GetVersionWorksBeforeInitialise) {
    Rig rig;
    rig.record();
    EXPECT_EQ(rig.call(DriverFunction::GetVersion), 0x0200);
    EXPECT_TRUE(rig.events().empty());
}

// Every number that must be refused, before the card's interrupt was seen and after: -1, with no
// port touched and no field of the record changed.
TEST(CallInterface, RefusedNumbersTouchNothing) {
    const std::vector<uint16_t> alwaysRefused = {1, 2, 5, 14, 0x7FFF, 0xFFFF};
    std::vector<uint16_t> beforeInitialise = alwaysRefused;
    for (uint16_t f = 4; f <= 13; ++f) beforeInitialise.push_back(f);

    Rig rig;
    rig.attachCard();
    rig.loadVoiceBuffer(VocBuilder().voice(131, 0, pattern(100)).terminator().bytes());
    for (const uint16_t f : beforeInitialise) {
        SCOPED_TRACE(f);
        const driver::DriverContext before = rig.ctx();
        rig.record();
        rig.request = driver::DriverRequest{1, f, 100, 0, 0, kFirstBlock, 0};
        EXPECT_EQ(rig.callNumber(f), 0xFFFF);
        EXPECT_TRUE(rig.events().empty());
        EXPECT_TRUE(rig.ctx() == before);
    }

    ASSERT_EQ(rig.initialise(), 0);
    for (const uint16_t f : alwaysRefused) {
        SCOPED_TRACE(f);
        const driver::DriverContext before = rig.ctx();
        rig.record();
        EXPECT_EQ(rig.callNumber(f), 0xFFFF);
        EXPECT_TRUE(rig.events().empty());
        EXPECT_TRUE(rig.ctx() == before);
    }
}

TEST(CallInterface, SetFarAddressStoresAndReturnsItsValueOnly) {
    Rig rig;
    rig.attachCard();
    ASSERT_EQ(rig.initialise(), 0);
    driver::DriverContext expected = rig.ctx();
    expected.userAddress = driver::RealModeAddress{0xBEEF, 0x1234};
    rig.record();
    rig.request = driver::DriverRequest{0xBEEF, 13, 0x5555, 0x1234, 0x7777, 0x8888, 0x9999};
    EXPECT_EQ(rig.callNumber(13), 0xBEEF);
    EXPECT_TRUE(rig.ctx() == expected);
    EXPECT_TRUE(rig.events().empty());
}

// The driver reads the request only; it never writes to the caller's block.
TEST(CallInterface, RequestBlockIsNeverWritten) {
    Rig rig;
    rig.attachCard();
    ASSERT_EQ(rig.initialise(), 0);
    rig.loadVoiceBuffer(VocBuilder().voice(200, 0, pattern(300)).terminator().bytes());
    const driver::DriverRequest r{0, 6, 0x1111, 0x2222, 0x3333, kFirstBlock, 0x4444};
    driver::DriverRequest copy = r;
    EXPECT_EQ(rig.driver.CallDriver(&copy), 0);
    EXPECT_EQ(std::memcmp(&copy, &r, sizeof r), 0);
    EXPECT_TRUE(rig.runUntilIdle());
}

// Two machines, two drivers, two cards: neither sees the other's state or ports.
TEST(CallInterface, TwoMachinesSideBySide) {
    Rig a, b;
    a.attachCard();
    card::CardConfig other;
    other.basePort = 0x240;
    other.irqLine = 5;
    b.attachCard(other);
    b.ctx().basePort = 0x240;
    b.ctx().irqLine = 5;
    a.record();
    ASSERT_EQ(a.initialise(), 0);
    EXPECT_EQ(b.ctx().initialised, 0);
    b.record();
    ASSERT_EQ(b.initialise(), 0);
    for (const pc::BusEvent& e : b.events())
        EXPECT_FALSE(e.port >= 0x220 && e.port <= 0x22F) << e.port;

    a.loadVoiceBuffer(VocBuilder().voice(156, 0, pattern(500, 1)).terminator().bytes());
    b.loadVoiceBuffer(VocBuilder().voice(156, 0, pattern(700, 2)).terminator().bytes());
    EXPECT_EQ(a.call(DriverFunction::StartOutput), 0);
    EXPECT_EQ(b.call(DriverFunction::StartOutput), 0);
    EXPECT_TRUE(a.runUntilIdle());
    EXPECT_TRUE(b.runUntilIdle());
    EXPECT_EQ(a.sink.samples(), pattern(500, 1));
    EXPECT_EQ(b.sink.samples(), pattern(700, 2));
}

} // namespace
} // namespace drivertest
