// The DMA controller driven through its ports, as a driver programs it, with a device taking
// bytes through the channel port.
#include "platform/pc/dma8237.h"
#include "platform/pc/machine.h"

#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
    for (size_t i = 0; i < 4; ++i) mem[0x12340 + i] = uint8_t(0xA0 + i);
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
        for (size_t i = 0; i < 5000; ++i) m->memory().conventional()[0x30000 + i] = uint8_t(i * 7);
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

// --- Against a byte-at-a-time model ---------------------------------------------------------
//
// The model moves one byte per acknowledge and decodes every port write plainly, as the
// datasheet puts it; the controller under test moves runs at once. Random programs (every mode
// and transfer type, counts up to 0xFFFF, addresses at a 64 KiB page's edges in both directions,
// auto-initialise, masks, master clear, the controller disabled, pages partly or wholly beyond
// memory) drive both through the same port writes and acknowledges, and after every step the
// registers, the bytes handed to the device and, at the end, the memory must agree.

struct Model {
    pc::Dma8237::State s;
    std::vector<uint8_t> memory;

    static int pageChannel(uint16_t port) {
        switch (port) {
        case 0x87:
            return 0;
        case 0x83:
            return 1;
        case 0x81:
            return 2;
        case 0x82:
            return 3;
        default:
            return -1;
        }
    }

    void out(uint16_t port, uint8_t v) {
        if (port < 8) {
            auto& c = s.channels[port / 2];
            uint16_t& base = port % 2 ? c.baseCount : c.baseAddress;
            uint16_t& current = port % 2 ? c.currentCount : c.currentAddress;
            if (s.flipFlopHigh)
                base = uint16_t((base & 0xFF) | v << 8);
            else
                base = uint16_t((base & 0xFF00) | v);
            current = base;
            s.flipFlopHigh = !s.flipFlopHigh;
        } else if (pageChannel(port) >= 0) {
            s.channels[size_t(pageChannel(port))].page = v;
        } else if (port == 0x08) {
            s.command = v;
        } else if (port == 0x09) {
            s.channels[v % 4].requestPending = (v / 4) % 2;
        } else if (port == 0x0A) {
            s.channels[v % 4].masked = (v / 4) % 2;
        } else if (port == 0x0B) {
            s.channels[v % 4].mode = v;
        } else if (port == 0x0C) {
            s.flipFlopHigh = false;
        } else if (port == 0x0D) {
            s.command = 0;
            s.temporary = 0;
            s.flipFlopHigh = false;
            for (auto& c : s.channels) {
                c.masked = true;
                c.requestPending = false;
                c.terminalCountReached = false;
            }
        } else if (port == 0x0E) {
            for (auto& c : s.channels) c.masked = false;
        } else if (port == 0x0F) {
            for (unsigned n = 0; n < 4; ++n) s.channels[n].masked = (v >> n) % 2;
        }
    }

    uint8_t in(uint16_t port) {
        if (port < 8) {
            const auto& c = s.channels[port / 2];
            const uint16_t reg = port % 2 ? c.currentCount : c.currentAddress;
            const uint8_t v = uint8_t(s.flipFlopHigh ? reg >> 8 : reg);
            s.flipFlopHigh = !s.flipFlopHigh;
            return v;
        }
        if (port == 0x08) {
            uint8_t v = 0;
            for (unsigned n = 0; n < 4; ++n) {
                if (s.channels[n].terminalCountReached) v = uint8_t(v + (1 << n));
                if (s.channels[n].requestPending) v = uint8_t(v + (16 << n));
                s.channels[n].terminalCountReached = false;
            }
            return v;
        }
        if (port == 0x0D) return s.temporary;
        if (pageChannel(port) >= 0) return s.channels[size_t(pageChannel(port))].page;
        return 0xFF;
    }

    // One acknowledge cycle; false, moving nothing, when the channel cannot answer.
    bool cycle(unsigned n, uint8_t fromDevice, uint8_t& toDevice) {
        auto& c = s.channels[n];
        toDevice = 0xFF;
        if (c.masked || (s.command / 4) % 2) return false;
        const uint32_t physical = uint32_t(c.page) * 0x10000 + c.currentAddress;
        const unsigned type = (c.mode / 4) % 4;
        if (physical < memory.size()) {
            if (type == 1) memory[physical] = fromDevice;
            if (type == 2) toDevice = memory[physical];
        }
        const bool decrement = (c.mode / 32) % 2;
        c.currentAddress = uint16_t(decrement ? c.currentAddress - 1 : c.currentAddress + 1);
        const bool terminal = c.currentCount == 0;
        c.currentCount = uint16_t(c.currentCount - 1);
        if (terminal) {
            c.terminalCountReached = true;
            if ((c.mode / 16) % 2) {
                c.currentAddress = c.baseAddress;
                c.currentCount = c.baseCount;
            } else {
                c.masked = true;
            }
        }
        return true;
    }
};

