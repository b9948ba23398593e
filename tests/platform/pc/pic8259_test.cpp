// The interrupt controller through its ports, with the CPU's delivery at the machine's boundaries.
#include "platform/pc/machine.h"
#include "platform/pc/pic8259.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pc::Machine;

// Installs a handler on line n that logs its entry and exit, runs `body`, then sends EOI.
struct Harness {
    Machine m;
    std::vector<std::string> log;

    void hook(unsigned line, std::function<void()> body = {}, bool eoi = true) {
        const uint32_t addr = m.installRoutine([this, line, body, eoi] {
            log.push_back("enter " + std::to_string(line));
            if (body) body();
            if (eoi) m.out(0x20, 0x20);
            log.push_back("leave " + std::to_string(line));
        });
        m.setVector(uint8_t(8 + line), addr);
    }
    void unmask(unsigned line) { m.out(0x21, uint8_t(m.in(0x21) & ~(1 << line))); }
};

TEST(Pic8259, RequestLatchedWhileMaskedIsDeliveredOnUnmask) {
    Harness h;
    h.hook(5);
    h.m.irq(5).raise();
    h.m.idle();
    EXPECT_TRUE(h.log.empty());
    h.m.out(0x20, 0x0A);
    EXPECT_EQ(h.m.in(0x20), 0x20); // IRR bit 5
    h.unmask(5);
    EXPECT_EQ(h.log, (std::vector<std::string>{"enter 5", "leave 5"}));
}

TEST(Pic8259, NoDeliveryWhileTheFlagIsClear) {
    Harness h;
    h.hook(3);
    h.unmask(3);
    h.m.disableInterrupts();
    h.m.irq(3).raise();
    h.m.idle();
    h.m.in(0x21);
    h.m.idle();
    h.m.runFor(1000 * pc::kMicrosecond);
    EXPECT_TRUE(h.log.empty());
    h.m.enableInterrupts();
    EXPECT_EQ(h.log.size(), 2u);
}

TEST(Pic8259, EdgeNeededForASecondRequest) {
    Harness h;
    h.hook(3);
    h.unmask(3);
    h.m.irq(3).raise();
    h.m.idle();
    EXPECT_EQ(h.log.size(), 2u);
    h.m.irq(3).raise(); // still high: no new edge
    h.m.idle();
    EXPECT_EQ(h.log.size(), 2u);
    h.m.irq(3).lower();
    h.m.irq(3).raise();
    h.m.idle();
    EXPECT_EQ(h.log.size(), 4u);
}

// Line 5's handler enables interrupts and, while in service, line 2 comes in; neither sends EOI,
// so both are in service afterwards, and OCW3 is left reading the ISR.
void putTwoLinesInService(Harness& h) {
    h.hook(2, {}, false);
    h.hook(
        5,
        [&h] {
            h.m.enableInterrupts();
            h.m.irq(2).raise();
            h.m.idle();
        },
        false);
    h.unmask(2);
    h.unmask(5);
    h.m.irq(5).raise();
    h.m.idle();
    h.m.out(0x20, 0x0B);
}

TEST(Pic8259, SpecificEoiNamesItsLine) {
    Harness h;
    putTwoLinesInService(h);
    EXPECT_EQ(h.m.in(0x20), 0x24);
    h.m.out(0x20, 0x65);
    EXPECT_EQ(h.m.in(0x20), 0x04);
    h.m.out(0x20, 0x20);
    EXPECT_EQ(h.m.in(0x20), 0x00);
}

TEST(Pic8259, NonSpecificEoiClearsTheHighestInServiceFirst) {
    Harness h;
    putTwoLinesInService(h);
    h.m.out(0x20, 0x20);
    EXPECT_EQ(h.m.in(0x20), 0x20);
    h.m.out(0x20, 0x20);
    EXPECT_EQ(h.m.in(0x20), 0x00);
}

TEST(Pic8259, HigherPriorityNestsOnlyOnceTheHandlerEnablesInterrupts) {
    Harness h;
    h.hook(1);
    h.hook(6, [&] {
        h.m.irq(1).raise();
        h.m.idle(); // flag still clear: line 1 waits
        h.log.push_back("sti");
        h.m.enableInterrupts();
    });
    h.unmask(1);
    h.unmask(6);
    h.m.irq(6).raise();
    h.m.idle();
    EXPECT_EQ(h.log, (std::vector<std::string>{"enter 6", "sti", "enter 1", "leave 1", "leave 6"}));
}

TEST(Pic8259, LowerPriorityWaitsForEoi) {
    Harness h;
    h.hook(2, [&] {
        h.m.enableInterrupts();
        h.m.irq(4).raise();
        h.m.idle();
        h.log.push_back("still in 2");
    });
    h.hook(4);
    h.unmask(2);
    h.unmask(4);
    h.m.irq(2).raise();
    h.m.idle();
    // Line 4 comes in at line 2's EOI, inside line 2's handler, which has interrupts enabled.
    EXPECT_EQ(h.log,
              (std::vector<std::string>{"enter 2", "still in 2", "enter 4", "leave 4", "leave 2"}));
}

