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
    // The waveform view: its left edge x0 = W/16 and its top, H times the double nearest 2/3
    // truncated (one less than 2H/3 when H is a non-zero multiple of 3); the labels of its axis.
    int waveformLeft = 0;
    int waveformTop = 0;
    TextPosition topLabel;    // "255-"
    TextPosition middleLabel; // "128-"
    TextPosition bottomLabel; // "0_"
    friend bool operator==(const MainWindowLayout&, const MainWindowLayout&) = default;
};

// The dimension times the double `fraction`, in extended precision, truncated toward zero.
int fractionOf(uint16_t dimension, double fraction);

MainWindowLayout layoutMainWindow(const LayoutMetrics& metrics);

// The widths in client pixels of what the window shows, in the window's font (GetTextExtent).
// A file name is as wide as the window lets it be; `fileName` is the width that must fit whole.
struct ShownWidths {
    int buttonLabel = 0; // the widest label of the five buttons
    int fileName = 0;
    int rate = 0; // the widest rate, "22222"
    int noticeFirstLine = 0;
    int noticeSecondLine = 0;
    int timeLine = 0; // the 18 characters of the elapsed time
    int recordingNotice = 0;
    int transferringNotice = 0;
    int topLabel = 0;    // "255-"
    int middleLabel = 0; // "128-"
    int bottomLabel = 0; // "0_"
};

struct ClientSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ClientSize&, const ClientSize&) = default;
};

// Whether everything the window can show is whole in `layout`: every text inside the client area
// and clear of the controls and of the texts above and below it, every button wide and tall
// enough for its label (half a character of room beside it, half a line above and below). Across
// and down are separate: the first looks at nothing that depends on H, the second at nothing that
// depends on W. What depends on the metrics alone (the rate text's 8 characters, the 1.5
// scroll-bar heights between the "FILE:" and rate lines) is left out: no size mends it.
bool isWholeAcross(const MainWindowLayout& layout, const LayoutMetrics& metrics,
                   const ShownWidths& widths);
bool isWholeDown(const MainWindowLayout& layout, const LayoutMetrics& metrics);

// The smallest client area, W and H each, at which the layout is whole across and down (the
// metrics' own client size is not used).
ClientSize minimumClientSize(const LayoutMetrics& metrics, const ShownWidths& widths);

} // namespace app