std::string describe(const pc::Dma8237::State& s) {
    std::ostringstream o;
    o << std::hex << "command " << int(s.command) << " flip-flop " << s.flipFlopHigh
      << " temporary " << int(s.temporary);
    for (unsigned n = 0; n < 4; ++n) {
        const auto& c = s.channels[n];
        o << "\n  channel " << n << ": base " << c.baseAddress << "/" << c.baseCount << " current "
          << c.currentAddress << "/" << c.currentCount << " mode " << int(c.mode) << " page "
          << int(c.page) << (c.masked ? " masked" : "") << (c.requestPending ? " request" : "")
          << (c.terminalCountReached ? " tc" : "");
    }
    return o.str();
}

// A page and a half of memory: page 1 ends in the middle, page 2 and above read open bus.
constexpr size_t kModelMemory = 0x18000;

class RandomProgram {
public:
    explicit RandomProgram(uint32_t seed) : rng_(seed), dma_(memory_) {
        fillWithNoise(memory_);
        model_.memory = memory_;
    }

    // Both sides see the same port write; the log says what the program did, for a failure.
    void out(uint16_t port, uint8_t value) {
        log_ << "out " << std::hex << port << "," << int(value) << std::dec << "; ";
        dma_.write(port, value);
        model_.out(port, value);
    }

    void step() {
        const unsigned what = pick(100);
        if (what < 25)
            programChannel();
        else if (what < 60)
            transfer();
        else if (what < 80)
            readPort();
        else if (what < 95)
            maskOrClear();
        else
            setRequest();
    }

    ::testing::AssertionResult agrees() {
        bool ready = true;
        for (unsigned n = 0; n < 4; ++n) {
            const bool modelReady = !model_.s.channels[n].masked && (model_.s.command / 4) % 2 == 0;
            ready = ready && dma_.channel(n).isReady() == modelReady;
        }
        if (ready && dma_.state() == model_.s) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (ready ? "" : "readiness differs; ") << "controller:\n"
               << describe(dma_.state()) << "\nmodel:\n"
               << describe(model_.s) << "\nafter: " << log_.str();
    }
    ::testing::AssertionResult memoryAgrees() const {
        if (memory_ == model_.memory) return ::testing::AssertionSuccess();
        size_t i = 0;
        while (memory_[i] == model_.memory[i]) ++i;
        return ::testing::AssertionFailure()
               << "memory differs first at " << std::hex << i << " after: " << log_.str();
    }
    std::string log() const { return log_.str(); }
    const std::string& lastMismatch() const { return mismatch_; }

private:
    unsigned pick(unsigned n) { return unsigned(rng_() % n); }
    // Bytes that differ from their neighbours, cheaper than a draw each (xorshift).
    void fillWithNoise(std::vector<uint8_t>& bytes) {
        uint32_t x = uint32_t(rng_()) | 1;
        for (auto& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = uint8_t(x >> 24);
        }
    }

    // An address at a page's edge half of the time, so that runs wrap in both directions.
    uint16_t address() {
        switch (pick(4)) {
        case 0:
            return uint16_t(0xFFFF - pick(300));
        case 1:
            return uint16_t(pick(300));
        default:
            return uint16_t(rng_());
        }
    }
    uint16_t count() {
        switch (pick(5)) {
        case 0:
            return 0xFFFF;
        case 1:
            return uint16_t(rng_());
        default:
            return uint16_t(pick(700));
        }
    }

