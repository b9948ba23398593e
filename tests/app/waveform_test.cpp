// The waveform view's labels, axis and trace, drawn through a device context of the main window
// with the recorder on, for client sizes set in AppState as the paint leaves them.
#include "app/waveform.h"
#include "voice_image.h"
#include "window_rig.h"

#include <gtest/gtest.h>

namespace {

using namespace win;
using apptest::Bytes;
using apptest::MainWindowRig;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

class WaveformTest : public ::testing::Test {
protected:
    void SetUp() override { main = rig.open(640, 480); }

    // Draws with the window's metrics and the client size W x H.
    void draw(uint16_t width, uint16_t height) {
        app::appState.clientWidth = width;
        app::appState.clientHeight = height;
        DrawingRecorder recorder;
        recordDrawing(main, &recorder);
        const HDC dc = GetDC(main);
        EXPECT_EQ(app::drawWaveform(dc), 0);
        ReleaseDC(main, dc);
        recordDrawing(main, nullptr);
        calls = recorder.calls();
    }
    void load(const Bytes& samples, uint8_t pack = 0) {
        ASSERT_TRUE(apptest::loadImage(
            apptest::VocBuilder().voice(131, pack, samples).terminator().bytes(), true, "w.voc"));
    }
    // The trace: the LineTo calls after the axis.
    std::vector<Point> trace() const {
        std::vector<Point> out;
        for (size_t i = 6; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, DrawCall::Kind::LineTo);
            out.push_back({calls[i].x, calls[i].y});
        }
        return out;
    }

    MainWindowRig rig;
    HWND main = 0;
    std::vector<DrawCall> calls;
};

TEST_F(WaveformTest, LabelsAxisAndLevelsForEachHeight) {
    // Two samples a column: 0 and 255 in the first, 128 and 128 in the second, then silence.
    Bytes samples(1200, 128);
    samples[0] = 0;
    samples[1] = 255;
    load(samples);
    const int cw = app::appState.charWidth, ch = app::appState.charHeight;
    struct Case {
        uint16_t height;
        int yTop;
        int levelOf128;
    };
    // H = 1000: the area is 334 high, so 255 x 334 needs more than 16 bits.
    for (const Case c :
         {Case{300, 199, 248}, Case{301, 200, 249}, Case{302, 201, 250}, Case{1000, 666, 831}}) {
        draw(640, c.height);
        ASSERT_GE(calls.size(), 6u);
        const int area = c.height - c.yTop;
        const auto text = [](const DrawCall& d) {
            return std::make_tuple(d.kind, d.x, d.y, d.text);
        };
        using K = DrawCall::Kind;
        EXPECT_EQ(text(calls[0]), std::make_tuple(K::TextOut, 40 - 4 * cw,
                                                  int(c.yTop - 0.5 * ch - 1), std::string("255-")))
            << c.height;
        EXPECT_EQ(text(calls[1]),
                  std::make_tuple(K::TextOut, 40 - 4 * cw, int(c.yTop + 0.5 * area - 0.5 * ch - 1),
                                  std::string("128-")))
            << c.height;
        EXPECT_EQ(text(calls[2]),
                  std::make_tuple(K::TextOut, 40 - 2 * cw, c.height - ch, std::string("0_")))
            << c.height;
        EXPECT_EQ(text(calls[3]), std::make_tuple(K::MoveTo, 39, c.yTop - 1, std::string()))
            << c.height;
        EXPECT_EQ(text(calls[4]), std::make_tuple(K::LineTo, 39, c.height - 1, std::string()))
            << c.height;
        EXPECT_EQ(text(calls[5]),
                  std::make_tuple(K::MoveTo, 40, c.yTop + area / 2 - 1, std::string()))
            << c.height;
        const std::vector<Point> t = trace();
        ASSERT_EQ(t.size(), 2 * 600u) << c.height;
        // 0 is the bottom row, 255 the row level with the top of the axis.
        EXPECT_EQ(t[0], (Point{40, c.height - 1})) << c.height;
        EXPECT_EQ(t[1], (Point{40, c.yTop - 1})) << c.height;
        EXPECT_EQ(t[2], (Point{41, c.levelOf128})) << c.height;
        EXPECT_EQ(t[3], (Point{41, c.levelOf128})) << c.height;
        EXPECT_EQ(t.back(), (Point{639, c.levelOf128})) << c.height;
    }
}

TEST_F(WaveformTest, SampleCountsAgainstTheWidth) {
    struct Case {
        const char* name;
        uint16_t width;
        size_t samples;
        size_t columns;
        int lastX;
    };
    const Case cases[] = {
        {"shorter than the width: one sample a column", 640, 100, 100, 139},
        {"1000 samples in 300 columns of 3", 320, 1000, 300, 319},
        {"exactly the width", 640, 600, 600, 639},
        {"one sample", 640, 1, 1, 40},
    };
    for (const Case& c : cases) {
        // The samples that must not be drawn are 255; the drawn ones 0.
        Bytes samples(c.samples, 0);
        const size_t drawnCount = c.samples / c.columns * c.columns;
        for (size_t i = drawnCount; i < c.samples; ++i) samples[i] = 255;
        load(samples);
        draw(c.width, 300);
        const std::vector<Point> t = trace();
        ASSERT_EQ(t.size(), 2 * c.columns) << c.name;
        EXPECT_EQ(t.back().x, c.lastX) << c.name;
        for (const Point& p : t) EXPECT_EQ(p.y, 299) << c.name << " column " << p.x;
    }
}

TEST_F(WaveformTest, BlockWithoutSamplesShowsTheAxisAlone) {
    load({});
    draw(640, 300);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[5].kind, DrawCall::Kind::MoveTo);
}

TEST_F(WaveformTest, PackedDataIsDrawnAsStored) {
    Bytes samples(600, 0x10);
    samples[0] = 0xF0;
    load(samples, 1);
    draw(640, 300);
    const std::vector<Point> t = trace();
    ASSERT_EQ(t.size(), 1200u);
    EXPECT_EQ(t[0], (Point{40, int(299 - 240 * 101 / 255.0)}));
    EXPECT_EQ(t[2], (Point{41, int(299 - 16 * 101 / 255.0)}));
}

TEST_F(WaveformTest, LengthPastTheImageIsDrawnAsFarAsTheImageGoes) {
    load(Bytes(100, 0));
    // The block now claims the longest length there is; the image holds its 100 samples and the
    // terminator. Reading past the VoiceBuffer would be a protection fault.
    voice::writeBlockLength(win::machine().memory(), app::appState.firstBlock, 0xFFFFFF);
    draw(640, 300);
    EXPECT_EQ(trace().size(), 2 * 101u);
}

TEST_F(WaveformTest, TinyWindowsDrawWhatTheyCan) {
    load(Bytes(50, 255));
    draw(10, 0); // x0 = 0, yTop = 0, an area of no height
    const int cw = app::appState.charWidth;
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[0].x, -4 * cw);
    EXPECT_EQ(calls[3].x, -1);
    const std::vector<Point> t = trace();
    ASSERT_EQ(t.size(), 20u);
    for (const Point& p : t) EXPECT_EQ(p.y, -1);
    draw(0, 300);
    EXPECT_EQ(calls.size(), 6u) << "no column to draw in";
}

} // namespace
