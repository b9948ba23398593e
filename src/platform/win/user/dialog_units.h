// Dialog units and pixels.
//
// A dialog's base units are its font's average character width (across) and height (down), in
// pixels. One horizontal dialog unit is a quarter of the width, one vertical unit an eighth of the
// height; conversions round to the nearest pixel, halves away from zero, as the platform's MulDiv.
#pragma once

namespace win {

struct BaseUnits {
    int x = 8;  // average character width, pixels
    int y = 16; // character height, pixels
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int mulDiv(int a, int b, int c);

PixelRect dialogUnitsToPixels(BaseUnits units, int x, int y, int cx, int cy);

} // namespace win
