// The global heap: huge blocks, resizing, compaction and the promise of GlobalCompact.
#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace win;
using pc::FarPtr;

// A far pointer to byte x of a block, by the platform's huge-pointer rule.
FarPtr at(FarPtr start, uint32_t x) {
    return {uint16_t(x & 0xFFFF), uint16_t(start.selector + ((x >> 16) << AHSHIFT()))};
}

const GlobalHeap::Block& heapBlock(HGLOBAL h) {
    return *currentKernel()->heap().find(h);
}

class GlobalHeapTest : public ::testing::Test {
protected:
    // A small heap, so that filling and fragmenting it is quick.
    static constexpr uint32_t kHeap = 1024 * 1024;
    KernelConfig config() const {
        KernelConfig c;
        c.heapSize = kHeap;
        c.largestBlock = kHeap;
        return c;
    }
    pc::Machine machine{machineConfig(config())};
    ScopedKernel kernel{machine, config()};
    pc::Memory& mem = machine.memory();
};

TEST_F(GlobalHeapTest, EveryByteOfA200KiBBlockIsReachedByHugePointers) {
    const uint32_t size = 200 * 1024;
    const HGLOBAL before = GlobalAlloc(GMEM_FIXED, 16);
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
    const HGLOBAL after = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(h, 0);
    ASSERT_NE(before, 0);
    ASSERT_NE(after, 0);
    const FarPtr start = GlobalLock(h);
    EXPECT_EQ(start.offset, 0);
    EXPECT_EQ(GlobalSize(h), size);

    for (uint32_t x = 0; x < size; ++x) mem.write8(at(start, x), uint8_t(x * 7 + (x >> 16)));
    // Read back through the linear bytes too: the pieces are one contiguous block.
    const uint32_t linear = mem.linearAddress(start, 1);
    const auto bytes = mem.linear(linear, size);
    for (uint32_t x = 0; x < size; ++x) {
        ASSERT_EQ(mem.read8(at(start, x)), uint8_t(x * 7 + (x >> 16))) << "byte " << x;
        ASSERT_EQ(bytes[x], uint8_t(x * 7 + (x >> 16))) << "byte " << x;
    }
    // Four pieces: the last covers the 8 KiB beyond 192 KiB, and the neighbours are untouched.
    EXPECT_EQ(mem.descriptor(uint16_t(start.selector + 3 * AHINCR())).limit,
              size - 3 * 0x10000 - 1);
    for (const HGLOBAL n : {before, after}) {
        const FarPtr p = GlobalLock(n);
        for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(mem.read8(at(p, x)), 0);
    }
}

TEST_F(GlobalHeapTest, AnAccessPastTheSizeAskedForFaults) {
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED, 100);
    const FarPtr p = GlobalLock(h);
    mem.write8(at(p, 99), 1);
    EXPECT_DEATH(mem.write8(at(p, 100), 1), "protection fault");
}

TEST_F(GlobalHeapTest, ShrinkingKeepsTheAddressAndTheBytesAndGivesTheRestBack) {
    // As a recording is sealed: a locked fixed block, shrunk with GMEM_MOVEABLE.
    const uint32_t size = 300 * 1024;
    const HGLOBAL h = GlobalAlloc(GMEM_ZEROINIT, size);
    const FarPtr start = GlobalLock(h);
    for (uint32_t x = 0; x < 70000; ++x) mem.write8(at(start, x), uint8_t(x));

    EXPECT_EQ(GlobalReAlloc(h, 70000, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalLock(h), start);
    EXPECT_EQ(GlobalSize(h), 70000u);
    for (uint32_t x = 0; x < 70000; ++x) ASSERT_EQ(mem.read8(at(start, x)), uint8_t(x));
    // Two pieces remain; the selectors of the others are gone.
    EXPECT_TRUE(mem.isValidSelector(uint16_t(start.selector + AHINCR())));
    EXPECT_FALSE(mem.isValidSelector(uint16_t(start.selector + 2 * AHINCR())));
    // The space given back can be had again.
    EXPECT_GE(GlobalCompact(0), kHeap - 70016);
}

TEST_F(GlobalHeapTest, CompactNeverPromisesMoreThanAllocGives) {
    // Fragment the heap with fixed blocks, moveable ones (locked and not) and holes, then check the
    // promise in each state: the amount promised can be allocated, and not one granule more.
    std::vector<HGLOBAL> held;
    for (int i = 0; i < 12; ++i) {
        const UINT flags = i % 3 == 0 ? GMEM_FIXED : GMEM_MOVEABLE;
        held.push_back(GlobalAlloc(flags, 40000 + uint32_t(i) * 1000));
        ASSERT_NE(held.back(), 0);
    }
    GlobalLock(held[4]);
    for (int i = 1; i < 12; i += 2) ASSERT_EQ(GlobalFree(held[size_t(i)]), 0);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const DWORD promised = GlobalCompact(4096);
        ASSERT_GT(promised, 0u);
        const HGLOBAL probe =
            GlobalAlloc(GMEM_FIXED | GMEM_NOCOMPACT, promised + GlobalHeap::kGranule);
        EXPECT_EQ(probe, 0) << "more than promised was available";
        const HGLOBAL h = GlobalAlloc(GMEM_FIXED | GMEM_NOCOMPACT, promised);
        ASSERT_NE(h, 0) << "promised " << promised;
        // Take part of it back, so that the next round sees another layout.
        ASSERT_EQ(GlobalReAlloc(h, promised / 3 + 1, 0), h);
    }
}

