// Painting into the backing image: GetDC and BeginPaint, invalid rectangles, text and lines.
#include "user_test_support.h"

#include <QImage>
#include <QTest>

namespace {

using namespace usertest;

// Pixels in `area` that are not white.
int inked(const QImage& image, const QRect& area) {
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops: QRect(20, 100, 60, 10) covers x 20 to 79 and y 100 to 109. The area must lie within
    // the image.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255)) ++n;
    return n;
}

class Gdi : public UserTest {
protected:
    // Paints run the test's own painter between BeginPaint and EndPaint.
    void SetUp() override {
        UserTest::SetUp();
        // Set before the window is made, so that paints during its creation go through it too. It
        // also serves other windows whose procedure is loggingWindowProc, such as the "Bare" child
        // below.
        windowBehaviour() = [this](HWND h, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (m != WM_PAINT) return std::nullopt;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            // Recorded for every paint, with or without a painter, so tests can count paints and
            // read each one's rectangle and erase flag.
            paints.push_back(ps);
            if (painter) painter(ps.hdc);
            EndPaint(h, &ps);
            return 0;
        };
        main = makeWindow(400, 300);
        // Making the window may already have painted and sent messages; tests are to count only
        // what they cause themselves.
        paints.clear();
        messageLog().clear();
    }
    HWND main = 0;
    std::vector<PAINTSTRUCT> paints;
    // Empty unless a test sets it; a paint then only erases and validates.
    std::function<void(HDC)> painter;
};

TEST_F(Gdi, TextDrawnOutsideAPaintStaysUntilAPaintCoversIt) {
    const HDC dc = GetDC(main);
    ASSERT_NE(dc, 0);
    EXPECT_TRUE(TextOut(dc, 20, 100, "Recording...", 12));
    ReleaseDC(main, dc);
    const QRect textArea(20, 100, 60, 10);
    EXPECT_GT(inked(*backingImage(main), textArea), 0);

    // Ends at y 50, well above the text at y 100, so this paint must not touch the text.
    const RECT elsewhere{0, 0, 400, 50};
    InvalidateRect(main, &elsewhere, TRUE);
    pumpMessages();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].rcPaint, elsewhere);
    EXPECT_GT(inked(*backingImage(main), textArea), 0); // a paint elsewhere leaves it

    // A null rectangle stands for the whole client area.
    InvalidateRect(main, nullptr, TRUE);
    pumpMessages();
    EXPECT_EQ(inked(*backingImage(main), textArea), 0); // the erase of a whole paint covers it
}

// Two invalid rectangles become the one that bounds both: the smaller left and top, 10 and 10,
// with the larger right and bottom, 150 and 200. The paint gets this whole box, including parts
// that neither rectangle covered.
TEST_F(Gdi, BeginPaintHandsOutTheInvalidRectangleOnce) {
    const RECT a{10, 10, 50, 40}, b{100, 20, 150, 200};
    InvalidateRect(main, &a, FALSE);
    InvalidateRect(main, &b, FALSE);
    RECT pending;
    EXPECT_TRUE(GetUpdateRect(main, &pending, FALSE));
    EXPECT_EQ(pending, (RECT{10, 10, 150, 200}));
    messageLog().clear();
    pumpMessages();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].rcPaint, (RECT{10, 10, 150, 200}));
    EXPECT_TRUE(messagesOf(WM_ERASEBKGND).empty()); // no erase asked for
    EXPECT_FALSE(GetUpdateRect(main, &pending, FALSE));
    pumpMessages();
    EXPECT_EQ(paints.size(), 1u); // validated: no second paint
}

// fErase tells the procedure whether erasing is still left to do. It is false once the class brush
// has filled the area and stays true when the class has no brush.
TEST_F(Gdi, TheEraseFlagTellsWhetherTheClassBrushErased) {
    const RECT area{0, 0, 30, 30};
    InvalidateRect(main, &area, TRUE);
    pumpMessages();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(messagesOf(WM_ERASEBKGND).size(), 1u);
    EXPECT_FALSE(paints[0].fErase); // the white brush erased

    // A class without a brush leaves the erasing to the procedure.
    WNDCLASS bare;
    bare.lpfnWndProc = loggingWindowProc;
    bare.lpszClassName = "Bare";
    RegisterClass(&bare);
    const HWND child =
        CreateWindow("Bare", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, main, HMENU(9), 1, nullptr);
    // Drops the paint of the main window recorded above, so that the one counted next is the
    // child's.
    paints.clear();
    InvalidateRect(child, nullptr, TRUE);
    pumpMessages();
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_TRUE(paints[0].fErase);
}

