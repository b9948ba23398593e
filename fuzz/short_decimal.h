// The run time's atol worked out independently, for texts too short to overflow 32 bits (the
// targets read at most 6 characters): blanks (space, \t to \r), an optional sign, then decimal
// digits up to the first other character or the end of the text; no digits give 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace fuzz {

inline int32_t shortDecimal(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    int32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        value = value * 10 + (text[at++] - '0');
    return negative ? -value : value;
}

} // namespace fuzz
