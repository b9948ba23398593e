// The DMA controller driven through its ports, as a driver programs it, with a device taking
// bytes through the channel port.
#include "platform/pc/dma8237.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc/machine.h"

namespace {

using pc::Machine;

constexpr uint8_t kModeReadChannel1 = 0x49;  // single, increment, memory to device
constexpr uint8_t kModeWriteChannel1 = 0x45; // single, increment, device to memory

void program(Machine& m, uint8_t mode, uint32_t physical, uint16_t count) {
    m.out(0x0A, 0x05);
    m.out(0x0C, 0);
    m.out(0x0B, mode);
    m.out(0x02, uint8_t(physical));
    m.out(0x02, uint8_t(physical >> 8));
    m.out(0x03, uint8_t(count));
    m.out(0x03, uint8_t(count >> 8));
    m.out(0x83, uint8_t(physical >> 16));
    m.out(0x0A, 0x01);
}

uint16_t readCount(Machine& m) {
    const uint8_t lo = m.in(0x03);
    return uint16_t(lo | m.in(0x03) << 8);
}

uint16_t readAddress(Machine& m) {
    const uint8_t lo = m.in(0x02);
    return uint16_t(lo | m.in(0x02) << 8);
}

TEST(Dma8237, CountsDownToTerminalCountThenMasksItself) {
    Machine m;
    auto mem = m.memory().conventional();
    for (int i = 0; i < 4; ++i) mem[0x12340 + i] = uint8_t(0xA0 + i);
    program(m, kModeReadChannel1, 0x12340, 3); // four bytes
    auto& ch = m.dma().channel(1);

    uint8_t b = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ch.transfer(0, b));
        EXPECT_EQ(b, 0xA0 + i);
    }
    // One byte before terminal count: the count reads 0, the channel is still open.
    EXPECT_EQ(readCount(m), 0);
    EXPECT_EQ(m.in(0x08) & 0x02, 0);
    EXPECT_TRUE(ch.isReady());

    ASSERT_TRUE(ch.transfer(0, b));
    EXPECT_EQ(b, 0xA3);
    // At terminal count: 0xFFFF, address past the block, TC status set (and cleared by the read),
    // and the channel masked so that a further request moves nothing.
    EXPECT_EQ(readCount(m), 0xFFFF);
    EXPECT_EQ(readAddress(m), 0x2344);
    EXPECT_EQ(m.in(0x08) & 0x02, 0x02);
    EXPECT_EQ(m.in(0x08) & 0x02, 0);
    EXPECT_FALSE(ch.isReady());
    EXPECT_FALSE(ch.transfer(0, b));
}

TEST(Dma8237, RunsReadBackAsIfBytesMovedOneByOne) {
    Machine a, b;
    for (Machine* m : {&a, &b}) {
        for (int i = 0; i < 5000; ++i) m->memory().conventional()[0x30000 + i] = uint8_t(i * 7);
        program(*m, kModeReadChannel1, 0x30000, 4095);
    }
    std::vector<uint8_t> one(4096), run(4096);
    for (size_t i = 0; i < 1000; ++i) ASSERT_TRUE(a.dma().channel(1).transfer(0, one[i]));
    ASSERT_EQ(b.dma().channel(1).transferRun(nullptr, run.data(), 1000), 1000u);
    EXPECT_EQ(a.dma().state(), b.dma().state());
    // A run asked for more than is left stops at terminal count.
    EXPECT_EQ(b.dma().channel(1).transferRun(nullptr, run.data() + 1000, 5000), 3096u);
    for (size_t i = 1000; i < 4096; ++i) ASSERT_TRUE(a.dma().channel(1).transfer(0, one[i]));
    EXPECT_EQ(one, run);
    EXPECT_EQ(a.dma().state(), b.dma().state());
}

TEST(Dma8237, WriteTransferStoresDeviceBytes) {
    Machine m;
    program(m, kModeWriteChannel1, 0x20010, 2);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(m.dma().channel(1).transferRun(bytes, nullptr, 3), 3u);
    auto mem = m.memory().conventional();
    EXPECT_EQ(mem[0x20010], 1);
    EXPECT_EQ(mem[0x20012], 3);
    EXPECT_EQ(mem[0x20013], 0);
}

TEST(Dma8237, AddressWrapsInsideItsPage) {
    Machine m;
    auto mem = m.memory().conventional();
    mem[0x1FFFF] = 0x11;
    mem[0x10000] = 0x22; // the same page's first byte, not 0x20000
    mem[0x20000] = 0x33;
    program(m, kModeReadChannel1, 0x1FFFF, 1);
    uint8_t out[2] = {};
    EXPECT_EQ(m.dma().channel(1).transferRun(nullptr, out, 2), 2u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(readAddress(m), 0x0001);
}

TEST(Dma8237, FlipFlopIsSharedAndToggledByEveryAccess) {
    Machine m;
    program(m, kModeReadChannel1, 0x01234, 0xABCD);
    // Three accesses leave the flip-flop high: the next read of the count gives its high byte.
    m.in(0x02);
    m.in(0x02);
    m.in(0x02);
    EXPECT_EQ(m.in(0x03), 0xAB);
    EXPECT_EQ(m.in(0x03), 0xCD);
    // Clearing it brings back the low byte first.
    m.in(0x03);
    m.out(0x0C, 0);
    EXPECT_EQ(m.in(0x03), 0xCD);
}

TEST(Dma8237, MaskedChannelKeepsTheRequestPending) {
    Machine m;
    program(m, kModeReadChannel1, 0x01000, 0);
    m.out(0x0A, 0x05);
    auto& ch = m.dma().channel(1);
    ch.setRequest(true);
    uint8_t b;
    EXPECT_FALSE(ch.transfer(0, b));
    EXPECT_EQ(m.in(0x08) & 0x20, 0x20);
    m.out(0x0A, 0x01);
    EXPECT_TRUE(ch.transfer(0, b));
}

TEST(Dma8237, MasterClearMasksAllAndAutoInitReloads) {
    Machine m;
    m.out(0x0E, 0);
    for (unsigned n = 0; n < 4; ++n) EXPECT_FALSE(m.dma().state().channels[n].masked);
    m.out(0x0D, 0);
    for (unsigned n = 0; n < 4; ++n) EXPECT_TRUE(m.dma().state().channels[n].masked);

    program(m, 0x59, 0x05000, 1); // auto-initialise: two bytes, again and again
    uint8_t out[5];
    EXPECT_EQ(m.dma().channel(1).transferRun(nullptr, out, 5), 5u);
    EXPECT_TRUE(m.dma().channel(1).isReady());
    EXPECT_EQ(readCount(m), 0); // five = two rounds of two, and one more
}

} // namespace
