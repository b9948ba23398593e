/*
 * Backs far-pointer access with one zeroed host buffer and two parallel tables, one of descriptors
 * and one of which entries are taken. A segment needs two steps before use: allocateSelectors()
 * reserves entries that are not yet present, then setDescriptor() or describeBlock() gives them a
 * base and limit. Reads, writes and block copies then go through map(), which leaves the check to
 * linearAddress(). A bad access ends in fault(), which does not return.
 */
#include "memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pc {

namespace {
// Index 0 is the null selector and index 1 the code segment of our routines; data blocks start
// at 2.
constexpr uint16_t kFirstDataIndex = 2;
constexpr size_t kDescriptorCount = 8192; // as many as an LDT holds
} // namespace

// The buffer comes from calloc, so it must go back through free; the default delete[] would not
// match.
void Memory::FreeDeleter::operator()(uint8_t* p) const {
    std::free(p);
}

Memory::Memory(uint32_t extendedSize)
    : size_(kConventionalSize + extendedSize), descriptors_(kDescriptorCount),
      allocated_(kDescriptorCount, false) {
    // calloc hands out zero pages lazily, so a large heap costs nothing until it is touched.
    bytes_.reset(static_cast<uint8_t*>(std::calloc(size_, 1)));
    if (!bytes_) {
        std::fprintf(stderr, "emulated machine: cannot reserve %u bytes of memory\n", size_);
        std::abort();
    }
    // Both entries stay taken for the whole run, because freeSelectors() passes over indexes below
    // kFirstDataIndex.
    allocated_[0] = true;
    allocated_[1] = true;
}

// Callers word `what` so that the word "selector" completes it, as in "access through an invalid
// selector 0017". linear() has no selector to name: it passes 0 and puts the linear address in
// `offset`.
void Memory::fault(const char* what, uint16_t selector, uint32_t offset, uint32_t size) const {
    std::fprintf(stderr, "protection fault: %s selector %04x offset %04x size %u\n", what, selector,
                 offset, size);
    std::abort();
}

std::span<uint8_t> Memory::linear(uint32_t address, uint32_t size) {
    // The sum is taken in 64 bits because a 32-bit one could wrap: 0xFFFFFFFF + 2 would come out
    // as 1 and pass.
    if (uint64_t(address) + size > size_) fault("linear address beyond memory,", 0, address, size);
    return {bytes_.get() + address, size};
}

std::span<const uint8_t> Memory::linear(uint32_t address, uint32_t size) const {
    if (uint64_t(address) + size > size_) fault("linear address beyond memory,", 0, address, size);
    return {bytes_.get() + address, size};
}

// First fit: takes the lowest run of `count` free entries. The first data entry, index 2, gives
// selector 2 << 3 | 7 = 0x17. A count of 0 also returns 0, the null selector.
uint16_t Memory::allocateSelectors(uint16_t count) {
    if (count == 0) return 0;
    for (size_t first = kFirstDataIndex; first + count <= kDescriptorCount; ++first) {
        size_t run = 0;
        while (run < count && !allocated_[first + run]) ++run;
        if (run == count) {
            for (size_t i = 0; i < count; ++i) {
                allocated_[first + i] = true;
                descriptors_[first + i] = Descriptor{};
            }
            return selectorOf(uint16_t(first));
        }
        // With 2 and 3 free, 4 taken and count 3, run is 2: first becomes 4 here and the loop's
        // ++first makes it 5.
        first += run; // skip past the allocated entry that ended the run
    }
    return 0;
}

void Memory::setDescriptor(uint16_t selector, uint32_t base, uint32_t limit) {
    const uint16_t i = indexOf(selector);
    if (i >= kDescriptorCount || !allocated_[i]) fault("set descriptor of a free", selector, 0, 0);
    descriptors_[i] = Descriptor{base, limit, true};
}

// The caller must already hold a selector for each piece, since setDescriptor() faults on a free
// one; a block that grows needs its extra selectors allocated beforehand. A size of 0x18000 gives
// two pieces, with limits 0xFFFF and 0x7FFF.
uint16_t Memory::describeBlock(uint16_t selector, uint32_t base, uint32_t size, uint16_t oldCount) {
    const uint32_t pieces = size == 0 ? 1 : (size + kSegmentSize - 1) / kSegmentSize;
    for (uint32_t k = 0; k < pieces; ++k) {
        const uint16_t s = uint16_t(selector + k * kSelectorIncrement);
        const uint32_t rest = size - k * kSegmentSize;
        // Size 0 is handled apart because 0 - 1 would wrap to a huge limit.
        const uint32_t limit = size == 0 ? 0 : (rest >= kSegmentSize ? kSegmentSize : rest) - 1;
        setDescriptor(s, base + k * kSegmentSize, limit);
    }
    if (oldCount > pieces)
        freeSelectors(uint16_t(selector + pieces * kSelectorIncrement),
                      uint16_t(oldCount - pieces));
    return uint16_t(pieces);
}