    void programChannel() {
        const unsigned n = pick(4);
        out(0x0A, uint8_t(0x04 | n));
        if (pick(4) != 0) out(0x0C, 0); // else the flip-flop is wherever the program left it
        // Any mode byte: demand, single, block or cascade; every transfer type; auto-initialise
        // half of the time; address decrement now and then.
        uint8_t mode = uint8_t((rng_() & 0xCC) | n);
        if (pick(2)) mode |= 0x10;
        if (pick(6) == 0) mode |= 0x20;
        out(0x0B, mode);
        const uint16_t a = address(), c = count();
        out(uint16_t(2 * n), uint8_t(a));
        out(uint16_t(2 * n), uint8_t(a >> 8));
        out(uint16_t(2 * n + 1), uint8_t(c));
        out(uint16_t(2 * n + 1), uint8_t(c >> 8));
        const uint16_t pagePorts[] = {0x87, 0x83, 0x81, 0x82};
        out(pagePorts[n], uint8_t(pick(6) == 0 ? 2 + pick(254) : pick(2)));
        if (pick(5) != 0) out(0x0A, uint8_t(n));
    }

    // A run of acknowledges through transferRun, or one by one through transfer(), with or
    // without the device's byte buffers.
    void transfer() {
        const unsigned n = pick(4);
        const size_t length = pick(8) == 0 ? 1 + pick(0x12000) : 1 + pick(600);
        std::vector<uint8_t> from(length), to(length, 0x5A), expected(length, 0x5A);
        fillWithNoise(from);
        const bool byByte = pick(4) == 0;
        const bool withFrom = pick(5) != 0, withTo = pick(5) != 0;
        log_ << "transfer " << n << " x" << length << (byByte ? " by byte" : "") << "; ";

        size_t done = 0;
        if (byByte) {
            uint8_t b = 0;
            while (done < length && dma_.channel(n).transfer(from[done], b)) to[done++] = b;
        } else {
            done = dma_.channel(n).transferRun(withFrom ? from.data() : nullptr,
                                               withTo ? to.data() : nullptr, length);
        }
        size_t expectedDone = 0;
        while (expectedDone < length) {
            uint8_t b = 0;
            const uint8_t deviceByte = byByte || withFrom ? from[expectedDone] : 0xFF;
            if (!model_.cycle(n, deviceByte, b)) break;
            if (byByte || withTo) expected[expectedDone] = b;
            ++expectedDone;
        }
        mismatch_.clear();
        if (done != expectedDone)
            mismatch_ = "moved " + std::to_string(done) + ", model " + std::to_string(expectedDone);
        else if (to != expected)
            mismatch_ = "bytes to the device differ";
    }

    void readPort() {
        static constexpr uint16_t kPorts[] = {0,    1,    2,    3,    4,    5,    6,    7,
                                              0x08, 0x08, 0x0D, 0x0F, 0x81, 0x82, 0x83, 0x87};
        const uint16_t port = kPorts[pick(std::size(kPorts))];
        const uint8_t got = dma_.read(port), expected = model_.in(port);
        log_ << "in " << std::hex << port << std::dec << "; ";
        mismatch_.clear();
        if (got != expected)
            mismatch_ =
                "port read gave " + std::to_string(got) + ", model " + std::to_string(expected);
    }

    void maskOrClear() {
        switch (pick(7)) {
        case 0:
            out(0x0A, uint8_t(pick(8)));
            break;
        case 1:
            out(0x0E, 0);
            break;
        case 2:
            out(0x0F, uint8_t(rng_()));
            break;
        case 3:
            out(0x0D, 0);
            break;
        case 4:
            out(0x08, pick(4) == 0 ? 0x04 : 0x00);
            break; // controller disabled, or not
        case 5:
            out(0x09, uint8_t(pick(8)));
            break;
        default:
            out(0x0C, 0);
            break;
        }
    }

    void setRequest() {
        const unsigned n = pick(4);
        const bool on = pick(2);
        log_ << "request " << n << "=" << on << "; ";
        dma_.channel(n).setRequest(on);
        model_.s.channels[n].requestPending = on;
    }

    std::mt19937 rng_;
    std::vector<uint8_t> memory_ = std::vector<uint8_t>(kModelMemory);
    pc::Dma8237 dma_;
    Model model_;
    std::ostringstream log_;
    std::string mismatch_;
};

TEST(Dma8237, RandomProgramsMoveAsAByteAtATimeModelDoes) {
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE("program " + std::to_string(seed));
        RandomProgram p(seed);
        for (int i = 0; i < 40; ++i) {
            p.step();
            ASSERT_EQ(p.lastMismatch(), "") << p.log();
            ASSERT_TRUE(p.agrees());
        }
        ASSERT_TRUE(p.memoryAgrees());
    }
}

} // namespace
