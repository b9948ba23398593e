// parvane-voc waveform: the program's own waveform view drawn offscreen into a PNG, read back here
// pixel by pixel.
#include "tool_runner.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

using namespace tooltest;

// The rows of the column that hold dark pixels, top to bottom.
std::vector<int> darkRows(const QImage& image, int x) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y)
        if (qGray(image.pixel(x, y)) < 100) rows.push_back(y);
    return rows;
}

TEST_F(VocCli, WaveformDrawsTheFirstVoiceBlockAsTheMainWindowDoes) {
    // 300 columns at 320 x 240 (x0 = 20): the first half of the block at 255, the second at 0.
    write("steps.voc",
          VocBuilder().voice(131, 0, repeated(255, 3000) + repeated(0, 3000)).terminator().bytes());
    Ran r = run("waveform steps.voc steps.png --size 320x240");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out + r.err, "");
    const QImage picture(QString::fromStdString(path("steps.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), 320);
    // The lower third and the label above it, not the whole window.
    EXPECT_GT(picture.height(), 240 / 3);
    EXPECT_LT(picture.height(), 240 / 2);

    // The trace: high in the first half, at the bottom in the second, joined by one stroke.
    const std::vector<int> high = darkRows(picture, 20 + 50), low = darkRows(picture, 20 + 250);
    ASSERT_EQ(high.size(), 1u);
    ASSERT_EQ(low.size(), 1u);
    EXPECT_EQ(low[0], picture.height() - 1);
    EXPECT_LT(high[0], low[0] - 60);
    EXPECT_GT(darkRows(picture, 20 + 149).size() + darkRows(picture, 20 + 150).size(), 60u);
    // The axis left of the trace runs from the top of the view to the bottom.
    EXPECT_GT(darkRows(picture, 19).size(), 70u);
    // Nothing right of a block shorter than the width: 100 samples end the trace at x0 + 100.
    write("short.voc", VocBuilder().voice(131, 0, repeated(200, 100)).terminator().bytes());
    r = run("waveform short.voc - --size 320x240");
    ASSERT_EQ(r.status, 0) << r.err;
    const QImage shortPicture =
        QImage::fromData(reinterpret_cast<const uchar*>(r.out.data()), int(r.out.size()), "PNG");
    ASSERT_FALSE(shortPicture.isNull());
    EXPECT_EQ(darkRows(shortPicture, 20 + 98).size(), 1u);
    EXPECT_TRUE(darkRows(shortPicture, 20 + 150).empty());
}

TEST_F(VocCli, WaveformRefusesWhatItCannotDraw) {
    write("a.voc", VocBuilder().voice(131, 0, pattern(400)).terminator().bytes());
    write("marker.voc", VocBuilder().marker(1).voice(131, 0, pattern(400)).terminator().bytes());
    expectErrors({{"waveform a.voc a.jpg", 2, "waveform draws a .png picture, not .jpg"},
                  {"waveform a.voc a.png --size 8x100", 2,
                   "--size takes WIDTHxHEIGHT in pixels, as 640x480"},
                  {"waveform a.voc a.png --size wide", 2, "--size takes WIDTHxHEIGHT"},
                  {"waveform a.voc a.png --rate 8000", 2, "waveform does not take --rate"},
                  {"waveform marker.voc m.png", 1,
                   "marker.voc: the first block is not a voice data block; the main window shows "
                   "its notice"}});
    EXPECT_FALSE(fs::exists(path("m.png")));
}

} // namespace
