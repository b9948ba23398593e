// A block of the emulated machine's memory for tests of image readers: exactly as long as the
// bytes it is made from, so that any read past them is a protection fault, which stops the test.
#pragma once

#include "platform/pc/memory.h"

#include <cstdint>
#include <vector>

namespace voice::test {

inline std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(uint8_t(v));
    return out;
}

// Bytes of `image` in a block of their own, at offset 0 of consecutive selectors, at the start
// of extended memory: one block per Memory.
inline pc::FarPtr placeBlock(pc::Memory& memory, const std::vector<uint8_t>& image) {
    const uint32_t size = uint32_t(image.size());
    const uint16_t count =
        uint16_t(size == 0 ? 1 : (size + pc::kSegmentSize - 1) / pc::kSegmentSize);
    const uint16_t selector = memory.allocateSelectors(count);
    memory.describeBlock(selector, memory.extendedBase(), size, count);
    const pc::FarPtr start{0, selector};
    memory.copyIn(start, image.data(), size);
    return start;
}

inline std::vector<uint8_t> readBack(const pc::Memory& memory, pc::FarPtr start, uint32_t size) {
    std::vector<uint8_t> out(size);
    memory.copyOut(out.data(), start, size);
    return out;
}

} // namespace voice::test
