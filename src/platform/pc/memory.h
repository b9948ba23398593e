// Memory of the emulated PC: linear memory, the descriptor table, and far pointers.
//
// Linear memory is conventional memory (the first 1 MiB, whose linear address is also its physical
// address, the one the DMA controller uses) followed by extended memory, which the KERNEL
// stand-in's global heap lives in. Its size is set once, before use.
//
// Program code reaches memory only through far pointers: a 16-bit selector and a 16-bit offset.
// Selectors index a descriptor table of (base, limit) entries; a selector value is
// (index << 3) | 7, as in a ring-3 LDT, so consecutive descriptors are kSelectorIncrement apart
// and huge-pointer arithmetic works as it does under the real platform. Every access through a far
// pointer is checked against the segment's limit; a violation is a protection fault, which stops
// the run with a diagnostic naming the selector, offset and size. It is a bug in our code, never a
// path that bad input can reach.
//
// Left out: privilege levels, segment types and access rights; the null selector is never valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace pc {

inline constexpr uint32_t kConventionalSize = 0x100000; // 1 MiB
inline constexpr uint16_t kSelectorIncrement = 8;
inline constexpr uint16_t kSelectorShift = 3; // kSelectorIncrement == 1 << kSelectorShift
inline constexpr uint32_t kSegmentSize = 0x10000;

// A far pointer, laid out as the platform stores one: offset word, then selector word.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t selector = 0;

    constexpr uint32_t toDword() const { return uint32_t(selector) << 16 | offset; }
    static constexpr FarPtr fromDword(uint32_t v) { return {uint16_t(v), uint16_t(v >> 16)}; }
    constexpr bool isNull() const { return offset == 0 && selector == 0; }
    friend constexpr bool operator==(const FarPtr&, const FarPtr&) = default;
};

// Huge-pointer arithmetic: move p forward by n bytes; each carry out of the 16-bit offset moves
// the selector on by `increment`.
constexpr FarPtr hugeAdvance(FarPtr p, uint32_t n, uint16_t increment = kSelectorIncrement) {
    const uint32_t sum = uint32_t(p.offset) + n;
    return {uint16_t(sum), uint16_t(p.selector + (sum >> 16) * increment)};
}

struct Descriptor {
    uint32_t base = 0;  // linear address of offset 0
    uint32_t limit = 0; // highest valid offset (size - 1)
    bool present = false;
    friend bool operator==(const Descriptor&, const Descriptor&) = default;
};

class Memory {
public:
    // extendedSize: bytes of extended memory after the first 1 MiB. Memory is zero at start;
    // pages that are never touched cost no host memory.
    explicit Memory(uint32_t extendedSize = 0);

    uint32_t linearSize() const { return size_; }
    uint32_t extendedBase() const { return kConventionalSize; }
    uint32_t extendedSize() const { return size_ - kConventionalSize; }

    // Physical / linear access, for the DMA controller and the allocators. Checked against the
    // size of linear memory; an access outside it is a fault.
    std::span<uint8_t> linear(uint32_t address, uint32_t size);
    std::span<const uint8_t> linear(uint32_t address, uint32_t size) const;
    // All of conventional memory, the DMA controller's view.
    std::span<uint8_t> conventional() { return {bytes_.get(), kConventionalSize}; }

    // Descriptor table.
    // Allocates `count` consecutive free selectors (kSelectorIncrement apart) and returns the
    // first, or 0 when the table is full. The descriptors start not present.
    uint16_t allocateSelectors(uint16_t count);
    void setDescriptor(uint16_t selector, uint32_t base, uint32_t limit);
    // Sets `selector` and its followers to cover [base, base + size) in 64 KiB pieces and frees
    // any of the `oldCount` followers that are no longer needed. Returns the number of selectors
    // now in use (at least 1).
    uint16_t describeBlock(uint16_t selector, uint32_t base, uint32_t size, uint16_t oldCount);
    void freeSelectors(uint16_t selector, uint16_t count);
    Descriptor descriptor(uint16_t selector) const;
    bool isValidSelector(uint16_t selector) const;

    // Access through far pointers, checked against the segment's limit. A span never crosses a
    // segment: callers that walk a huge block split at 64 KiB boundaries (see copy routines).
    std::span<uint8_t> map(FarPtr p, uint32_t size);
    std::span<const uint8_t> map(FarPtr p, uint32_t size) const;
    uint32_t linearAddress(FarPtr p, uint32_t size) const; // checked

    uint8_t read8(FarPtr p) const { return map(p, 1)[0]; }
    uint16_t read16(FarPtr p) const;
    uint32_t read24(FarPtr p) const;
    uint32_t read32(FarPtr p) const;
    void write8(FarPtr p, uint8_t v) { map(p, 1)[0] = v; }
    void write16(FarPtr p, uint16_t v);
    void write24(FarPtr p, uint32_t v);
    void write32(FarPtr p, uint32_t v);

    // Copies that follow huge-pointer arithmetic across segments (splitting at every 64 KiB
    // boundary of the offset), with the given selector increment.
    void copyIn(FarPtr dst, const uint8_t* src, uint32_t n,
                uint16_t increment = kSelectorIncrement);
    void copyOut(uint8_t* dst, FarPtr src, uint32_t n,
                 uint16_t increment = kSelectorIncrement) const;
    void fill(FarPtr dst, uint8_t value, uint32_t n, uint16_t increment = kSelectorIncrement);

private:
    [[noreturn]] void fault(const char* what, uint16_t selector, uint32_t offset,
                            uint32_t size) const;
    static uint16_t indexOf(uint16_t selector) { return selector >> 3; }
    static uint16_t selectorOf(uint16_t index) { return uint16_t(index << 3 | 7); }

    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t[], FreeDeleter> bytes_;
    uint32_t size_ = 0;
    std::vector<Descriptor> descriptors_; // index 0 is never handed out
    std::vector<bool> allocated_;
};

} // namespace pc