// The painter draws both texts on every paint; only clipping to the invalid rectangle, which ends
// at y 60, keeps the one at y 150 out of the image.
TEST_F(Gdi, APaintDrawsOnlyInsideItsRectangle) {
    painter = [](HDC dc) {
        TextOut(dc, 10, 10, "inside", 6);
        TextOut(dc, 10, 150, "outside", 7);
    };
    const RECT top{0, 0, 400, 60};
    InvalidateRect(main, &top, TRUE);
    pumpMessages();
    EXPECT_GT(inked(*backingImage(main), QRect(10, 10, 40, 10)), 0);
    EXPECT_EQ(inked(*backingImage(main), QRect(10, 150, 60, 12)), 0);
}

TEST_F(Gdi, TextHasAnOpaqueBackgroundAndTheCountIsBounded) {
    DrawingRecorder recorder;
    // The recorder is a local object, so it is detached again before the test ends; otherwise the
    // window would be left pointing at a dead object.
    recordDrawing(main, &recorder);
    const HDC dc = GetDC(main);
    SetBkColor(dc, RGB(255, 0, 0));
    // The string has 19 characters with its two trailing spaces; a count of 18 leaves one of them,
    // as the recorded text shows.
    TextOut(dc, 30, 30, "Time 12.3 Seconds  ", 18);
    const QImage& image = *backingImage(main);
    // The corner of the text's box shows its background: red while the mode is opaque, and still
    // white for the transparent text below.
    EXPECT_EQ(image.pixel(30, 30), qRgb(255, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, 30, 200, "see through", 11);
    EXPECT_EQ(image.pixel(30, 200), qRgb(255, 255, 255));
    TextOut(dc, 30, 250, "ab", 40); // a count past the end stops at the end
    // A negative count is refused and adds nothing to the record, which holds only the three texts
    // before it.
    EXPECT_FALSE(TextOut(dc, 0, 0, "x", -1));
    ReleaseDC(main, dc);
    recordDrawing(main, nullptr);
    EXPECT_EQ(recorder.texts(),
              (std::vector<std::string>{"Time 12.3 Seconds ", "see through", "ab"}));
    // This context came from GetDC and not from BeginPaint, so the call is not marked as part of a
    // paint.
    EXPECT_FALSE(recorder.calls()[0].inPaint);
}

// The first line covers y 199 to 258 and leaves the current point at (39, 259). The second starts
// there and covers x 39 to 59, so the corner is filled but (60, 259) stays white.
TEST_F(Gdi, LinesLeaveOutTheirEndPointAndAreRecorded) {
    DrawingRecorder recorder;
    recordDrawing(main, &recorder);
    painter = [](HDC dc) {
        MoveTo(dc, 39, 199);
        LineTo(dc, 39, 259);
        LineTo(dc, 60, 259);
    };
    InvalidateRect(main, nullptr, TRUE);
    pumpMessages();
    recordDrawing(main, nullptr);
    const QImage& image = *backingImage(main);
    EXPECT_EQ(image.pixel(39, 199), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(39, 258), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(39, 259), qRgb(0, 0, 0)); // drawn as the start of the second line
    EXPECT_EQ(image.pixel(59, 259), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(60, 259), qRgb(255, 255, 255));
    EXPECT_EQ(recorder.calls(),
              (std::vector<DrawCall>{{DrawCall::Kind::MoveTo, 39, 199, "", true},
                                     {DrawCall::Kind::LineTo, 39, 259, "", true},
                                     {DrawCall::Kind::LineTo, 60, 259, "", true}}));
}

// A line has as many pixels as its longer side is long, and the other coordinate is rounded to the
// nearest. In "shallow" y is x / 3: x = 1 gives 0.33 and so 0, x = 2 gives 0.67 and so 1, x = 5
// gives 1.67 and so 2. The order from start to end is checked as well.
TEST(LinePixels, EveryPixelButTheLast) {
    struct Case {
        const char* name;
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    } cases[] = {
        {"point", 3, 3, 3, 3, {}},
        {"down", 0, 0, 0, 3, {{0, 0}, {0, 1}, {0, 2}}},
        {"up", 0, 3, 0, 0, {{0, 3}, {0, 2}, {0, 1}}},
        {"left", 2, 0, 0, 0, {{2, 0}, {1, 0}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}}},
        {"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}},
        {"steep", 0, 0, -2, -6, {{0, 0}, {0, -1}, {-1, -2}, {-1, -3}, {-1, -4}, {-2, -5}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> seen;
        forEachLinePixel(c.x0, c.y0, c.x1, c.y1, [&](int x, int y) { seen.emplace_back(x, y); });
        EXPECT_EQ(seen, c.pixels) << c.name;
    }
}

TEST_F(Gdi, ResizingRepaintsAllWithRedrawStylesOnlyTheNewStripWithout) {
    // Clears any paint still pending from the window's creation, so that the update rectangle read
    // below comes from the resize alone.
    pumpMessages();
    auto widthBy = [](HWND h, int extra) {
        RECT r;
        GetWindowRect(h, &r);
        // MoveWindow takes a width and a height, not a right and bottom edge, hence the
        // differences; the position stays as it was.
        MoveWindow(h, r.left, r.top, r.right - r.left + extra, r.bottom - r.top, TRUE);
    };
    RECT client, pending;
    GetClientRect(main, &client);
    widthBy(main, 40);
    ASSERT_TRUE(GetUpdateRect(main, &pending, FALSE));
    EXPECT_EQ(pending, (RECT{0, 0, client.right + 40, client.bottom}));
    EXPECT_FALSE(messagesOf(WM_SIZE).empty());
    pumpMessages();

    // Starts afresh with a window of class style 0, without the redraw styles; from here on only
    // the new handle is used.
    resetUser();
    messageLog().clear();
    const HWND plain = makeWindow(400, 300, 0);
    GetClientRect(plain, &client);
    widthBy(plain, 40);
    ASSERT_TRUE(GetUpdateRect(plain, &pending, FALSE));
    // Only the 40 columns gained on the right are invalid, from the old client width to the new
    // one.
    EXPECT_EQ(pending, (RECT{client.right, 0, client.right + 40, client.bottom}));
}

TEST_F(Gdi, MetricsAndStockObjects) {
    const HDC dc = GetDC(main);
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_GT(tm.tmHeight, 0);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // The dialog base unit across is the same mean letter width, rounded up rather than to the
    // nearest pixel.
    const DWORD units = GetDialogBaseUnits();
    EXPECT_GE(LOWORD(units), WORD(tm.tmAveCharWidth));
    EXPECT_LE(LOWORD(units), WORD(tm.tmAveCharWidth + 1));
    EXPECT_EQ(HIWORD(units), WORD(tm.tmHeight));

    const HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    const HGDIOBJ font = GetStockObject(SYSTEM_FONT);
    EXPECT_NE(white, 0);
    EXPECT_NE(font, white);
    EXPECT_EQ(GetStockObject(9), 0);
    // SelectObject returns what was selected before, so this also shows that a new context starts
    // with the white brush, and the next line that it starts with the system font.
    EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_BRUSH)), white);
    EXPECT_EQ(SelectObject(dc, font), font);
    EXPECT_EQ(SelectObject(dc, 0x1234), 0);
    EXPECT_EQ(ReleaseDC(main, dc), 1);
    // The first release ends the context: releasing it again returns 0, and drawing or measuring
    // with the old handle fails.
    EXPECT_EQ(ReleaseDC(main, dc), 0);
    EXPECT_FALSE(TextOut(dc, 0, 0, "gone", 4));
    EXPECT_FALSE(GetTextMetrics(dc, &tm));
}

} // namespace

namespace {

// The extent packs the width in the low word and the height in the high word. Both must agree with
// Qt's metrics for the application font, or a layout based on them would not fit the drawn text.
// The count limits what is measured, so 3 gives the width of "Rec", and a null context gives 0.
TEST_F(Gdi, TheTextExtentIsWhatTextOutDraws) {
    const HDC dc = GetDC(main);
    const QFontMetrics metrics(QApplication::font());
    const DWORD extent = GetTextExtent(dc, "Record", 6);
    EXPECT_EQ(LOWORD(extent), metrics.horizontalAdvance(QStringLiteral("Record")));
    EXPECT_EQ(HIWORD(extent), metrics.height());
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "Record", 3)),
              metrics.horizontalAdvance(QStringLiteral("Rec")));
    EXPECT_EQ(GetTextExtent(0, "Record", 6), 0u);
    ReleaseDC(main, dc);
}

} // namespace
