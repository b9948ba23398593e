// What assistive technology reads of the main window, through Qt's accessibility interfaces: a
// name for every control, and the waveform as an element of its own with its block's rate and
// sample count.
#include "voice_image.h"
#include "window_rig.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <gtest/gtest.h>

namespace {

using namespace win;
using app::TransportButton;
using apptest::Bytes;
using apptest::MainWindowRig;

app::AppState& state() {
    return app::appState;
}

QAccessibleInterface* accessibleOf(HWND window) {
    return QAccessible::queryAccessibleInterface(hostWidget(window));
}

std::string textOf(QAccessibleInterface* element, QAccessible::Text kind) {
    return element ? element->text(kind).toStdString() : "(none)";
}

// The client area's child that stands for the waveform, if there is one.
QAccessibleInterface* waveformElement(HWND main) {
    QAccessibleInterface* client = accessibleOf(main);
    for (int i = 0; client && i < client->childCount(); ++i)
        if (QAccessibleInterface* child = client->child(i);
            child && child->role() == QAccessible::Graphic)
            return child;
    return nullptr;
}

class Accessibility : public ::testing::Test {
protected:
    void SetUp() override { main = rig.open(640, 480); }
    void load(uint8_t timeConstant, size_t samples) {
        ASSERT_TRUE(apptest::loadImage(
            apptest::VocBuilder().voice(timeConstant, 0, Bytes(samples, 0x80)).terminator().bytes(),
            true, "named.voc"));
        ShowWindow(state().rateScrollBar, SW_SHOWNORMAL); // as Open shows it
        InvalidateRect(main, nullptr, TRUE);
        pumpMessages();
    }
    MainWindowRig rig;
    HWND main = 0;
};

TEST_F(Accessibility, EveryControlHasAName) {
    load(131, 3000);
    struct Case {
        HWND control;
        QAccessible::Role role;
        const char* name;
    };
    const Case cases[] = {
        {state().button(TransportButton::Play), QAccessible::Button, "Play"},
        {state().button(TransportButton::Stop), QAccessible::Button, "Stop"},
        {state().button(TransportButton::Record), QAccessible::Button, "Record"},
        {state().button(TransportButton::Pause), QAccessible::Button, "Pause"},
        {state().rateScrollBar, QAccessible::ScrollBar, "Sampling Rate"},
        {state().rateText, QAccessible::StaticText, "Sampling Rate: 8000"},
        {state().startButton, QAccessible::Button, "Start"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* element = accessibleOf(c.control);
        ASSERT_NE(element, nullptr) << c.name;
        EXPECT_EQ(element->role(), c.role) << c.name;
        EXPECT_EQ(textOf(element, QAccessible::Name), c.name);
    }
    QAccessibleInterface* bar = accessibleOf(state().rateScrollBar);
    EXPECT_EQ(textOf(bar, QAccessible::Description),
              "Time constant, 0 (3906 Hz) to 211 (22222 Hz)");
    ASSERT_NE(bar->valueInterface(), nullptr);
    EXPECT_EQ(bar->valueInterface()->currentValue().toInt(), 131);
    EXPECT_EQ(bar->valueInterface()->maximumValue().toInt(), 211);
}

TEST_F(Accessibility, TheWaveformIsDescribedByItsBlocksRateAndSampleCount) {
    EXPECT_EQ(waveformElement(main), nullptr) << "nothing is drawn without voice data";
    load(131, 3000);
    QAccessibleInterface* waveform = waveformElement(main);
    ASSERT_NE(waveform, nullptr);
    EXPECT_EQ(textOf(waveform, QAccessible::Name), "Waveform");
    EXPECT_EQ(textOf(waveform, QAccessible::Description), "8000 Hz, 3000 samples");
    // Over the area it is drawn in: below the top of the waveform view, the client's full width.
    const QRect client(hostWidget(main)->mapToGlobal(QPoint(0, 0)), hostWidget(main)->size());
    const int top = 319; // 480 times the double nearest 2/3, in extended precision
    EXPECT_EQ(waveform->rect(), QRect(client.left(), client.top() + top, 640, 480 - top));

    // The rate as the scroll bar changes it, at once; the rate text's name follows as well.
    SendMessage(main, WM_HSCROLL, SB_LINEDOWN, 0L);
    EXPECT_EQ(textOf(waveformElement(main), QAccessible::Description), "8064 Hz, 3000 samples");
    EXPECT_EQ(textOf(accessibleOf(state().rateText), QAccessible::Name), "Sampling Rate: 8064");

    // A file whose first block is not voice data shows no waveform, and has no element for it.
    ASSERT_TRUE(apptest::loadImage(apptest::VocBuilder().silence(100, 131).terminator().bytes(),
                                   true, "quiet.voc"));
    InvalidateRect(main, nullptr, TRUE);
    pumpMessages();
    EXPECT_EQ(waveformElement(main), nullptr);
}

} // namespace