void Memory::freeSelectors(uint16_t selector, uint16_t count) {
    for (uint16_t k = 0; k < count; ++k) {
        const uint16_t i = indexOf(uint16_t(selector + k * kSelectorIncrement));
        if (i < kFirstDataIndex || i >= kDescriptorCount) continue;
        allocated_[i] = false;
        descriptors_[i] = Descriptor{};
    }
}

// A free entry reads as not present, so callers need a single test for both free and reserved but
// unset selectors.
Descriptor Memory::descriptor(uint16_t selector) const {
    const uint16_t i = indexOf(selector);
    if (i >= kDescriptorCount || !allocated_[i]) return Descriptor{};
    return descriptors_[i];
}

bool Memory::isValidSelector(uint16_t selector) const {
    return descriptor(selector).present;
}

uint32_t Memory::linearAddress(FarPtr p, uint32_t size) const {
    const Descriptor d = descriptor(p.selector);
    if (!d.present) fault("access through an invalid", p.selector, p.offset, size);
    // The last byte touched is compared, in 64 bits so that a large size cannot wrap. With limit
    // 0x7FFF, offset 0x7FFE passes for size 2 and faults for size 3. Size 0 skips the limit but
    // still needs a present descriptor.
    if (size > 0 && uint64_t(p.offset) + size - 1 > d.limit)
        fault("access beyond the limit of", p.selector, p.offset, size);
    return d.base + p.offset;
}

std::span<uint8_t> Memory::map(FarPtr p, uint32_t size) {
    return {bytes_.get() + linearAddress(p, size), size};
}

std::span<const uint8_t> Memory::map(FarPtr p, uint32_t size) const {
    return {bytes_.get() + linearAddress(p, size), size};
}

uint16_t Memory::read16(FarPtr p) const {
    const auto b = map(p, 2);
    // Low byte first, as on the PC, whatever the host's own byte order. Both bytes must lie in one
    // segment, so a read at offset 0xFFFF faults rather than moving on to the next selector.
    return uint16_t(b[0] | b[1] << 8);
}

uint32_t Memory::read24(FarPtr p) const {
    const auto b = map(p, 3);
    return uint32_t(b[0] | b[1] << 8 | b[2] << 16);
}

uint32_t Memory::read32(FarPtr p) const {
    const auto b = map(p, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void Memory::write16(FarPtr p, uint16_t v) {
    auto b = map(p, 2);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
}

void Memory::write24(FarPtr p, uint32_t v) {
    // The top byte of v is dropped.
    auto b = map(p, 3);
    b[0] = uint8_t(v);
    b[1] = uint8_t(v >> 8);
    b[2] = uint8_t(v >> 16);
}

void Memory::write32(FarPtr p, uint32_t v) {
    auto b = map(p, 4);
    for (size_t i = 0; i < 4; ++i) b[i] = uint8_t(v >> (8 * i));
}

namespace {
// The run of a huge copy that stays inside the current segment.
uint32_t pieceAt(FarPtr p, uint32_t left) {
    // At least 1 for any 16-bit offset, so the copy loops always make progress. At offset 0xFFF0
    // with 0x20 bytes left the piece is 0x10; hugeAdvance() then carries to offset 0 of the next
    // selector for the rest.
    const uint32_t room = kSegmentSize - p.offset;
    return left < room ? left : room;
}
} // namespace

void Memory::copyIn(FarPtr dst, const uint8_t* src, uint32_t n, uint16_t increment) {
    // With n of 0 the loop never runs, so the pointer is not checked at all, not even for a null
    // selector.
    while (n > 0) {
        const uint32_t k = pieceAt(dst, n);
        std::memcpy(map(dst, k).data(), src, k);
        src += k;
        n -= k;
        dst = hugeAdvance(dst, k, increment);
    }
}

void Memory::copyOut(uint8_t* dst, FarPtr src, uint32_t n, uint16_t increment) const {
    while (n > 0) {
        const uint32_t k = pieceAt(src, n);
        std::memcpy(dst, map(src, k).data(), k);
        dst += k;
        n -= k;
        src = hugeAdvance(src, k, increment);
    }
}

void Memory::fill(FarPtr dst, uint8_t value, uint32_t n, uint16_t increment) {
    while (n > 0) {
        const uint32_t k = pieceAt(dst, n);
        std::memset(map(dst, k).data(), value, k);
        n -= k;
        dst = hugeAdvance(dst, k, increment);
    }
}

} // namespace pc
