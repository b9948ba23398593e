// The C run time's number conversions, atol and ltoa, with the platform compiler's behaviour.
//
// atol: leading white space, an optional sign, then decimal digits up to the first other
// character; no digits give 0. The value is accumulated in 32 bits and wraps on overflow, as that
// run time's did. A null pointer gives 0.
// ltoa: the 32-bit value in the radix 2 to 36 (lower-case digits); radix 10 writes negative values
// with '-', every other radix writes the value's 32-bit pattern unsigned. An invalid radix writes
// an empty string. Output is cut to the buffer, which always ends with a terminator.
#pragma once

#include "win_types.h"

#include <cstddef>

namespace win {

LONG atol(LPCSTR text);

LPSTR ltoa(LONG value, LPSTR out, size_t size, int radix);

template <size_t N>
LPSTR ltoa(LONG value, char (&out)[N], int radix) {
    return ltoa(value, out, N, radix);
}

} // namespace win
