// The layout arithmetic against worked examples: extended-precision products truncated, 2H/3 in
// floating point, 16-bit text offsets.
#include "app/layout.h"

#include <gtest/gtest.h>

namespace {

using app::Placement;
using app::TextPosition;

TEST(Layout, ProductsAreFormedInExtendedPrecisionAndTruncated) {
    struct Case {
        uint16_t dimension;
        double fraction;
        int expected;
    };
    // The doubles nearest 0.15, 0.3 and 0.6 lie below them, those nearest 0.1, 0.2 and 0.4 above.
    const Case cases[] = {
        {640, 0.2, 128}, {640, 0.4, 256},     {640, 0.6, 383},   {640, 0.1, 64},   {480, 0.15, 71},
        {480, 0.3, 143}, {480, 0.1, 48},      {1000, 0.15, 149}, {1000, 0.3, 299}, {1000, 0.1, 100},
        {0, 0.6, 0},     {65535, 0.6, 39320}, {7, 0.15, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::fractionOf(c.dimension, c.fraction), c.expected)
            << c.dimension << " x " << c.fraction;
}

TEST(Layout, The640By480ExampleTableByTable) {
    const app::MainWindowLayout l = app::layoutMainWindow({640, 480, 7, 16, 17});
    EXPECT_EQ(l.play, (Placement{128, 71, 64, 48}));
    EXPECT_EQ(l.stop, (Placement{256, 71, 64, 48}));
    EXPECT_EQ(l.record, (Placement{383, 71, 64, 48}));
    EXPECT_EQ(l.pause, (Placement{256, 143, 64, 48}));
    EXPECT_EQ(l.start, (Placement{256, 0, 64, 48}));
    EXPECT_EQ(l.rateScrollBar, (Placement{0, 320 - 2 * 17, 640, 17}));
    EXPECT_EQ(l.rateText, (Placement{320, 260, 8 * 7, 18})) << "320 - 3.5 x 17 = 260.5";
    EXPECT_EQ(l.samplingRateLabel, (TextPosition{320 - 15 * 7, 260}));
    EXPECT_EQ(l.fileLabel, (TextPosition{320 - 10 * 7, 320 - 5 * 17}));
    EXPECT_EQ(l.fileName, (TextPosition{320 - 4 * 7, 320 - 5 * 17}));
    EXPECT_EQ(l.noticeFirstLine, (TextPosition{320 - 17 * 7, 400 - 16}));
    EXPECT_EQ(l.noticeSecondLine, (TextPosition{320 - 19 * 7, 400 + 16}));
    EXPECT_EQ(l.timeLine, (TextPosition{320 - 9 * 7, 5}));
    EXPECT_EQ(l.recordTimeLine, (TextPosition{320 - 9 * 7, 360 + 16}));
    EXPECT_EQ(l.recordingNotice, (TextPosition{320 - 6 * 7, 360}));
    EXPECT_EQ(l.transferringNotice, (TextPosition{320 - 7 * 7, 360}));
    EXPECT_EQ(l.twoThirds, 320.0);
}

TEST(Layout, FractionalThirdsAndNarrowWindows) {
    // 2H/3 = 200.67: the scroll-bar line 166.67 and the rate line 141.17 are truncated after the
    // subtraction; 5H/6 = 250.83 gives the notice lines 234.83 and 266.83.
    const app::MainWindowLayout l = app::layoutMainWindow({300, 301, 8, 16, 17});
    EXPECT_EQ(l.rateScrollBar.y, 166);
    EXPECT_EQ(l.rateText.y, 141);
    EXPECT_EQ(l.fileLabel.y, 115);
    EXPECT_EQ(l.noticeFirstLine.y, 234);
    EXPECT_EQ(l.noticeSecondLine.y, 266);
    EXPECT_DOUBLE_EQ(l.twoThirds, 602.0 / 3);
    EXPECT_EQ(l.recordTimeLine.y, 241) << "0.75 x 301 + 16 = 241.75";

    // Offsets from the middle become negative on a narrow window; nothing is clamped.
    const app::MainWindowLayout narrow = app::layoutMainWindow({21, 10, 8, 16, 17});
    EXPECT_EQ(narrow.samplingRateLabel.x, 10 - 120);
    EXPECT_EQ(narrow.noticeSecondLine.x, 10 - 152);
    EXPECT_EQ(narrow.rateScrollBar.y, int(20.0 / 3 - 34)) << "truncated toward zero: -27";
    EXPECT_EQ(narrow.rateScrollBar.y, -27);
}

// Widths of a font whose every character is as wide as the average: n characters, n cw.
app::ShownWidths evenWidths(int cw) {
    app::ShownWidths t;
    t.buttonLabel = 6 * cw; // "Record"
    t.fileName = 12 * cw;   // "Untitled.VOC"
    t.rate = 5 * cw;
    t.noticeFirstLine = 34 * cw;
    t.noticeSecondLine = 39 * cw;
    t.timeLine = 18 * cw;
    t.recordingNotice = 12 * cw;
    t.transferringNotice = 15 * cw;
    t.topLabel = t.middleLabel = 4 * cw;
    t.bottomLabel = 2 * cw;
    return t;
}

bool isWhole(uint16_t w, uint16_t h, const app::LayoutMetrics& m, const app::ShownWidths& t) {
    app::LayoutMetrics at = m;
    at.clientWidth = w;
    at.clientHeight = h;
    const app::MainWindowLayout l = app::layoutMainWindow(at);
    return app::isWholeAcross(l, at, t) && app::isWholeDown(l, at);
}

TEST(Layout, TheSmallestWholeWindowAndWhatBindsIt) {
    const app::LayoutMetrics m{0, 0, 7, 16, 17};
    const app::ShownWidths t = evenWidths(7);
    const app::ClientSize least = app::minimumClientSize(m, t);
    // Across, the button's 0.1 W must hold "Record" and half a character each side: 49 pixels,
    // W = 490 (the axis labels' x0 - 4 cw >= 0 alone would need 448). Down, Pause (0.3 H, 0.1 H
    // high) must end above the "FILE:" line at 2H/3 - 5 cy: 315, where 94 + 31 <= 210 - 85.
    EXPECT_EQ(least, (app::ClientSize{490, 315}));
    EXPECT_TRUE(isWhole(490, 315, m, t));
    EXPECT_FALSE(isWhole(489, 315, m, t));
    EXPECT_FALSE(isWhole(490, 314, m, t));
    // The window of the complaint: "Record" cut, Pause over the file name, the labels cut.
    const app::MainWindowLayout small = app::layoutMainWindow({320, 240, 7, 16, 17});
    EXPECT_LT(small.record.width, t.buttonLabel + 7);
    EXPECT_GT(small.pause.y + small.pause.height, small.fileLabel.y);
    EXPECT_LT(small.topLabel.x, 0);
}

TEST(Layout, EveryLargerWindowIsWholeToo) {
    struct Case {
        const char* name;
        app::LayoutMetrics metrics;
    };
    const Case cases[] = {
        {"small font", {0, 0, 6, 13, 14}},
        {"the usual font", {0, 0, 7, 16, 17}},
        {"large font, thin bars", {0, 0, 10, 24, 12}},
        {"bars thinner than the line", {0, 0, 7, 17, 14}},
    };
    for (const Case& c : cases) {
        const app::ShownWidths t = evenWidths(c.metrics.charWidth);
        const app::ClientSize least = app::minimumClientSize(c.metrics, t);
        ASSERT_LT(least.width, 0xFFFF) << c.name;
        ASSERT_LT(least.height, 0xFFFF) << c.name;
        for (int w = least.width; w < least.width + 400; w += 7)
            for (int h = least.height; h < least.height + 400; h += 1)
                ASSERT_TRUE(isWhole(uint16_t(w), uint16_t(h), c.metrics, t))
                    << c.name << ": " << w << " x " << h;
        EXPECT_FALSE(isWhole(uint16_t(least.width - 1), uint16_t(least.height), c.metrics, t))
            << c.name;
        EXPECT_FALSE(isWhole(uint16_t(least.width), uint16_t(least.height - 1), c.metrics, t))
            << c.name;
    }
}

TEST(Layout, TheWaveformsAreaAndLabels) {
    // H = 300: the top is 199, one less than 2H/3; x0 = W / 16.
    const app::MainWindowLayout l = app::layoutMainWindow({640, 300, 7, 16, 17});
    EXPECT_EQ(l.waveformLeft, 40);
    EXPECT_EQ(l.waveformTop, 199);
    EXPECT_EQ(l.topLabel, (TextPosition{40 - 28, 199 - 8 - 1}));
    EXPECT_EQ(l.middleLabel, (TextPosition{40 - 28, int(199 + 0.5 * 101 - 8 - 1)}));
    EXPECT_EQ(l.bottomLabel, (TextPosition{40 - 14, 300 - 16}));
    EXPECT_EQ(app::layoutMainWindow({640, 301, 7, 16, 17}).waveformTop, 200);
}

} // namespace
