// The program's icon as the desktop wants it: the 32 x 32 pixel art of an icon resource, scaled
// to the sizes of the hicolor theme by nearest neighbour and written as PNG files.
//
// Nearest neighbour keeps the art's colours and hard edges: every pixel of a scaled image is one
// pixel of the art (the one under its top left corner), never a blend, and a transparent pixel
// of the art stays fully transparent. At a whole multiple of the art's size every art pixel
// becomes a square block; at 48 px the blocks are one and two pixels wide by turns.
// Left out: the theme's scalable (SVG) and symbolic icons.
#pragma once

#include "platform/win/user/resources.h"

#include <QImage>
#include <string>
#include <vector>

namespace dist {

// The art scaled to size x size pixels, ARGB32. A character that is not in the palette is
// transparent, as the platform draws it. An empty resource gives a transparent image.
QImage scaledIcon(const win::IconResource& art, int size);

// Writes <folder>/<size>x<size>/apps/<name>.png for every size, making the folders. Returns an
// empty text, or what could not be written.
std::string writeThemeIcons(const win::IconResource& art, const std::string& folder,
                            const std::string& name, const std::vector<int>& sizes);

} // namespace dist
