// A lock-free ring for exactly one producer thread and one consumer thread.
//
// It carries audio frames between the machine's thread and the host's audio callback, so neither
// side ever blocks or allocates once the ring exists: push() stores what fits and says how much,
// pop() takes what is there and says how much. The capacity is rounded up to a power of two.
//
// Contract: push() and writable() are called from one thread only, pop() and readable() from one
// other thread only; capacity() and level() from anywhere. The two indices run
// freely (64-bit, never wrap in practice) and are masked on use; the producer publishes stored
// elements with a release store of its index and the consumer sees them through an acquire load,
// and the other way round for the space the consumer frees.
#pragma once

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace audio {

template <typename T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring elements are copied as plain values");

public:
    explicit SpscRing(size_t minimumCapacity)
        : capacity_(std::bit_ceil(std::max<size_t>(minimumCapacity, 2))), mask_(capacity_ - 1),
          slots_(std::make_unique<T[]>(capacity_)) {}
    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    size_t capacity() const { return capacity_; }

    // Producer side: stores up to `count` elements, returns how many were stored.
    size_t push(const T* items, size_t count) {
        const uint64_t tail = tail_.load(std::memory_order_relaxed);
        const uint64_t head = head_.load(std::memory_order_acquire);
        const size_t n = std::min<size_t>(count, capacity_ - size_t(tail - head));
        storeAt(items, n, size_t(tail & mask_));
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

    // Producer side: space left.
    size_t writable() const {
        return capacity_ - size_t(tail_.load(std::memory_order_relaxed) -
                                  head_.load(std::memory_order_acquire));
    }

    // Consumer side: takes up to `count` elements into `items` (or drops them when `items` is
    // null), returns how many were taken.
    size_t pop(T* items, size_t count) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        const uint64_t tail = tail_.load(std::memory_order_acquire);
        const size_t n = std::min<size_t>(count, size_t(tail - head));
        if (items != nullptr) loadAt(items, n, size_t(head & mask_));
        head_.store(head + n, std::memory_order_release);
        return n;
    }

    // Consumer side: elements waiting.
    size_t readable() const {
        return size_t(tail_.load(std::memory_order_acquire) -
                      head_.load(std::memory_order_relaxed));
    }

    // Either side, as a snapshot: elements waiting (exact only on a quiet ring).
    size_t level() const {
        const uint64_t head = head_.load(std::memory_order_acquire);
        return size_t(tail_.load(std::memory_order_acquire) - head);
    }

private:
    // The ring's slots from `at` on, in at most two pieces.
    void storeAt(const T* items, size_t n, size_t at) {
        const size_t first = std::min(n, capacity_ - at);
        std::copy_n(items, first, slots_.get() + at);
        std::copy_n(items + first, n - first, slots_.get());
    }
    void loadAt(T* items, size_t n, size_t at) const {
        const size_t first = std::min(n, capacity_ - at);
        std::copy_n(slots_.get() + at, first, items);
        std::copy_n(slots_.get(), n - first, items + first);
    }

    const size_t capacity_;
    const size_t mask_;
    std::unique_ptr<T[]> slots_;
    // Each index on its own cache line, so the two threads do not fight over one.
    alignas(64) std::atomic<uint64_t> head_{0}; // consumer's: next element to take
    alignas(64) std::atomic<uint64_t> tail_{0}; // producer's: next slot to fill
};

} // namespace audio
