/*
 * Converts dialog units to whole pixels in integer arithmetic, with position and size each rounded
 * on their own.
 */
#include "platform/win/user/dialog_units.h"

#include <algorithm>
#include <cstdint>

namespace win {

int mulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const int64_t product = int64_t(a) * b;
    // Adding half the divisor to the magnitude rounds halves away from zero: for -5 * 1 / 2, (5 +
    // 1) / 2 gives 3, negated to -3.
    const int64_t half = (c < 0 ? -int64_t(c) : int64_t(c)) / 2;
    const bool negative = (product < 0) != (c < 0);
    const int64_t magnitude =
        ((product < 0 ? -product : product) + half) / (c < 0 ? -int64_t(c) : c);
    return int(negative ? -magnitude : magnitude);
}

BaseUnits baseUnitsOf(int lettersWidth, int height) {
    constexpr int kLetters = 52;
    return BaseUnits{std::max(1, (lettersWidth + kLetters - 1) / kLetters), std::max(1, height)};
}

PixelRect dialogUnitsToPixels(BaseUnits units, int x, int y, int cx, int cy) {
    return {mulDiv(x, units.x, 4), mulDiv(y, units.y, 8), mulDiv(cx, units.x, 4),
            mulDiv(cy, units.y, 8)};
}

} // namespace win
