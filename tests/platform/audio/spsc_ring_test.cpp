// The ring between the machine's thread and the audio callback: wrap-around against a plain
// queue, and order and completeness with a real second thread (run it under ThreadSanitizer).
#include "platform/audio/spsc_ring.h"

#include <deque>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <vector>

namespace {

using audio::SpscRing;

TEST(SpscRing, RoundsCapacityUpToAPowerOfTwo) {
    EXPECT_EQ(SpscRing<float>(1).capacity(), 2u);
    EXPECT_EQ(SpscRing<float>(1000).capacity(), 1024u);
    EXPECT_EQ(SpscRing<float>(1024).capacity(), 1024u);
}

TEST(SpscRing, FullRingStoresOnlyWhatFitsAndEmptyRingGivesNothing) {
    SpscRing<int> ring(8);
    std::vector<int> in{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(ring.push(in.data(), in.size()), 8u);
    EXPECT_EQ(ring.writable(), 0u);
    EXPECT_EQ(ring.push(in.data(), 1), 0u);
    std::vector<int> out(10, -1);
    EXPECT_EQ(ring.pop(out.data(), 10), 8u);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 8),
              std::vector<int>(in.begin(), in.begin() + 8));
    EXPECT_EQ(ring.pop(out.data(), 1), 0u);
    EXPECT_EQ(ring.readable(), 0u);
}

// Random push and pop sizes around a small ring cross the wrap point in every alignment; a plain
// queue says what must come out. Null pops drop elements, as the input device's skip does.
TEST(SpscRing, MatchesAPlainQueueAcrossTheWrap) {
    SpscRing<uint32_t> ring(16);
    std::deque<uint32_t> model;
    std::mt19937 random(7);
    uint32_t next = 0;
    std::vector<uint32_t> buffer(40);
    for (int step = 0; step < 20000; ++step) {
        const size_t n = random() % 21;
        if (random() % 2 == 0) {
            for (size_t i = 0; i < n; ++i) buffer[i] = next + uint32_t(i);
            const size_t stored = ring.push(buffer.data(), n);
            ASSERT_EQ(stored, std::min(n, 16 - model.size()));
            for (size_t i = 0; i < stored; ++i) model.push_back(next++);
        } else {
            const bool drop = random() % 5 == 0;
            const size_t taken = ring.pop(drop ? nullptr : buffer.data(), n);
            ASSERT_EQ(taken, std::min(n, model.size()));
            for (size_t i = 0; i < taken; ++i) {
                if (!drop) {
                    ASSERT_EQ(buffer[i], model.front()) << "step " << step;
                }
                model.pop_front();
            }
        }
        ASSERT_EQ(ring.level(), model.size());
    }
}

// A producer and a consumer on two threads, each in bursts of varying size: every element arrives
// once, in order. Under ThreadSanitizer this also shows the hand-over is free of data races.
TEST(SpscRing, TwoThreadsHandOverEveryElementInOrder) {
    constexpr uint64_t kTotal = 2'000'000;
    SpscRing<uint64_t> ring(1024);
    std::thread producer([&] {
        std::vector<uint64_t> burst(300);
        uint64_t next = 0;
        size_t size = 1;
        while (next < kTotal) {
            const size_t n = std::min<uint64_t>(size, kTotal - next);
            for (size_t i = 0; i < n; ++i) burst[i] = next + i;
            const size_t stored = ring.push(burst.data(), n);
            next += stored;
            if (stored == 0) std::this_thread::yield();
            size = size % 299 + 1;
        }
    });
    std::vector<uint64_t> burst(257);
    uint64_t expected = 0;
    uint64_t mismatches = 0;
    size_t size = 1;
    while (expected < kTotal) {
        const size_t taken = ring.pop(burst.data(), size);
        for (size_t i = 0; i < taken; ++i) mismatches += burst[i] != expected++;
        if (taken == 0) std::this_thread::yield();
        size = size % 256 + 1;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(ring.readable(), 0u);
}

} // namespace
