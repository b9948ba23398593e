// A client area on a screen of two device pixels to the client pixel (QT_SCALE_FACTOR=2, set
// before the Qt application is made, which is why these tests have an executable of their own):
// the backing image has the screen's pixels, a line's pixel is a 2 x 2 square, text is drawn at
// the screen's resolution, not blown up from the client's.
#include "platform/win/user/gdi.h"
#include "user_test_support.h"

#include <QImage>

namespace {

using namespace usertest;

const bool scaled = [] { return qputenv("QT_SCALE_FACTOR", "2"); }();

class HighDensity : public UserTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(scaled);
        UserTest::SetUp();
        main = makeWindow(400, 300);
        GetClientRect(main, &client);
    }
    const QImage& image() const { return *backingImage(main); }
    HWND main = 0;
    RECT client;
};

TEST_F(HighDensity, TheBackingImageHasTheScreensPixels) {
    EXPECT_EQ(image().devicePixelRatio(), 2.0);
    EXPECT_EQ(image().width(), 2 * client.right);
    EXPECT_EQ(image().height(), 2 * client.bottom);
    // What a window's GetClientRect and the program's layout work in stays client pixels.
    EXPECT_EQ(hostWidget(main)->width(), client.right);
}

TEST_F(HighDensity, ALinesPixelsAreSquaresOfDevicePixels) {
    const HDC dc = GetDC(main);
    MoveTo(dc, 10, 20);
    LineTo(dc, 10, 25); // (10, 20) to (10, 24), the end point left out
    ReleaseDC(main, dc);
    auto black = [&](int x, int y) { return image().pixel(x, y) == qRgb(0, 0, 0); };
    for (int y = 40; y < 50; ++y) {
        EXPECT_TRUE(black(20, y) && black(21, y)) << y;
        EXPECT_FALSE(black(19, y) || black(22, y)) << y;
    }
    EXPECT_FALSE(black(20, 39));
    EXPECT_FALSE(black(20, 50));
}

TEST_F(HighDensity, TextIsDrawnAtTheScreensResolution) {
    const HDC dc = GetDC(main);
    TextOut(dc, 10, 10, "Sampling Rate:", 14);
    ReleaseDC(main, dc);
    // Text blown up from client pixels would be made of 2 x 2 squares of one colour each; text
    // drawn at the screen's resolution has edges that cut through such squares.
    int cut = 0, inked = 0;
    for (int y = 20; y < 80; y += 2)
        for (int x = 20; x < 300; x += 2) {
            const QRgb a = image().pixel(x, y);
            const bool same = a == image().pixel(x + 1, y) && a == image().pixel(x, y + 1) &&
                              a == image().pixel(x + 1, y + 1);
            inked += a != qRgb(255, 255, 255);
            cut += !same;
        }
    EXPECT_GT(inked, 50);
    EXPECT_GT(cut, inked / 4);
}

} // namespace
