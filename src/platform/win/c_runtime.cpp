/*
 * Converts between text and 32-bit integers, doing the arithmetic unsigned so that overflow and
 * the most negative value stay well defined.
 */
#include "c_runtime.h"

#include <algorithm>
#include <cstring>

namespace win {

LONG atol(LPCSTR text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + uint32_t(*p++ - '0');
    // "-2147483648" accumulates 2147483648, which negated modulo 2^32 is the same pattern, the
    // lowest LONG.
    return LONG(negative ? 0u - value : value);
}

LPSTR ltoa(LONG value, LPSTR out, size_t size, int radix) {
    if (!out || size == 0) return out;
    // Base 2 needs the most room, 32 digits; the sign occurs only in base 10.
    char digits[34];
    size_t n = 0;
    if (radix >= 2 && radix <= 36) {
        const bool negative = radix == 10 && value < 0;
        uint32_t v = negative ? 0u - uint32_t(value) : uint32_t(value);
        // Digits come out lowest first and are reversed below; testing at the end makes zero yield
        // "0".
        do {
            const uint32_t d = v % uint32_t(radix);
            digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
            v /= uint32_t(radix);
        } while (v != 0);
        if (negative) digits[n++] = '-';
        std::reverse(digits, digits + n);
    }
    const size_t kept = std::min(n, size - 1);
    std::memcpy(out, digits, kept);
    out[kept] = '\0';
    return out;
}

} // namespace win
