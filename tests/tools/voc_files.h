// VOC files for the tool's tests, from the shared builder, and sample runs to build them from.
#pragma once

#include "support/voc_builder.h"

#include <cstdint>
#include <vector>

namespace tooltest {

using voctest::pattern;
using voctest::VocBuilder;

// Appends byte by byte: GCC 12 warns wrongly about the bounds of a range insert here.
inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.reserve(a.size() + b.size());
    for (uint8_t byte : b) a.push_back(byte);
    return a;
}

inline std::vector<uint8_t> repeated(uint8_t value, size_t n) {
    return std::vector<uint8_t>(n, value);
}

} // namespace tooltest