TEST_F(GlobalHeapTest, CompactionMovesOnlyUnlockedMoveableBlocksAndKeepsTheirAddresses) {
    const HGLOBAL first = GlobalAlloc(GMEM_MOVEABLE, 100000);
    const HGLOBAL movable = GlobalAlloc(GMEM_MOVEABLE, 70000);
    const HGLOBAL locked = GlobalAlloc(GMEM_MOVEABLE, 1000);
    const FarPtr m = GlobalLock(movable);
    for (uint32_t x = 0; x < 70000; ++x) mem.write8(at(m, x), uint8_t(x ^ 0x5A));
    GlobalUnlock(movable);
    const FarPtr l = GlobalLock(locked);
    const uint32_t movableBase = heapBlock(movable).base;
    const uint32_t lockedBase = heapBlock(locked).base;
    ASSERT_EQ(GlobalFree(first), 0);

    GlobalCompact(0);
    EXPECT_LT(heapBlock(movable).base, movableBase);
    EXPECT_EQ(heapBlock(locked).base, lockedBase);
    EXPECT_EQ(GlobalLock(movable), m);
    for (uint32_t x = 0; x < 70000; ++x) ASSERT_EQ(mem.read8(at(m, x)), uint8_t(x ^ 0x5A));
    EXPECT_EQ(GlobalLock(locked), l);
}

TEST_F(GlobalHeapTest, GrowingMovesOnlyWhatMayMove) {
    const HGLOBAL fixed = GlobalAlloc(GMEM_FIXED, 1000);
    const HGLOBAL wall = GlobalAlloc(GMEM_FIXED, 16);
    const HGLOBAL moveable = GlobalAlloc(GMEM_MOVEABLE, 1000);
    const HGLOBAL wall2 = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(wall, 0);
    ASSERT_NE(wall2, 0);
    const FarPtr f = GlobalLock(fixed);
    mem.write8(at(f, 999), 0xAB);

    // A fixed block hemmed in stays as it is, unless the caller lets it move.
    EXPECT_EQ(GlobalReAlloc(fixed, 5000, 0), 0);
    EXPECT_EQ(GlobalSize(fixed), 1000u);
    EXPECT_EQ(GlobalReAlloc(fixed, 5000, GMEM_MOVEABLE | GMEM_ZEROINIT), fixed);
    EXPECT_EQ(GlobalLock(fixed), f);
    EXPECT_EQ(mem.read8(at(f, 999)), 0xAB);
    EXPECT_EQ(mem.read8(at(f, 4999)), 0);

    // A locked moveable block likewise; unlocked, it moves.
    const FarPtr m = GlobalLock(moveable);
    EXPECT_EQ(GlobalReAlloc(moveable, 5000, 0), 0);
    GlobalUnlock(moveable);
    EXPECT_EQ(GlobalReAlloc(moveable, 5000, 0), moveable);
    EXPECT_EQ(GlobalLock(moveable), m);

    // Growing past a 64 KiB piece needs a second selector; the one after is taken, so the block
    // gets new selectors and its bytes follow it.
    mem.write8(at(m, 4999), 0xCD);
    const HGLOBAL h = GlobalReAlloc(moveable, 0x10000 + 10, GMEM_MOVEABLE);
    ASSERT_EQ(h, moveable);
    const FarPtr m2 = GlobalLock(moveable);
    EXPECT_NE(m2.selector, m.selector);
    EXPECT_FALSE(mem.isValidSelector(m.selector));
    EXPECT_EQ(mem.read8(at(m2, 4999)), 0xCD);
    mem.write8(at(m2, 0x10000 + 9), 1);
}

