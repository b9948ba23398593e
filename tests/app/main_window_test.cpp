// The main window's layout and paint through the stand-in's seams: the controls' geometry, the
// drawing recorder, the rate text and scroll bar.
#include "app/main_window.h"
#include "voice_image.h"
#include "window_rig.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace {

using namespace win;
using app::Placement;
using app::TransportButton;
using apptest::Bytes;
using apptest::MainWindowRig;

// Read-only view of the program's one global state, so these tests can change it only through the
// window, the loader and the commands.
const app::AppState& state() {
    return app::appState;
}

// The product is cut to a byte, so the ramp wraps: index 51 gives 255 and index 52 gives 4.
// Neighbouring samples always differ, which gives the waveform something to draw in every column.
Bytes ramp(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 5);
    return b;
}

// A window of 640 x 480 with its drawing recorded.
class PaintTest : public ::testing::Test {
protected:
    // The recorder is attached once the window exists, since it needs the handle.
    void SetUp() override {
        main = rig.open(640, 480);
        recordDrawing(main, &drawn);
    }
    // Puts a file image into the program's state and paints it, without going through File > Open.
    // Whatever the commands do besides loading, such as showing the scroll bar, therefore does not
    // happen here. A failed assertion leaves only this helper; the calling test runs on.
    void load(const Bytes& file, const char* name = "hello.voc") {
        ASSERT_TRUE(apptest::loadImage(file, true, name));
        repaint();
    }
    // The recorder is emptied first, so the calls read afterwards belong to this paint alone.
    // InvalidateRect only marks the area, and a null area means the whole client; the paint itself
    // comes when the messages are pumped.
    void repaint(const RECT* area = nullptr) {
        drawn.clear();
        InvalidateRect(main, area, TRUE);
        pumpMessages();
    }
    // Finds the first TextOut whose text matches exactly. It returns a copy, which stays valid
    // when the next repaint empties the recorder.
    std::optional<DrawCall> textCall(const std::string& text) const {
        for (const DrawCall& c : drawn.calls())
            if (c.kind == DrawCall::Kind::TextOut && c.text == text) return c;
        return std::nullopt;
    }
    size_t lineCalls() const {
        return size_t(
            std::count_if(drawn.calls().begin(), drawn.calls().end(),
                          [](const DrawCall& c) { return c.kind == DrawCall::Kind::LineTo; }));
    }
    // The buffer starts zeroed, so a control without text gives an empty string.
    std::string rateShown() const {
        char text[16] = {};
        GetWindowText(state().rateText, text, sizeof text);
        return text;
    }

    MainWindowRig rig;
    HWND main = 0;
    DrawingRecorder drawn;
};

TEST_F(PaintTest, The640By480ExamplePixelForPixel) {
    load(apptest::VocBuilder().voice(131, 0, ramp(3000)).terminator().bytes());
    EXPECT_EQ(state().clientWidth, 640);
    EXPECT_EQ(state().clientHeight, 480);
    // Font and scroll bar sizes are taken from the state as measured, so the expectations below
    // hold whatever font the host supplies.
    const int cw = state().charWidth, ch = state().charHeight, cy = state().scrollBarHeight;
    EXPECT_EQ(MainWindowRig::placeOf(state().button(TransportButton::Play)),
              (Placement{128, 71, 64, 48}));
    EXPECT_EQ(MainWindowRig::placeOf(state().button(TransportButton::Stop)),
              (Placement{256, 71, 64, 48}));
    EXPECT_EQ(MainWindowRig::placeOf(state().button(TransportButton::Record)),
              (Placement{383, 71, 64, 48}));
    EXPECT_EQ(MainWindowRig::placeOf(state().button(TransportButton::Pause)),
              (Placement{256, 143, 64, 48}));
    EXPECT_EQ(MainWindowRig::placeOf(state().startButton), (Placement{256, 0, 64, 48}));
    EXPECT_EQ(MainWindowRig::placeOf(state().rateScrollBar), (Placement{0, 320 - 2 * cy, 640, cy}));
    // 320 is two thirds of the height of 480. The cut to a whole number comes after the
    // subtraction: with a bar of 17, 320 - 59.5 = 260.5 gives 260.
    const int rateLine = int(320 - 3.5 * cy);
    EXPECT_EQ(MainWindowRig::placeOf(state().rateText), (Placement{320, rateLine, 8 * cw, ch + 2}));

    const std::optional<DrawCall> label = textCall("Sampling Rate:");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->x, 320 - 15 * cw);
    EXPECT_EQ(label->y, rateLine);
    EXPECT_TRUE(label->inPaint);
    const std::optional<DrawCall> file = textCall("FILE:"), name = textCall("hello.voc");
    ASSERT_TRUE(file && name);
    EXPECT_EQ(file->x, 320 - 10 * cw);
    EXPECT_EQ(file->y, 320 - 5 * cy);
    EXPECT_EQ(name->x, 320 - 4 * cw);
    EXPECT_EQ(name->y, 320 - 5 * cy);
    // The waveform follows the texts: x0 = 40, yTop = 319, 600 columns of 5 samples.
    const std::optional<DrawCall> top = textCall("255-");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->x, 40 - 4 * cw);
    // Two lines for each of the 600 columns and one line besides, 1201 in all.
    EXPECT_EQ(lineCalls(), 1 + 2 * 600u);
    // The rate is 1000000 / (256 - 131) = 8000, while the scroll bar holds the time constant 131
    // itself.
    EXPECT_EQ(rateShown(), "8000");
    EXPECT_TRUE(IsWindowVisible(state().rateText));
    EXPECT_EQ(GetScrollPos(state().rateScrollBar, SB_CTL), 131);
}

