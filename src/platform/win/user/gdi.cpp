/*
 * Implements painting on windows' backing images with QPainter and direct pixel writes. A drawing
 * call looks up its context by handle, reports itself to the window's recorder if there is one,
 * draws into the image inside the context's clip, and asks the widget to show the changed area.
 * Invalidation gathers one rectangle per window and marks the window in the message queue;
 * BeginPaint takes that rectangle over as the clip of a new context. Contexts live in one shared
 * table until they are released, their window is forgotten or the state is reset.
 */
#include "platform/win/user/gdi.h"

#include "platform/win/user/handle_table.h"
#include "platform/win/user/message_loop.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user_internal.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <map>

namespace win {

namespace detail {

namespace {

// A stock object's handle is this base plus its index, so no table is needed: index 15 is 0x0F0F,
// and subtracting the base gives 15 back.
constexpr HGDIOBJ kFirstStockObject = 0x0F00;
constexpr HDC kFirstDc = 0x4000;
constexpr HDC kLastDc = 0x7FFF;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int OEM_FIXED_FONT = 10;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_PALETTE = 15;

enum class ObjectKind : uint8_t { None, Brush, Pen, Font, Palette };

// The order of the stock indices matters: brushes and pens are recognised as ranges, and the fixed
// system font lies apart from the other fonts, beyond the palette. An index in none of these is
// None, which callers treat as no object.
ObjectKind kindOfStock(int index) {
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return ObjectKind::Brush;
    if (index >= WHITE_PEN && index <= NULL_PEN) return ObjectKind::Pen;
    if ((index >= OEM_FIXED_FONT && index <= 14) || index == SYSTEM_FIXED_FONT)
        return ObjectKind::Font;
    if (index == DEFAULT_PALETTE) return ObjectKind::Palette;
    return ObjectKind::None;
}

// Gives -1 for a handle outside the stock range and for an index inside it that names no object,
// so callers need only test for a negative result.
int stockIndex(HGDIOBJ object) {
    const int index = int(object) - int(kFirstStockObject);
    return index >= 0 && index < kStockObjectCount && kindOfStock(index) != ObjectKind::None ? index
                                                                                             : -1;
}

// The pen, brush and font are held as stock indices, not handles; SelectObject converts between
// the two. The initial values are what a fresh context draws with.
struct DeviceContext {
    HWND window = 0;
    bool paint = false;
    RECT clip{}; // client coordinates
    POINT position{};
    int pen = BLACK_PEN;
    int brush = WHITE_BRUSH;
    int font = SYSTEM_FONT;
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF backColour = RGB(255, 255, 255);
    int backMode = OPAQUE;
};

struct GdiState {
    HandleTable<HDC, DeviceContext> contexts{kFirstDc, kLastDc};
};

GdiState& gdi() {
    static GdiState state;
    return state;
}

DeviceContext* findDc(HDC dc) {
    return gdi().contexts.find(dc);
}

// Gives 0 when the table has no handle to allocate; BeginPaint and GetDC pass that on as their own
// result.
HDC openDc(HWND window, bool paint, RECT clip) {
    const HDC h = gdi().contexts.allocate();
    if (h == 0) return 0;
    DeviceContext& dc = gdi().contexts.put(h);
    dc.window = window;
    dc.paint = paint;
    dc.clip = clip;
    return h;
}

// Red is in the low byte: 0x00C08040 becomes red 0x40, green 0x80, blue 0xC0.
QColor colourOf(COLORREF c) {
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

QColor stockBrushColour(int index) {
    switch (index) {
    case LTGRAY_BRUSH:
        return QColor(0xC0, 0xC0, 0xC0);
    case GRAY_BRUSH:
        return QColor(0x80, 0x80, 0x80);
    case DKGRAY_BRUSH:
        return QColor(0x40, 0x40, 0x40);
    case BLACK_BRUSH:
        return QColor(Qt::black);
    default:
        return QColor(Qt::white);
    }
}

QFont fontOf(int index) {
    if (index == ANSI_FIXED_FONT || index == OEM_FIXED_FONT || index == SYSTEM_FIXED_FONT)
        return QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return systemFont();
}

QRect toQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Also true for reversed edges, which is how intersect reports two rectangles that do not meet.
bool isEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Does not normalise its result: {0,0,10,10} and {20,0,30,10} give left 20 and right 10. Check
// with isEmpty before using it as an area.
RECT intersect(const RECT& a, const RECT& b) {
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

// An empty rectangle is not skipped: uniting with {0,0,0,0} stretches the result to the origin.
// That is why invalidate unites only when an update is already pending.
RECT unite(const RECT& a, const RECT& b) {
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// The window a context draws on, if it still has an image to draw into.
WindowRecord* target(const DeviceContext& dc) {
    WindowRecord* record = findWindow(dc.window);
    return record && !record->backing.isNull() ? record : nullptr;
}

// Needs only the window's record, not its image, so calls are recorded even when there is nothing
// to draw into.
void note(const DeviceContext& dc, DrawCall::Kind kind, int x, int y, std::string text = {}) {
    const WindowRecord* record = findWindow(dc.window);
    if (record && record->recorder)
        record->recorder->add(DrawCall{kind, x, y, std::move(text), dc.paint});
}

// A client pixel of a backing image: the square of device pixels it covers.
void setClientPixel(QImage& image, int x, int y, QRgb colour) {
    const qreal scale = image.devicePixelRatio();
    // A pixel's right edge is computed like its neighbour's left edge, so fractional scales leave
    // no gaps or overlaps. At scale 1.5, pixel 0 covers column 0 and pixel 1 covers columns 1 and
    // 2.
    const int left = int(x * scale), right = std::min(int((x + 1) * scale), image.width());
    const int top = int(y * scale), bottom = std::min(int((y + 1) * scale), image.height());
    for (int row = top; row < bottom; ++row) {
        // Relies on the backing image having 32 bits per pixel; another format would need a
        // different write.
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(row));
        for (int column = left; column < right; ++column) line[column] = colour;
    }
}

void showChange(WindowRecord& record, const QRect& area) {
    if (record.widget) record.widget->update(area);
}

} // namespace

QFont systemFont() {
    return QApplication::font();
}

// Measures the 52 letters as one string, the sum that baseUnitsOf takes as lettersWidth.
int lettersAdvance(const QFontMetrics& metrics) {
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return metrics.horizontalAdvance(letters);
}

// Dividing by 26 gives twice the mean of 52 letters, and adding 1 before halving rounds to
// nearest. A sum of 385 gives 14, then 7; a sum of 390 gives 15, then 8. Dialog base units round
// up instead, so the two can differ for the same font.
int averageCharWidth(const QFontMetrics& metrics) {
    return (lettersAdvance(metrics) / 26 + 1) / 2;
}

// False means there is nothing to fill with, and leaves the colour untouched. Dialogs take the
// host palette's window colour and ignore their class brush.
bool windowBackground(const WindowRecord& record, QColor& colour) {
    if (record.kind == ControlKind::Dialog) {
        colour = QApplication::palette().color(QPalette::Window);
        return true;
    }
    const int index = stockIndex(record.windowClass ? record.windowClass->background : 0);
    if (index < 0 || kindOfStock(index) != ObjectKind::Brush || index == NULL_BRUSH) return false;
    colour = stockBrushColour(index);
    return true;
}

void invalidate(WindowRecord& record, const RECT* rect, bool erase) {
    // Controls have no update rectangle here; their widget repaints as a whole, and neither rect
    // nor erase matters.
    if (record.isControl()) {
        if (record.widget) record.widget->update();
        return;
    }
    const RECT client{0, 0, record.clientWidth, record.clientHeight};
    const RECT area = rect ? intersect(*rect, client) : client;
    if (isEmpty(area)) return;
    UpdateState& update = record.update;
    // Two small areas far apart become one large one: {0,0,10,10} and {50,50,60,60} give
    // {0,0,60,60}.
    update.rect = update.pending ? unite(update.rect, area) : area;
    update.pending = true;
    // Once asked for, an erase stays due until the update state is cleared; a later call without
    // erase does not cancel it.
    update.erase = update.erase || erase;
    queue().markPaint(record.handle);
}

// Fills only the context's clip. A false result tells the caller that the background is still to
// be erased.
bool eraseBackground(HDC h) {
    DeviceContext* dc = findDc(h);
    if (!dc) return false;
    WindowRecord* record = target(*dc);
    QColor colour;
    if (!record || !windowBackground(*record, colour)) return false;
    QPainter painter(&record->backing);
    painter.fillRect(toQRect(dc->clip), colour);
    showChange(*record, toQRect(dc->clip));
    return true;
}

// Handles still held for the window stop resolving, so later drawing calls with them fail instead
// of reaching a missing window.
void forgetDeviceContexts(HWND window) {
    std::erase_if(gdi().contexts.records(),
                  [window](const auto& entry) { return entry.second.window == window; });
}

void resetGdi() {
    gdi() = GdiState{};
}

} // namespace detail

using namespace detail;

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    WindowRecord* record = findWindow(window);
    if (!record || !paint || record->isControl()) return 0;
    *paint = PAINTSTRUCT{};
    // The state is copied and cleared before WM_ERASEBKGND is sent, so anything the handler
    // invalidates counts towards the next paint and is not lost.
    const UpdateState update = record->update;
    record->update = UpdateState{};
    queue().clearPaint(window);
    // With nothing pending the clip is empty, so a context opened then draws nothing.
    paint->rcPaint = update.pending ? update.rect : RECT{};
    paint->hdc = openDc(window, true, paint->rcPaint);
    // The context must be open by now, since its handle travels in wParam. A nonzero answer means
    // the handler erased, so fErase becomes FALSE.
    if (update.pending && update.erase)
        paint->fErase = SendMessage(window, WM_ERASEBKGND, WPARAM(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

// Only the context is left to release; BeginPaint has already validated the window.
void EndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (paint) ReleaseDC(window, paint->hdc);
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
    WindowRecord* record = findWindow(window);
    if (!record) return FALSE;
    invalidate(*record, rect, erase != 0);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
    WindowRecord* record = findWindow(window);
    if (!record) return FALSE;
    UpdateState& update = record->update;
    // One rectangle cannot hold what is left when a part is validated, so a partial validation
    // leaves the whole rectangle invalid.
    if (!rect || (rect->left <= update.rect.left && rect->top <= update.rect.top &&
                  rect->right >= update.rect.right && rect->bottom >= update.rect.bottom)) {
        update = UpdateState{};
        queue().clearPaint(window);
    }
    return TRUE;
}

// The unnamed erase argument is ignored: no erase message is sent, and the pending state stays as
// it was.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
    const WindowRecord* record = findWindow(window);
    if (!record) return FALSE;
    if (rect) *rect = record->update.pending ? record->update.rect : RECT{};
    return record->update.pending ? TRUE : FALSE;
}

void UpdateWindow(HWND window) {
    const WindowRecord* record = findWindow(window);
    if (record && record->update.pending) SendMessage(window, WM_PAINT, 0, 0);
}

HDC GetDC(HWND window) {
    const WindowRecord* record = findWindow(window);
    if (!record || record->isControl()) return 0;
    return openDc(window, false, RECT{0, 0, record->clientWidth, record->clientHeight});
}

// The window plays no part; the handle alone finds the context. Releasing the same handle again
// gives 0 unless it has been handed out anew.
int ReleaseDC(HWND, HDC dc) {
    return gdi().contexts.erase(dc) ? 1 : 0;
}

BOOL TextOut(HDC h, int x, int y, LPCSTR text, int count) {
    DeviceContext* dc = findDc(h);
    if (!dc || !text || count < 0) return FALSE;
    // Stops at the first zero byte or after count bytes, whichever comes first; count is in bytes,
    // not characters.
    const std::string shown(text, strnlen(text, size_t(count)));
    note(*dc, DrawCall::Kind::TextOut, x, y, shown);
    // A window without an image still counts as success, as the call has been recorded.
    WindowRecord* record = target(*dc);
    if (!record) return TRUE;
    const QFont font = fontOf(dc->font);
    const QFontMetrics metrics(font);
    const QString string = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
    const QRect cell(x, y, metrics.horizontalAdvance(string), metrics.height());
    QPainter painter(&record->backing);
    painter.setClipRect(toQRect(dc->clip));
    if (dc->backMode == OPAQUE) painter.fillRect(cell, colourOf(dc->backColour));
    painter.setFont(font);
    painter.setPen(colourOf(dc->textColour));
    // Qt places text by its baseline while y is the cell's top, so the ascent is added: y 10 with
    // ascent 12 draws at 22.
    painter.drawText(x, y + metrics.ascent(), string);
    showChange(*record, cell.intersected(toQRect(dc->clip)));
    return TRUE;
}

DWORD MoveTo(HDC h, int x, int y) {
    DeviceContext* dc = findDc(h);
    if (!dc) return 0;
    const POINT previous = dc->position;
    dc->position = POINT{x, y};
    note(*dc, DrawCall::Kind::MoveTo, x, y);
    // Each coordinate is cut to 16 bits, so an earlier x of -1 comes back as 0xFFFF; the context
    // itself keeps the full values.
    return MAKELONG(WORD(previous.x), WORD(previous.y));
}

BOOL LineTo(HDC h, int x, int y) {
    DeviceContext* dc = findDc(h);
    if (!dc) return FALSE;
    const POINT from = dc->position;
    // The position moves before any early return, so a run of lines stays connected even with the
    // null pen or without an image.
    dc->position = POINT{x, y};
    note(*dc, DrawCall::Kind::LineTo, x, y);
    WindowRecord* record = target(*dc);
    if (!record || dc->pen == NULL_PEN) return TRUE;
    QImage& image = record->backing;
    const RECT clip = intersect(dc->clip, RECT{0, 0, record->clientWidth, record->clientHeight});
    const QRgb colour = dc->pen == WHITE_PEN ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    forEachLinePixel(from.x, from.y, x, y, [&](int px, int py) {
        // Every pixel of the line is visited and those outside are skipped, so clipping does not
        // alter which pixels the line passes through.
        if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom)
            setClientPixel(image, px, py, colour);
    });
    // Edges on the right and bottom are exclusive, hence the + 1: a line from (2,5) to (6,5)
    // touches {2,5,7,6}. This includes the end point, which is not drawn, and works in either
    // direction.
    const RECT touched = intersect(
        unite(RECT{from.x, from.y, from.x + 1, from.y + 1}, RECT{x, y, x + 1, y + 1}), clip);
    if (!isEmpty(touched)) showChange(*record, toQRect(touched));
    return TRUE;
}

BOOL GetTextMetrics(HDC h, TEXTMETRIC* metrics) {
    const DeviceContext* dc = findDc(h);
    if (!dc || !metrics) return FALSE;
    const QFont font = fontOf(dc->font);
    const QFontMetrics fm(font);
    const QFontInfo info(font);
    *metrics = TEXTMETRIC{};
    metrics->tmHeight = int16_t(fm.height());
    metrics->tmAscent = int16_t(fm.ascent());
    metrics->tmDescent = int16_t(fm.descent());
    // The part of the cell height beyond the font's pixel size: height 15 at size 12 gives 3.
    // Negative results are raised to 0.
    metrics->tmInternalLeading = int16_t(std::max(0, fm.height() - info.pixelSize()));
    metrics->tmExternalLeading = int16_t(std::max(0, fm.leading()));
    metrics->tmAveCharWidth = int16_t(averageCharWidth(fm));
    metrics->tmMaxCharWidth = int16_t(fm.maxWidth());
    metrics->tmWeight = int16_t(font.weight());
    metrics->tmItalic = font.italic() ? 1 : 0;
    metrics->tmFirstChar = 0x20;
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = '?';
    metrics->tmBreakChar = ' ';
    metrics->tmPitchAndFamily = info.fixedPitch() ? 0 : 1; // the bit is set for variable pitch
    metrics->tmDigitizedAspectX = int16_t(fm.fontDpi());
    metrics->tmDigitizedAspectY = int16_t(fm.fontDpi());
    return TRUE;
}

DWORD GetTextExtent(HDC h, LPCSTR text, int count) {
    const DeviceContext* dc = findDc(h);
    if (!dc || !text || count < 0) return 0;
    const QFontMetrics metrics(fontOf(dc->font));
    // Cuts the text exactly as TextOut does, so the measured width matches the cell that TextOut
    // fills.
    const std::string shown(text, strnlen(text, size_t(count)));
    const int width =
        metrics.horizontalAdvance(QString::fromUtf8(shown.data(), qsizetype(shown.size())));
    return MAKELONG(WORD(width), WORD(metrics.height()));
}

// Returns the previous colour. A result of 0 may mean black or an unknown context, so it cannot
// serve as an error test.
COLORREF SetTextColor(HDC h, COLORREF colour) {
    DeviceContext* dc = findDc(h);
    if (!dc) return 0;
    return std::exchange(dc->textColour, colour);
}

COLORREF SetBkColor(HDC h, COLORREF colour) {
    DeviceContext* dc = findDc(h);
    if (!dc) return 0;
    return std::exchange(dc->backColour, colour);
}

int SetBkMode(HDC h, int mode) {
    DeviceContext* dc = findDc(h);
    // Neither mode is 0, so here a 0 result does mean failure and the old mode stays in force.
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    return std::exchange(dc->backMode, mode);
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index >= kStockObjectCount || kindOfStock(index) == ObjectKind::None) return 0;
    return HGDIOBJ(kFirstStockObject + index);
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    DeviceContext* dc = findDc(h);
    const int index = stockIndex(object);
    if (!dc || index < 0) return 0;
    int* slot = nullptr;
    switch (kindOfStock(index)) {
    case ObjectKind::Brush:
        slot = &dc->brush;
        break;
    case ObjectKind::Pen:
        slot = &dc->pen;
        break;
    case ObjectKind::Font:
        slot = &dc->font;
        break;
    // A palette has a stock handle but no slot in the context, so selecting one fails.
    default:
        return 0;
    }
    // Passing the returned handle to SelectObject again restores the earlier object.
    return HGDIOBJ(kFirstStockObject + std::exchange(*slot, index));
}

} // namespace win