TEST_F(GlobalHeapTest, ZeroInitClearsReusedMemoryAndNewMemoryIsZero) {
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED, 4096);
    const FarPtr p = GlobalLock(h);
    EXPECT_EQ(mem.read8(at(p, 4095)), 0);
    mem.fill(p, 0xEE, 4096);
    ASSERT_EQ(GlobalFree(h), 0);

    const HGLOBAL z = GlobalAlloc(GMEM_ZEROINIT, 4096);
    const FarPtr q = GlobalLock(z);
    for (uint32_t x = 0; x < 4096; ++x) ASSERT_EQ(mem.read8(at(q, x)), 0) << x;
    // The part a block grows by is cleared as well.
    mem.fill(q, 0xEE, 4096);
    ASSERT_EQ(GlobalReAlloc(z, 100, 0), z);
    ASSERT_EQ(GlobalReAlloc(z, 4096, GMEM_ZEROINIT), z);
    EXPECT_EQ(mem.read8(at(q, 99)), 0xEE);
    EXPECT_EQ(mem.read8(at(q, 100)), 0);
}

TEST_F(GlobalHeapTest, LockCountsAndRefusedCalls) {
    const HGLOBAL h = GlobalAlloc(GHND, 64);
    GlobalLock(h);
    GlobalLock(h);
    EXPECT_EQ(GlobalUnlock(h), TRUE);
    EXPECT_EQ(GlobalFree(h), h) << "a locked moveable block is not freed";
    EXPECT_EQ(GlobalUnlock(h), FALSE);
    EXPECT_EQ(GlobalFree(h), 0);

    // A freed handle and one never given out are refused with the platform's failure values.
    for (const HGLOBAL bad : {h, HGLOBAL(0), HGLOBAL(0x7777)}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(GlobalLock(bad).isNull());
        EXPECT_EQ(GlobalUnlock(bad), FALSE);
        EXPECT_EQ(GlobalSize(bad), 0u);
        EXPECT_EQ(GlobalReAlloc(bad, 10, GMEM_MOVEABLE), 0);
        EXPECT_EQ(GlobalFree(bad), bad);
    }
    // Sizes the heap cannot give.
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0), 0);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, kHeap + 1), 0);
    // A freed block's selector no longer reaches memory.
    const HGLOBAL g = GlobalAlloc(GMEM_FIXED, 64);
    const FarPtr p = GlobalLock(g);
    GlobalFree(g);
    EXPECT_FALSE(mem.isValidSelector(p.selector));
}

TEST_F(GlobalHeapTest, HandlesStayValidAcrossTheirWholeRange) {
    // More allocations than there are even 16-bit numbers: the handles wrap around and must never
    // become 0 (the failure value) nor look like a selector.
    const HGLOBAL kept = GlobalAlloc(GMEM_FIXED, 16);
    for (int i = 0; i < 40000; ++i) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
        ASSERT_NE(h, 0) << "allocation " << i;
        ASSERT_EQ(h % 2, 0) << "allocation " << i;
        ASSERT_NE(h, kept) << "allocation " << i;
        ASSERT_EQ(GlobalFree(h), 0);
    }
    EXPECT_EQ(GlobalSize(kept), 16u);
}

