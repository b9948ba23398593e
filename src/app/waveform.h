// The waveform view: the samples of the held image's first voice data block drawn in the lower
// third of the main window, with a vertical axis labelled "255-", "128-" and "0_", and one
// vertical stroke per pixel column from the smallest to the largest sample of that column, the
// strokes joined into one trace.
//
// Geometry (W, H, cw, ch from AppState, measured by this paint; the window's layout, layout.h,
// places the area and its labels): the trace starts at x0 = W / 16
// and is w = W - x0 columns wide; the area's top yTop is H times the double nearest 2/3 in
// extended precision, truncated (H = 300 gives 199, one less than 2H/3: the double lies below
// 2/3), and it is A = H - yTop high. A sample v lies at (H - 1) - v A / 255, so 0 is the bottom
// row and 255 the row level with the top of the axis. A block of N samples gives s = N div w
// samples a column (at least 1); the N - s w left over at the end are not drawn, and a block
// shorter than the width ends the trace after N columns.
//
// Samples are read as unsigned bytes whatever the block's pack code (packed data is drawn as it
// is stored), straight from the image, once per paint, and never beyond the image: a first block
// whose length runs past `imageLength` is drawn as far as the image goes. Drawing calls are
// bounded by the width (two lines a column), however many samples there are.
//
// A window narrower than 16 pixels (x0 = 0) or of height 0 draws what falls in it; the labels
// then start left of or above the client area.
//
// Called by the paint step only while voice data is held and its first block is a voice data
// block; uses the context's current pen and font. The result is 0 and is not used.
#pragma once

#include "platform/win/win_types.h"

#include <cstdint>
#include <string>

namespace app {

// The axis labels.
inline constexpr char kTopLabel[] = "255-";
inline constexpr char kMiddleLabel[] = "128-";
inline constexpr char kBottomLabel[] = "0_";

uint16_t drawWaveform(win::HDC dc);

// What the view shows, for assistive technology: the first block's rate and the samples the view
// draws from, "8000 Hz, 3000 samples"; empty while there is no voice block to show.
std::string waveformDescription();

} // namespace app
