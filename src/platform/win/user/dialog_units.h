// Dialog units and pixels.
//
// A dialog's base units are its font's average character width (across) and height (down), in
// pixels. One horizontal dialog unit is a quarter of the width, one vertical unit an eighth of the
// height; conversions round to the nearest pixel, halves away from zero, as the platform's MulDiv.
//
// The average width is the mean advance of a-z and A-Z, rounded up to a whole pixel. Templates
// give a text about as many quarters of that width as it has letters; a host font's mean is
// rarely whole (7.41 pixels for a 12-pixel sans), and rounded down it would leave every box
// narrower than its text by a pixel in fourteen, so that "Packing Format" wraps in its box.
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

// The base units of a font whose 52 letters a-z A-Z are `lettersWidth` pixels wide together and
// whose lines are `height` pixels high.
BaseUnits baseUnitsOf(int lettersWidth, int height);

// a * b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int mulDiv(int a, int b, int c);

PixelRect dialogUnitsToPixels(BaseUnits units, int x, int y, int cx, int cy);

} // namespace win
