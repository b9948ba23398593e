/*
 * Computes where the main window's buttons, texts and waveform go from the client size and the
 * character and scroll bar sizes, and finds the smallest client size at which they fit.
 * layoutMainWindow() keeps no state and clamps nothing, so a small window gives negative or
 * overlapping positions. minimumClientSize() relies on that: it lays out ever larger windows until
 * isWholeAcross() and isWholeDown() accept one.
 */
#include "app/layout.h"

#include <algorithm>

namespace app {

namespace {

// Fractions of the client size, as the window's doubles.
constexpr double kLeftButtonX = 0.2;
constexpr double kMiddleButtonX = 0.4;
constexpr double kRightButtonX = 0.6;
constexpr double kFirstRowY = 0.15;
constexpr double kSecondRowY = 0.3;
constexpr double kButtonSize = 0.1;   // of the width across, of the height down
constexpr double kRecordTextY = 0.75; // "Recording..." and "Transferring..."
constexpr int kRecordTimeBelow = 16;  // the record-mode time line, below the record texts
constexpr int kTimeLineY = 5;
constexpr long double kWaveformTop = 0.6666666666666666; // the double nearest 2/3
constexpr uint16_t kWaveformLeftDivisor = 16;            // x0 is W times 0.0625

// H times `numerator` divided by `denominator` in floating point, plus `offset`, truncated.
int partOfHeight(uint16_t height, int numerator, int denominator, long double offset) {
    // The offset is added before the cut, so its fraction counts: height 480 with 2/3 and -59.5
    // gives 260.5, hence 260.
    return int((long double)height * numerator / denominator + offset);
}

// Horizontal offsets from the middle, in 16-bit integer arithmetic.
int fromMiddle(uint16_t width, int charWidths, uint8_t charWidth) {
    // Width 640 with 15 characters of 8 gives 320 - 120 = 200; width 100 gives -70, which
    // fitsAcross() turns down.
    return int16_t(width / 2 - charWidths * charWidth);
}

} // namespace

int fractionOf(uint16_t dimension, double fraction) {
    // The product is cut, not rounded, and the double's own error shows where long double is wider
    // than double: 0.6 is stored slightly low, so 640 gives 383, while 0.1 is stored slightly high
    // and gives 64.
    return int((long double)dimension * (long double)fraction);
}

MainWindowLayout layoutMainWindow(const LayoutMetrics& m) {
    const uint16_t w = m.clientWidth;
    const uint16_t h = m.clientHeight;
    const uint8_t cw = m.charWidth;
    const long double ch = m.charHeight;
    const long double cy = m.scrollBarHeight;
    const int buttonWidth = fractionOf(w, kButtonSize);
    const int buttonHeight = fractionOf(h, kButtonSize);
    auto button = [&](double x, int y) {
        return Placement{fractionOf(w, x), y, buttonWidth, buttonHeight};
    };

    MainWindowLayout l;
    l.play = button(kLeftButtonX, fractionOf(h, kFirstRowY));
    l.stop = button(kMiddleButtonX, fractionOf(h, kFirstRowY));
    l.record = button(kRightButtonX, fractionOf(h, kFirstRowY));
    l.pause = button(kMiddleButtonX, fractionOf(h, kSecondRowY));
    l.start = button(kMiddleButtonX, 0);
    // With height 480 and a bar 17 high, the bar spans 286 to 303, one bar height short of the
    // two-thirds line at 320; the rate text is at 260 and the file line at 235.
    l.rateScrollBar = {0, partOfHeight(h, 2, 3, -2 * cy), w, m.scrollBarHeight};
    const int rateLine = partOfHeight(h, 2, 3, -3.5L * cy);
    l.rateText = {w / 2, rateLine, 8 * cw, m.charHeight + 2};

    l.samplingRateLabel = {fromMiddle(w, 15, cw), rateLine};
    const int fileLine = partOfHeight(h, 2, 3, -5 * cy);
    l.fileLabel = {fromMiddle(w, 10, cw), fileLine};
    l.fileName = {fromMiddle(w, 4, cw), fileLine};
    l.noticeFirstLine = {fromMiddle(w, 17, cw), partOfHeight(h, 5, 6, -ch)};
    l.noticeSecondLine = {fromMiddle(w, 19, cw), partOfHeight(h, 5, 6, ch)};

    const int recordTextY = fractionOf(h, kRecordTextY);
    l.timeLine = {fromMiddle(w, 9, cw), kTimeLineY};
    l.recordTimeLine = {fromMiddle(w, 9, cw),
                        int((long double)h * kRecordTextY + kRecordTimeBelow)};
    l.recordingNotice = {fromMiddle(w, 6, cw), recordTextY};
    l.transferringNotice = {fromMiddle(w, 7, cw), recordTextY};
    l.twoThirds = double((long double)h * 2 / 3);

    l.waveformLeft = w / kWaveformLeftDivisor;
    // The constant lies just under 2/3, so with a wider long double a height of 480 gives 319,
    // while twoThirds above, multiplied before dividing, is 320.
    l.waveformTop = int((long double)h * kWaveformTop);
    const int area = h - l.waveformTop;
    l.topLabel = {l.waveformLeft - 4 * cw, int(l.waveformTop - 0.5L * ch - 1)};
    // The top and middle labels are centred on the waveform's top edge and midpoint, less one
    // pixel. With height 480, top 319 and characters 16 high, the area is 161 and the labels are
    // at 310 and 390.
    l.middleLabel = {l.waveformLeft - 4 * cw, int(l.waveformTop + 0.5L * area - 0.5L * ch - 1)};
    l.bottomLabel = {l.waveformLeft - 2 * cw, h - m.charHeight};
    return l;
}

namespace {

// A text of `width` pixels at `at` lies inside the client area across.
bool fitsAcross(TextPosition at, int width, int clientWidth) {
    return at.x >= 0 && at.x + width <= clientWidth;
}

} // namespace

// All buttons share one width, so Play stands for them. The two labels passed with width 0 have
// only their starting point tested.
bool isWholeAcross(const MainWindowLayout& l, const LayoutMetrics& m, const ShownWidths& t) {
    const int w = m.clientWidth;
    const int cw = m.charWidth;
    return l.play.width >= t.buttonLabel + cw && fitsAcross(l.samplingRateLabel, 0, w) &&
           fitsAcross(l.fileLabel, 0, w) && fitsAcross(l.fileName, t.fileName, w) &&
           fitsAcross({l.rateText.x, 0}, std::max(t.rate, l.rateText.width), w) &&
           fitsAcross(l.noticeFirstLine, t.noticeFirstLine, w) &&
           fitsAcross(l.noticeSecondLine, t.noticeSecondLine, w) &&
           fitsAcross(l.timeLine, t.timeLine, w) && fitsAcross(l.recordTimeLine, t.timeLine, w) &&
           fitsAcross(l.recordingNotice, t.recordingNotice, w) &&
           fitsAcross(l.transferringNotice, t.transferringNotice, w) &&
           fitsAcross(l.topLabel, t.topLabel, w) && fitsAcross(l.middleLabel, t.middleLabel, w) &&
           fitsAcross(l.bottomLabel, t.bottomLabel, w);
}

bool isWholeDown(const MainWindowLayout& l, const LayoutMetrics& m) {
    const int h = m.clientHeight;
    const int ch = m.charHeight;
    // One and a half character heights, rounded up: 15 gives 23.
    const int buttonHeight = ch + (ch + 1) / 2;
    // The transferring notice shares its y with the recording notice, so one test covers both.
    return l.play.height >= buttonHeight && l.timeLine.y + ch <= l.play.y &&
           l.pause.y + l.pause.height <= l.fileLabel.y && l.topLabel.y + ch <= l.middleLabel.y &&
           l.middleLabel.y + ch <= l.bottomLabel.y && l.noticeSecondLine.y + ch <= h &&
           l.recordTimeLine.y + ch <= h && l.recordingNotice.y + ch <= h;
}

ClientSize minimumClientSize(const LayoutMetrics& metrics, const ShownWidths& widths) {
    constexpr int kLargest = 0xFFFF;
    LayoutMetrics m = metrics;
    // A dimension for which no size passes stays at 65535.
    ClientSize least{kLargest, kLargest};
    // Across with the height at its largest, down with the width at its largest: each test
    // looks at one dimension only.
    m.clientHeight = kLargest;
    // The counter is an int because a uint16_t would wrap to 0 after 65535 and the loop would not
    // end when nothing fits.
    for (int w = 1; w <= kLargest; ++w) {
        m.clientWidth = uint16_t(w);
        if (isWholeAcross(layoutMainWindow(m), m, widths)) {
            least.width = w;
            break;
        }
    }
    m.clientWidth = kLargest;
    for (int h = 1; h <= kLargest; ++h) {
        m.clientHeight = uint16_t(h);
        if (isWholeDown(layoutMainWindow(m), m)) {
            least.height = h;
            break;
        }
    }
    return least;
}

} // namespace app