TEST(Pic8259, WithdrawnRequestGivesSpuriousIrq7WithoutInService) {
    Harness h;
    std::vector<uint8_t> isrSeen;
    h.m.setVector(0x0F, h.m.installRoutine([&] {
        h.m.out(0x20, 0x0B);
        isrSeen.push_back(h.m.in(0x20));
    }));
    h.unmask(3);
    h.m.disableInterrupts();
    h.m.irq(3).raise(); // signalled to the CPU, which has interrupts off
    h.m.irq(3).lower(); // the device drops its request before the acknowledge
    h.m.enableInterrupts();
    ASSERT_EQ(isrSeen.size(), 1u);
    EXPECT_EQ(isrSeen[0] & 0x80, 0);
}

TEST(Pic8259, InitialisationSequenceMovesTheVectorBase) {
    Harness h;
    h.m.out(0x20, 0x11); // ICW1: edge, cascade, ICW4
    h.m.out(0x21, 0x50); // ICW2
    h.m.out(0x21, 0x04); // ICW3
    h.m.out(0x21, 0x01); // ICW4
    h.m.out(0x21, 0xFE); // IMR: line 0 open
    int seen = 0;
    h.m.setVector(0x50, h.m.installRoutine([&] {
        ++seen;
        h.m.out(0x20, 0x20);
    }));
    h.m.irq(0).raise();
    h.m.idle();
    h.m.idle();
    EXPECT_EQ(seen, 1);
}

// Initialisation from a controller left in use: lines masked, one in service, one request latched
// and its line still high, OCW3 reading the ISR. Whatever the words, ICW1 clears the mask, the
// in-service and request registers and the edge memory, and sets reads to the IRR; the words
// after it are taken as ICW2 to ICW4 only as far as ICW1 asks for them, and the next write to
// 0x21 is the mask again. A request that comes in the middle is delivered once the last word
// is in, at the new vector.
TEST(Pic8259, InitialisationWordsStartFromACleanController) {
    struct Row {
        const char* name;
        uint8_t icw1;
        std::vector<uint8_t> words; // ICW2, then ICW3 and ICW4 as ICW1 asks
        uint8_t vectorBase;
    };
    const Row rows[] = {
        {"cascaded with ICW4", 0x11, {0x50, 0x04, 0x01}, 0x50},
        {"cascaded without ICW4", 0x10, {0x58, 0x04}, 0x58},
        {"single with ICW4", 0x13, {0x60, 0x01}, 0x60},
        {"single without ICW4", 0x12, {0x68}, 0x68},
        {"vector base low bits dropped", 0x11, {0x7D, 0x04, 0x01}, 0x78},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        std::vector<int> entered;
        for (unsigned base : {0x08u, unsigned(row.vectorBase)}) {
            for (unsigned line = 0; line < 8; ++line) {
                const uint8_t vector = uint8_t(base + line);
                h.m.setVector(vector, h.m.installRoutine([&h, &entered, vector] {
                    entered.push_back(vector);
                    h.m.out(0x20, 0x20);
                }));
            }
        }
        h.m.setVector(0x0D, h.m.installRoutine([&entered] { entered.push_back(0x0D); })); // no EOI
        h.m.out(0x21, 0xDF);
        h.m.irq(5).raise(); // in service until the initialisation
        h.m.irq(3).raise(); // latched behind the mask, line left high
        h.m.out(0x20, 0x0B);
        ASSERT_EQ(h.m.in(0x20), 0x20);
        ASSERT_EQ(entered, std::vector<int>{0x0D});
        h.m.out(0x21, 0xBF); // a mask for ICW1 to clear

        h.m.out(0x20, row.icw1);
        EXPECT_EQ(h.m.in(0x21), 0x00) << "ICW1 clears the mask register";
        EXPECT_EQ(h.m.in(0x20), 0x00) << "reads give the IRR, which ICW1 cleared";
        h.m.irq(0).raise(); // mid-initialisation: held until the last word
        for (uint8_t word : row.words) {
            EXPECT_EQ(entered.size(), 1u);
            h.m.out(0x21, word);
        }
        EXPECT_EQ(h.m.in(0x21), 0x00) << "no initialisation word was taken as the mask";
        EXPECT_EQ(entered, (std::vector<int>{0x0D, row.vectorBase}));

        // Line 3 was high before ICW1: a new edge is needed. Line 5's service was forgotten, so
        // a request on line 6 is not held back behind it.
        h.m.idle();
        EXPECT_EQ(entered.size(), 2u);
        h.m.irq(3).lower();
        h.m.irq(3).raise();
        h.m.irq(6).raise();
        h.m.idle();
        EXPECT_EQ(entered,
                  (std::vector<int>{0x0D, row.vectorBase, row.vectorBase + 3, row.vectorBase + 6}));

        // The next write to 0x21 is the mask; a masked request shows in the IRR.
        h.m.out(0x21, 0xFB);
        EXPECT_EQ(h.m.in(0x21), 0xFB);
        h.m.irq(2).raise();
        EXPECT_EQ(h.m.in(0x20), 0x04);
    }
}

} // namespace
