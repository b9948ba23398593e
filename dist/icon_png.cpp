/*
 * Samples an icon's character rows into an image, looking each character up in the palette, and
 * saves one such image per requested size.
 */
#include "dist/icon_png.h"

#include <QDir>

namespace dist {

namespace {

// The first entry with a matching key wins if a key occurs twice.
uint32_t colourOf(const win::IconResource& art, char key) {
    for (const win::IconColor& c : art.palette)
        if (c.key == key) return c.argb;
    return 0x00000000;
}

} // namespace

QImage scaledIcon(const win::IconResource& art, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const int height = int(art.rows.size());
    const int width = height ? int(art.rows.front().size()) : 0;
    if (width == 0) return image;
    for (int y = 0; y < size; ++y) {
        // Integer division rounds down to the source row: with 32 rows at size 48, y = 0, 1, 2
        // give rows 0, 0, 1.
        const std::string& row = art.rows[size_t(y * height / size)];
        for (int x = 0; x < size; ++x) {
            const size_t column = size_t(x * width / size);
            // The width comes from the first row, so a shorter row leaves its missing pixels as
            // filled, transparent.
            if (column < row.size()) image.setPixel(x, y, colourOf(art, row[column]));
        }
    }
    return image;
}

std::string writeThemeIcons(const win::IconResource& art, const std::string& folder,
                            const std::string& name, const std::vector<int>& sizes) {
    // Stops at the first failure; files already written stay.
    for (int size : sizes) {
        const QString sizeFolder =
            QString::fromStdString(folder) + QStringLiteral("/%1x%1/apps").arg(size);
        if (!QDir().mkpath(sizeFolder)) return "cannot make " + sizeFolder.toStdString();
        const QString path = sizeFolder + "/" + QString::fromStdString(name) + ".png";
        if (!scaledIcon(art, size).save(path, "PNG")) return "cannot write " + path.toStdString();
    }
    return {};
}

} // namespace dist