TEST_F(PaintTest, ResizingMovesTheControlsAtTheNextPaintNotBefore) {
    rig.resizeClient(800, 600);
    // No message has been pumped since the resize, so the controls and the measured size must
    // still be the old ones.
    EXPECT_EQ(MainWindowRig::placeOf(state().button(TransportButton::Record)),
              (Placement{383, 71, 64, 48}));
    EXPECT_EQ(state().clientWidth, 640) << "measured at the paint";
    pumpMessages();
    EXPECT_EQ(state().clientWidth, 800);
    EXPECT_EQ(state().clientHeight, 600);
    const int cy = state().scrollBarHeight;
    // 800 x 0.6 = 479.99..., 600 x 0.15 = 89.99..., 600 x 0.3 = 179.99...
    EXPECT_EQ(MainWindowRig::placeOf(state().button(TransportButton::Record)),
              (Placement{479, 89, 80, 60}));
    EXPECT_EQ(MainWindowRig::placeOf(state().button(TransportButton::Pause)),
              (Placement{320, 179, 80, 60}));
    EXPECT_EQ(MainWindowRig::placeOf(state().startButton), (Placement{320, 0, 80, 60}));
    EXPECT_EQ(MainWindowRig::placeOf(state().rateScrollBar), (Placement{0, 400 - 2 * cy, 800, cy}));
    EXPECT_TRUE(drawn.calls().empty()) << "without voice data only the controls are placed";
}

TEST_F(PaintTest, RateTextShowsTheFirstBlocksRate) {
    // Division drops the fraction: time constant 0 gives 1000000 / 256 = 3906.25, shown as 3906,
    // and 211 gives 1000000 / 45, shown as 22222.
    const std::pair<uint8_t, const char*> cases[] = {
        {131, "8000"}, {0, "3906"}, {211, "22222"}, {166, "11111"}};
    for (const auto& [timeConstant, rate] : cases) {
        load(apptest::VocBuilder().voice(timeConstant, 0, ramp(100)).terminator().bytes());
        EXPECT_EQ(rateShown(), rate) << int(timeConstant);
        EXPECT_EQ(GetScrollPos(state().rateScrollBar, SB_CTL), timeConstant);
        EXPECT_TRUE(IsWindowVisible(state().rateText));
    }
    EXPECT_FALSE(IsWindowVisible(state().rateScrollBar))
        << "shown by the file and transport commands";
}

