// The program's waveform view of the held image's first voice block, drawn offscreen into a PNG
// file (`parvane-voc waveform`).
//
// A window of a class of its own, with the class brush and a client area of the chosen size,
// stands for the main window: it is measured as the main window measures itself (its client size
// and the system font's average character width and height go into AppState), and its paint
// calls the program's own drawWaveform, as the main window's paint does. The picture is the lower
// part of that client area where the view lies: from one character height above two thirds of
// the height (the view's top label) down to the bottom, the full width.
//
// Qt runs on its offscreen platform for this, whatever the environment says: nothing is shown.
// The caller must hold an image whose first block is a voice data block.
#pragma once

#include <string>

namespace tools {

struct PictureSize {
    int width = 640;
    int height = 480;
};

// Writes the picture to `path`; "" or the error line.
std::string drawWaveformPicture(const std::string& path, const PictureSize& size);

} // namespace tools