// Random programs of heap calls against a plain model of what each block holds. After every call:
// each block reads back its bytes through its pointer, no two blocks overlap, a fixed or locked
// block has not moved unless the call was its own resize with GMEM_MOVEABLE, and GlobalCompact's
// answer can be allocated.
TEST_F(GlobalHeapTest, RandomProgramsAgreeWithAModel) {
    struct Model {
        std::vector<uint8_t> bytes;
        bool moveable = false;
        int locks = 0;
    };
    std::mt19937 random(20261220);
    const auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    const auto size = [&] {
        const uint32_t r = pick(10);
        return r < 5 ? 1 + pick(300) : r < 9 ? 1 + pick(70000) : 1 + pick(300000);
    };
    std::map<HGLOBAL, Model> model;
    const auto scribble = [&](HGLOBAL h, uint32_t from) {
        Model& m = model[h];
        const FarPtr p = GlobalLock(h);
        GlobalUnlock(h);
        for (uint32_t x = from; x < m.bytes.size(); ++x) {
            m.bytes[x] = uint8_t(random());
            mem.write8(at(p, x), m.bytes[x]);
        }
    };

    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        std::map<HGLOBAL, uint32_t> basesBefore;
        for (const auto& [h, m] : model) basesBefore[h] = heapBlock(h).base;
        HGLOBAL mayMove = 0;
        auto any = model.begin();
        if (!model.empty()) std::advance(any, pick(uint32_t(model.size())));

        switch (pick(model.empty() ? 1 : 6)) {
        case 0: {
            const bool moveable = pick(2);
            const bool zero = pick(2);
            const uint32_t n = size();
            const HGLOBAL h = GlobalAlloc(
                (moveable ? GMEM_MOVEABLE : GMEM_FIXED) | (zero ? GMEM_ZEROINIT : 0), n);
            if (h == 0) break;
            ASSERT_FALSE(model.contains(h));
            model[h] = Model{std::vector<uint8_t>(n, 0), moveable, 0};
            if (!zero) scribble(h, 0);
            break;
        }
        case 1: {
            const HGLOBAL h = any->first;
            const uint32_t old = uint32_t(any->second.bytes.size());
            const uint32_t n = pick(2) ? size() : 1 + pick(old);
            const UINT flags = (pick(2) ? GMEM_MOVEABLE : 0) | (pick(2) ? GMEM_ZEROINIT : 0);
            if (flags & GMEM_MOVEABLE) mayMove = h;
            if (GlobalReAlloc(h, n, flags) != h) break;
            any->second.bytes.resize(n, 0);
            if (n > old && !(flags & GMEM_ZEROINIT)) scribble(h, old);
            break;
        }
        case 2:
            if (any->second.moveable) {
                GlobalLock(any->first);
                ++any->second.locks;
            }
            break;
        case 3:
            if (any->second.locks > 0) {
                EXPECT_EQ(GlobalUnlock(any->first), any->second.locks > 1 ? TRUE : FALSE);
                --any->second.locks;
            }
            break;
        case 4: {
            const bool locked = any->second.locks > 0;
            EXPECT_EQ(GlobalFree(any->first), locked ? any->first : 0);
            if (!locked) model.erase(any);
            break;
        }
        case 5: {
            const DWORD promised = GlobalCompact(0);
            if (promised == 0) break;
            const HGLOBAL probe = GlobalAlloc(GMEM_FIXED | GMEM_NOCOMPACT, promised);
            ASSERT_NE(probe, 0) << "promised " << promised;
            EXPECT_EQ(GlobalFree(probe), 0);
            break;
        }
        }

        std::vector<std::pair<uint32_t, uint32_t>> ranges;
        for (const auto& [h, m] : model) {
            const GlobalHeap::Block& b = heapBlock(h);
            ASSERT_EQ(b.bytes, m.bytes.size());
            ranges.emplace_back(b.base, b.base + b.footprint);
            if (basesBefore.contains(h) && h != mayMove && (!m.moveable || m.locks > 0)) {
                ASSERT_EQ(b.base, basesBefore[h]) << "a fixed or locked block moved";
            }
            const FarPtr p = GlobalLock(h);
            GlobalUnlock(h);
            std::vector<uint8_t> back(m.bytes.size());
            mem.copyOut(back.data(), p, uint32_t(back.size()));
            ASSERT_EQ(back, m.bytes) << "handle " << h;
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 0; i + 1 < ranges.size(); ++i)
            ASSERT_LE(ranges[i].second, ranges[i + 1].first);
    }
}

TEST(GlobalHeapDefault, TheWholeEmptyHeapIsOneBlock) {
    pc::Machine machine(machineConfig());
    ScopedKernel kernel(machine);
    const DWORD s = GlobalCompact(4096);
    EXPECT_EQ(s, kDefaultHeapSize);
    const HGLOBAL h = GlobalAlloc(GMEM_ZEROINIT, s);
    ASSERT_NE(h, 0);
    const FarPtr p = GlobalLock(h);
    // Zero-filled to the last byte, in the last 64 KiB piece.
    EXPECT_EQ(machine.memory().read8(at(p, s - 1)), 0);
    EXPECT_EQ(GlobalCompact(0), 0u);
    ASSERT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, s + 1), 0);
}

TEST(GlobalHeapDefault, ABlockLimitCapsTheAllocationsAndWhatCompactPromises) {
    KernelConfig config;
    config.heapSize = 1 << 20;
    config.largestBlock = 100000;
    pc::Machine machine(machineConfig(config));
    ScopedKernel kernel(machine, config);
    EXPECT_EQ(GlobalCompact(0), 100000u);
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 100001), 0);
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED, 100000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalReAlloc(h, 100001, GMEM_MOVEABLE), 0);
    EXPECT_EQ(GlobalSize(h), 100000u);
}

TEST(GlobalHeapDefault, TheHeapIsNeverLargerThanTheMachine) {
    pc::Machine machine(pc::Machine::Config{256 * 1024});
    ScopedKernel kernel(machine); // asks for the default heap
    const DWORD s = GlobalCompact(0);
    EXPECT_EQ(s, 256u * 1024);
    EXPECT_NE(GlobalAlloc(GMEM_FIXED, s), 0);
}

TEST(GlobalHeapDefault, WithoutAMachineEveryCallFails) {
    unbindMachine();
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 16), 0);
    EXPECT_TRUE(GlobalLock(2).isNull());
    EXPECT_EQ(GlobalCompact(0), 0u);
    EXPECT_EQ(GlobalFree(2), 2);
}

} // namespace
