// The bus, time, scheduling, the recorder, software interrupts, and two machines side by side.
#include "platform/pc/machine.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using pc::BusEvent;
using pc::Machine;

// Keeps one byte for its whole port range, since the port number is ignored: what is written at
// one port reads back at another. Only read counts, so a test can tell a real bus read from a
// peek.
class Latch : public pc::PortDevice {
public:
    uint8_t value = 0;
    int reads = 0;
    uint8_t read(uint16_t) override {
        ++reads;
        return value;
    }
    void write(uint16_t, uint8_t v) override { value = v; }
    uint8_t peek(uint16_t) const override { return value; }
};

// Raises its line at a set time, as a card does when a transfer ends.
class Timer : public pc::TimedDevice {
public:
    Timer(pc::InterruptLine& line, pc::Nanoseconds at) : line_(line), at_(at) {}
    void catchUp(pc::Nanoseconds now) override {
        if (now >= at_) {
            line_.raise();
            firedAt = now;
            // Disarms the timer: without this nextEvent would keep offering a time already past
            // and the line would be raised again.
            at_ = pc::kNever;
        }
    }
    pc::Nanoseconds nextEvent() const override { return at_; }
    pc::Nanoseconds firedAt = -1;

private:
    pc::InterruptLine& line_;
    pc::Nanoseconds at_;
};

TEST(Machine, UnmappedPortReadsFFAndIgnoresWrites) {
    Machine m;
    EXPECT_EQ(m.in(0x0300), 0xFF);
    m.out(0x0300, 0x12);
    EXPECT_EQ(m.in(0x0300), 0xFF);
    EXPECT_EQ(m.peek(0x0300), 0xFF);
}

TEST(Machine, PortAccessCostsOneCycleAndIsRecordedInOrder) {
    Machine m;
    Latch latch;
    m.attach(0x220, 0x22F, latch);
    m.recorder().setKeeping(true);
    m.out(0x226, 0x01);
    EXPECT_EQ(m.in(0x22E), 0x01);
    EXPECT_EQ(m.now(), 2 * pc::kPortAccessCost);
    // Comes after the clock check: the peek must reach the latch without adding to its read count
    // or to the recorded events, which stay at one and two.
    EXPECT_EQ(m.peek(0x22E), 0x01);
    EXPECT_EQ(latch.reads, 1);
    ASSERT_EQ(m.recorder().events().size(), 2u);
    EXPECT_EQ(pc::formatBusEvent(m.recorder().events()[0]), "out 0226 01");
    EXPECT_EQ(pc::formatBusEvent(m.recorder().events()[1]), "in  022e 01");
}

TEST(Machine, RunUntilStopsAtEachDeviceEventAndRecordsTheHandler) {
    Machine m;
    Timer t(m.irq(3), 5000);
    m.addTimedDevice(t);
    pc::Nanoseconds handledAt = -1;
    m.setVector(0x0B, m.installRoutine([&] {
        handledAt = m.now();
        m.out(0x20, 0x20);
    }));
    m.out(0x21, 0xF7);
    m.recorder().setKeeping(true);
    m.runUntil(1'000'000);
    EXPECT_EQ(t.firedAt, 5000);
    EXPECT_EQ(handledAt, 5000);
    EXPECT_EQ(m.now(), 1'000'000);
    const auto& ev = m.recorder().events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(pc::formatBusEvent(ev[0]), "int 0b");
    EXPECT_EQ(pc::formatBusEvent(ev[1]), "out 0020 20");
    EXPECT_EQ(pc::formatBusEvent(ev[2]), "iret");
}

TEST(Machine, HandlerRunsWithTheFlagClearAndReturnsItSet) {
    Machine m;
    // Starts as true so that a handler that never ran fails the check below.
    bool flagInside = true;
    m.setVector(0x0A, m.installRoutine([&] {
        flagInside = m.interruptsEnabled();
        m.out(0x20, 0x20);
    }));
    m.out(0x21, 0xFB);
    const bool saved = m.saveAndDisableInterrupts();
    EXPECT_TRUE(saved);
    m.irq(2).raise();
    EXPECT_EQ(m.handlerDepth(), 0);
    // Delivery has to happen inside this call: the request has waited since the raise, and no port
    // access, idle or run follows before the checks.
    m.restoreInterrupts(saved);
    EXPECT_FALSE(flagInside);
    EXPECT_TRUE(m.interruptsEnabled());
}

TEST(Machine, ScheduledEventsRunInTimeOrderAndCanBeCancelled) {
    Machine m;
    std::vector<int> order;
    m.schedule(300, [&] { order.push_back(3); });
    m.schedule(100, [&] { order.push_back(1); });
    const uint64_t id = m.schedule(200, [&] { order.push_back(2); });
    m.cancel(id);
    m.runUntil(1000);
    EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(Machine, DosVectorServicesAndSelectorIncrement) {
    Machine m;
    pc::Registers r;
    r.ax = 0x350B;
    m.int86(0x21, r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(uint32_t(r.es) << 16 | r.bx, m.defaultHardwareVector());

    const uint32_t mine = m.installRoutine([] {});
    r = {};
    r.ax = 0x250B;
    // AH 0x25 sets a vector from DS:DX, so the packed address is split into its high and low
    // words.
    r.ds = uint16_t(mine >> 16);
    r.dx = uint16_t(mine);
    m.int86(0x21, r);
    EXPECT_EQ(m.vector(0x0B), mine);

    r = {};
    r.ax = 0x0003;
    m.int86(0x31, r);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(r.ax, pc::kSelectorIncrement);

    r = {};
    r.ax = 0x4C00;
    m.int86(0x21, r);
    EXPECT_TRUE(r.carry);
}

TEST(Machine, DefaultHandlerSendsEoiSoTheLineWorksAgain) {
    Machine m;
    m.out(0x21, 0xF7);
    m.irq(3).raise();
    // Reads of port 0x20 now give the in-service register. Had the default handler sent no EOI,
    // bit 3 would remain and the read would give 0x08.
    m.out(0x20, 0x0B);
    EXPECT_EQ(m.in(0x20), 0x00);
}

TEST(Machine, TwoMachinesSideBySideShareNothing) {
    Machine a, b;
    int inA = 0, inB = 0;
    a.setVector(0x0D, a.installRoutine([&] {
        ++inA;
        a.out(0x20, 0x20);
    }));
    b.setVector(0x0D, b.installRoutine([&] {
        ++inB;
        b.out(0x20, 0x20);
    }));
    a.out(0x21, 0xDF);
    b.out(0x21, 0xDF);
    a.irq(5).raise();
    a.idle();
    EXPECT_EQ(inA, 1);
    EXPECT_EQ(inB, 0);
    a.memory().conventional()[0x5000] = 7;
    EXPECT_EQ(b.memory().conventional()[0x5000], 0);
    // Each clock paid for one mask write; a also paid for its handler's EOI write.
    EXPECT_GT(a.now(), b.now());
}

} // namespace
