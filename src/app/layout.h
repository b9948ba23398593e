// The main window's layout: where every child control and every drawn text goes, computed from
// the client size and the font and scroll-bar metrics. Creation, paint and the timer all place
// things through this one function, so they agree pixel for pixel.
//
// Arithmetic, kept exactly as the window has always done it, because the positions are visible:
// - A fraction of a client dimension is the dimension times the fraction stored as a double,
//   formed in extended precision (64-bit mantissa) and truncated toward zero. The doubles nearest
//   0.15, 0.3 and 0.6 lie just below those values, so a product that is mathematically whole comes
//   out one lower: 640 x 0.6 gives 383 and 480 x 0.15 gives 71. (Plain double arithmetic would
//   round those products up to 384 and 72.)
// - 2H/3 and 5H/6 are H times 2 (or 5) divided by 3 (or 6) in floating point; terms in the
//   scroll-bar height or the character height are subtracted or added in floating point and the
//   result truncated toward zero.
// - W/2 is the integer half of W; horizontal text offsets from it (W/2 - 15 cw ...) are 16-bit
//   integer arithmetic and can be negative on a narrow window.
//
// Units: client pixels, y downwards. W and H are 16-bit, cw and ch 8-bit, cy 16-bit signed.
#pragma once

#include <cstdint>

namespace app {

struct Placement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

struct TextPosition {
    int x = 0;
    int y = 0;
    friend bool operator==(const TextPosition&, const TextPosition&) = default;
};

struct LayoutMetrics {
    uint16_t clientWidth = 0;    // W
    uint16_t clientHeight = 0;   // H
    uint8_t charWidth = 0;       // cw
    uint8_t charHeight = 0;      // ch
    int16_t scrollBarHeight = 0; // cy
};

struct MainWindowLayout {
    // The child controls.
    Placement play, stop, record, pause, start;
    Placement rateScrollBar, rateText;
    // Texts of the paint step.
    TextPosition samplingRateLabel; // "Sampling Rate:", left of the rate text on its line
    TextPosition fileLabel;         // "FILE:"
    TextPosition fileName;          // the current file name, on the "FILE:" line
    TextPosition noticeFirstLine;   // "This file contains data other than"
    TextPosition noticeSecondLine;  // "simple voice data and cannot be edited."
    // Texts of the transport commands and the timer.
    TextPosition timeLine;           // the elapsed time while playing, and its blanking
    TextPosition recordTimeLine;     // the elapsed time in record mode
    TextPosition recordingNotice;    // "Recording..."
    TextPosition transferringNotice; // "Transferring..."
    // 2H/3, the line below which the waveform view lies; the paint compares the bottom of its
    // invalid rectangle with it as a real number.
    double twoThirds = 0;
    friend bool operator==(const MainWindowLayout&, const MainWindowLayout&) = default;
};

// The dimension times the double `fraction`, in extended precision, truncated toward zero.
int fractionOf(uint16_t dimension, double fraction);

MainWindowLayout layoutMainWindow(const LayoutMetrics& metrics);

} // namespace app
