// The icon's scaling and its PNG files: colours kept, blocks square, transparency kept, files
// written where the theme looks for them.
#include "dist/icon_png.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kCyan = 0xFF00FFFF, kGrey = 0xFF808080;

// A 32 x 32 art whose every pixel differs from its right and lower neighbours, so that a blend or
// a shifted block shows at once: three colours by (x + 2y) mod 4, the fourth ('.') transparent.
win::IconResource checkerArt() {
    win::IconResource art;
    art.palette = {{'r', kRed}, {'c', kCyan}, {'g', kGrey}};
    const char keys[] = {'r', 'c', 'g', '.'};
    for (int y = 0; y < 32; ++y) {
        std::string row;
        for (int x = 0; x < 32; ++x) row += keys[(x + 2 * y) % 4];
        art.rows.push_back(row);
    }
    return art;
}

uint32_t artPixel(int x, int y) {
    const uint32_t colours[] = {kRed, kCyan, kGrey, 0};
    return colours[(x + 2 * y) % 4];
}

TEST(IconPng, EveryScaledPixelIsTheArtPixelUnderIt) {
    const win::IconResource art = checkerArt();
    for (int size : {32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage image = dist::scaledIcon(art, size);
        ASSERT_EQ(image.width(), size);
        ASSERT_EQ(image.height(), size);
        std::set<uint32_t> colours;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const uint32_t pixel = image.pixel(x, y);
                colours.insert(qAlpha(pixel) == 0 ? 0u : pixel);
                ASSERT_EQ(qAlpha(pixel) == 0 ? 0u : pixel, artPixel(x * 32 / size, y * 32 / size))
                    << "at " << x << "," << y;
            }
        EXPECT_EQ(colours, (std::set<uint32_t>{kRed, kCyan, kGrey, 0u})) << "no blended colours";
    }
}

TEST(IconPng, WholeMultiplesGiveSquareBlocksAndHalfStepsAlternate) {
    const QImage at64 = dist::scaledIcon(checkerArt(), 64);
    // Art pixel (5, 7) is the 2 x 2 block at (10, 14).
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) EXPECT_EQ(at64.pixel(10 + dx, 14 + dy), artPixel(5, 7));
    EXPECT_NE(at64.pixel(12, 14), artPixel(5, 7));

    // At 48 px the art's columns take two pixels and one by turns: x * 32 / 48 for x = 0 to 5.
    const QImage at48 = dist::scaledIcon(checkerArt(), 48);
    const int artColumn[] = {0, 0, 1, 2, 2, 3};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(at48.pixel(x, 0), artPixel(artColumn[x], 0)) << x;
}

TEST(IconPng, UnknownKeysShortRowsAndAnEmptyArtAreTransparent) {
    win::IconResource art;
    art.palette = {{'r', kRed}};
    art.rows = {"rx", "r"}; // 'x' is not in the palette; the second row is short
    const QImage image = dist::scaledIcon(art, 32);
    EXPECT_EQ(image.pixel(0, 0), kRed);
    EXPECT_EQ(qAlpha(image.pixel(16, 0)), 0);
    EXPECT_EQ(image.pixel(0, 16), kRed);
    EXPECT_EQ(qAlpha(image.pixel(16, 16)), 0);
    EXPECT_EQ(qAlpha(dist::scaledIcon(win::IconResource{}, 32).pixel(0, 0)), 0);
}

TEST(IconPng, ThemeFilesReadBackAsTheScaledImages) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const win::IconResource art = checkerArt();
    ASSERT_EQ(dist::writeThemeIcons(art, folder.path().toStdString(), "org.example.Icon", {32, 48}),
              "");
    for (int size : {32, 48}) {
        QImage read(folder.path() + QStringLiteral("/%1x%1/apps/org.example.Icon.png").arg(size));
        ASSERT_FALSE(read.isNull()) << size;
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), dist::scaledIcon(art, size)) << size;
    }

    // A folder that cannot be made is said so, with its name.
    const QString blocked = folder.path() + "/file";
    QFile(blocked).open(QIODevice::WriteOnly);
    const std::string error = dist::writeThemeIcons(art, blocked.toStdString(), "x", {32});
    EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
}

} // namespace
