// GDI on a window's client area: device contexts, painting, text and lines.
//
// The client area of a window of the program's own class (and of a dialog) is a backing image.
// BeginPaint and GetDC both give a device context that draws into it; the widget shows the image,
// so what is drawn outside a paint stays until a later paint draws over it. A paint's context is
// clipped to the invalid rectangle it was handed in rcPaint; a GetDC context reaches the whole
// client area. Coordinates are client pixels, y downwards.
//
// The invalid area of a window is kept as one rectangle, the bounding box of everything
// invalidated since the last paint; BeginPaint hands it out and validates it. When an erase was
// asked for, BeginPaint sends WM_ERASEBKGND (DefWindowProc fills with the class brush); fErase is
// nonzero when nobody erased, so the procedure must.
//
// Text: TextOut draws the first `count` bytes (fewer if the string ends sooner) with the cell's top
// left at (x, y), in the context's font (the system font, the host's default GUI font), black on
// an opaque white background unless changed. Lines: MoveTo sets the current position; LineTo draws
// with the current pen from there to the point, leaving out the end point, and moves there.
// GetTextMetrics reports the font's cell height, ascent, descent, leadings and its average
// character width (the mean advance of a to z and A to Z, rounded).
//
// Left out: mapping modes, regions other than one rectangle, pens and brushes other than the stock
// ones, bitmaps, fonts other than the stock ones.
#pragma once

#include "platform/win/user/window.h"

#include <cstdlib>

namespace win {

using HGDIOBJ = HANDLE;
using HPEN = HANDLE;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | COLORREF(g) << 8 | COLORREF(b) << 16;
}

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

struct PAINTSTRUCT {
    HDC hdc = 0;
    BOOL fErase = FALSE;
    RECT rcPaint{};
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    BYTE rgbReserved[16]{};
};

struct TEXTMETRIC {
    int16_t tmHeight = 0;
    int16_t tmAscent = 0;
    int16_t tmDescent = 0;
    int16_t tmInternalLeading = 0;
    int16_t tmExternalLeading = 0;
    int16_t tmAveCharWidth = 0;
    int16_t tmMaxCharWidth = 0;
    int16_t tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
    int16_t tmOverhang = 0;
    int16_t tmDigitizedAspectX = 0;
    int16_t tmDigitizedAspectY = 0;
};

HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
void EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase); // rect null: the whole client area
BOOL ValidateRect(HWND window, const RECT* rect);
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase); // nonzero when something is invalid
void UpdateWindow(HWND window); // sends WM_PAINT now if something is invalid

HDC GetDC(HWND window); // 0 for a control or an unknown window
int ReleaseDC(HWND window, HDC dc);

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int count);
DWORD MoveTo(HDC dc, int x, int y); // the earlier position, x in the low word
BOOL LineTo(HDC dc, int x, int y);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// The width (low word) and height (high word) in pixels of the first `count` bytes of `text` in
// the context's font, as TextOut would draw them; 0 for a context that does not exist.
DWORD GetTextExtent(HDC dc, LPCSTR text, int count);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

HGDIOBJ GetStockObject(int index);            // 0 for an index that names no object
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object); // the object of that kind it replaces; 0 on failure

// Visits the pixels of a line from (x0, y0) towards (x1, y1), the end point left out, in order.
template <class Plot>
void forEachLinePixel(int x0, int y0, int x1, int y1, Plot&& plot) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    while (x0 != x1 || y0 != y1) {
        plot(x0, y0);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += sx;
        }
        if (twice <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

} // namespace win
