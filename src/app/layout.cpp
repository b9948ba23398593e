#include "app/layout.h"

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

// H times `numerator` divided by `denominator` in floating point, plus `offset`, truncated.
int partOfHeight(uint16_t height, int numerator, int denominator, long double offset) {
    return int((long double)height * numerator / denominator + offset);
}

// Horizontal offsets from the middle, in 16-bit integer arithmetic.
int fromMiddle(uint16_t width, int charWidths, uint8_t charWidth) {
    return int16_t(width / 2 - charWidths * charWidth);
}

} // namespace

int fractionOf(uint16_t dimension, double fraction) {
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
    return l;
}

} // namespace app