TEST_F(PaintTest, FirstBlockThatIsNotVoiceDataShowsTheNotice) {
    // A text block stands before the voice block. The voice data that follows does not help,
    // because the first block alone decides whether the notice appears.
    load(apptest::VocBuilder().text("made by hand").voice(131, 0, ramp(100)).terminator().bytes());
    const int cw = state().charWidth, ch = state().charHeight;
    // The whole list of texts is compared, which also proves that no rate, file or axis label was
    // drawn beside the notice.
    ASSERT_EQ(drawn.texts(), (std::vector<std::string>{"This file contains data other than",
                                                       "simple voice data and cannot be edited."}));
    // 5H/6 = 400.
    EXPECT_EQ(drawn.calls()[0].x, 320 - 17 * cw);
    EXPECT_EQ(drawn.calls()[0].y, 400 - ch);
    EXPECT_EQ(drawn.calls()[1].x, 320 - 19 * cw);
    EXPECT_EQ(drawn.calls()[1].y, 400 + ch);
    EXPECT_FALSE(IsWindowVisible(state().rateText));
    EXPECT_EQ(rateShown(), "");
    // Whatever part is painted, no waveform.
    const RECT lower{0, 400, 640, 480};
    // This area lies wholly below the two-thirds line at 320, where a plain voice file would get
    // its waveform. Both notice lines are drawn again although the first starts above the area.
    repaint(&lower);
    EXPECT_EQ(lineCalls(), 0u);
    EXPECT_EQ(drawn.texts().size(), 2u);
}

TEST_F(PaintTest, WaveformOnlyWhenThePaintReachesBelowTwoThirds) {
    load(apptest::VocBuilder().voice(131, 0, ramp(100)).terminator().bytes());
    struct Case {
        int bottom;
        bool waveform;
    };
    // A rectangle's bottom is exclusive. With the line at 320, a bottom of 320 ends on row 319 and
    // brings no waveform, while 321 takes in row 320 and does.
    for (const Case c : {Case{320, false}, Case{100, false}, Case{321, true}, Case{480, true}}) {
        const RECT area{0, 0, 640, c.bottom};
        repaint(&area);
        // The label is drawn whatever the area, even for a bottom of 100, which ends above it: the
        // recorder notes the call, not the pixels that survive clipping.
        EXPECT_TRUE(textCall("Sampling Rate:")) << c.bottom;
        EXPECT_EQ(bool(textCall("255-")), c.waveform) << c.bottom;
        EXPECT_EQ(lineCalls() > 0, c.waveform) << c.bottom;
    }
}

TEST_F(PaintTest, TheWindowIsNotMadeSmallerThanItsWholeLayout) {
    load(apptest::VocBuilder().voice(131, 0, ramp(3000)).terminator().bytes());
    // Asks for less than the layout needs; the client size is then read back, since the window may
    // not take the size requested.
    rig.resizeClient(320, 240);
    repaint();
    RECT client;
    GetClientRect(main, &client);
    EXPECT_GT(client.right, 320);
    EXPECT_GT(client.bottom, 240);
    // Measured in the controls' own font: the labels fit their buttons, Pause ends above the
    // "FILE:" line, the axis labels start inside the window.
    for (TransportButton b : {TransportButton::Play, TransportButton::Stop, TransportButton::Record,
                              TransportButton::Pause}) {
        const QWidget* button = hostWidget(state().button(b));
        const auto* push = static_cast<const QAbstractButton*>(button);
        EXPECT_GT(button->width(), button->fontMetrics().horizontalAdvance(push->text()))
            << push->text().toStdString();
        EXPECT_GT(button->height(), button->fontMetrics().height());
    }
    const auto pause = MainWindowRig::placeOf(state().button(TransportButton::Pause));
    ASSERT_TRUE(textCall("FILE:"));
    EXPECT_LE(pause.y + pause.height, textCall("FILE:")->y);
    ASSERT_TRUE(textCall("255-"));
    // The axis labels start four characters left of a sixteenth of the width. At 320 wide with
    // 7-pixel characters that would be 20 - 28 = -8, cut off at the window's edge.
    EXPECT_GE(textCall("255-")->x, 0);
    EXPECT_GE(textCall("128-")->x, 0);
    // A larger size is taken as asked.
    rig.resizeClient(700, 500);
    pumpMessages();
    GetClientRect(main, &client);
    // Compared exactly, so the minimum must not round or enlarge a size that already fits.
    EXPECT_EQ(client, (RECT{0, 0, 700, 500}));
}

} // namespace
