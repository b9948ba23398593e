// The Settings menu's two commands reach their dialogs through the main window's switchboard.
#include "../app/voice_image.h"
#include "../app/window_rig.h"
#include "program/sound_system.h"
#include "settings/hardware_settings.h"
#include "settings/record_format.h"
#include "settings_rig.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace settingstest {
namespace {

using namespace win;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, which the comparison with the expected
    // text then rejects.
    text << in.rdbuf();
    return text.str();
}

TEST(SettingsMenu, HardwareReinitialisesTheCardThatTheStartUpMissedAndSavesTheChoice) {
    apptest::MainWindowRig rig("port=0x240,irq=7");
    const HWND main = rig.open();
    ASSERT_EQ(rig.boxes().boxes().size(), 1u); // the defaults, 3 and 0x220, miss the card
    EXPECT_EQ(rig.boxes().boxes()[0].text, "I/O read-write fails!");
    rig.boxes().clear();
    rig.boxes().queue(IDYES);
    runDialog("SettingsBox", {clickOn(13), clickOn(23), clickOn(settings::kHardwareOk)},
              [&] { SendMessage(main, WM_COMMAND, app::kCmdHardware, 0L); });
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "Save settings?");
    EXPECT_EQ(rig.boxes().boxes()[0].owner, main);
    EXPECT_EQ(fileText(rig.winIniPath()), "[Parvane]\nIRQ=7\nIOAddr=576\n");
    EXPECT_EQ(app::callDriver(driver::DriverFunction::Speaker), 0) << "the card answers now";
}

// Hardware is the one command of the Settings menu while a recording is armed; its Stop ends
// the armed recording as an empty one.
TEST(SettingsMenu, HardwareWhileARecordingIsArmedFinishesAnEmptyRecording) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    DrawingRecorder drawn;
    recordDrawing(main, &drawn);
    SendMessage(main, WM_COMMAND, app::kCmdRecord, 0L);
    ASSERT_EQ(app::appState.inRecordMode, 1);
    // True when the menu at this position of the menu bar is not greyed.
    const auto enabled = [&](UINT position) {
        return (GetMenuState(GetMenu(main), position, MF_BYPOSITION) & MF_GRAYED) == 0;
    };
    EXPECT_FALSE(enabled(app::kMenuFile));
    EXPECT_TRUE(enabled(app::kMenuSettings));
    runDialog("SettingsBox", {clickOn(settings::kHardwareCancel)},
              [&] { SendMessage(main, WM_COMMAND, app::kCmdHardware, 0L); });
    // The Stop that goes out before the dialog opens ends the recording, so Cancel in the dialog
    // does not bring it back.
    EXPECT_EQ(app::appState.inRecordMode, 0);
    EXPECT_EQ(app::appState.hasVoiceData, 1);
    EXPECT_EQ(app::appState.imageLength, voice::kFramingSize) << "no sample bytes";
    EXPECT_STREQ(app::appState.fileName.data(), "Untitled.VOC");
    // Forgets what was drawn so far. InvalidateRect only marks the window; the repaint runs in
    // pumpMessages(), and the texts read after it belong to the new state.
    drawn.clear();
    InvalidateRect(main, nullptr, TRUE);
    pumpMessages();
    const std::vector<std::string> texts = drawn.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "This file contains data other than"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "simple voice data and cannot be edited."),
              texts.end());
    // The recorder is declared after the rig and so goes out of scope first; it has to be detached
    // while the window still exists, or later drawing would reach a dead object.
    recordDrawing(main, nullptr);
}

TEST(SettingsMenu, DataFileSetsTheRateOfTheNextRecording) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    runDialog("DataSettings", {typeRate("12000"), clickOn(settings::kRecordOk)},
              [&] { SendMessage(main, WM_COMMAND, app::kCmdDataFile, 0L); });
    // No data is held, so no scroll message changes the rate and it stays as typed. Through its
    // time constant of 173 it would become 1000000 / 83 = 12048.
    EXPECT_EQ(app::appState.sampleRate, 12000);
}

// The scroll bar's handler takes the time constant OK hands it, shows the rate and keeps the
// rate that time constant really gives.
TEST(SettingsMenu, DataFileMovesTheScrollBarOfTheHeldData) {
    struct Case {
        const char* typed;
        uint8_t timeConstant;
        int32_t sampleRate;
        const char* shown;
    };
    // OK stores the typed rate, then the handler replaces it with 1000000 / (256 - time constant):
    // 11025 gives 166 and that gives 1000000 / 90 = 11111, while 44100 is first clamped to 22222.
    const Case cases[] = {
        {"8000", 131, 8000, "8000"},
        {"11025", 166, 11111, "11111"},
        {"44100", 211, 22222, "22222"},
    };
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    for (const Case& c : cases) {
        ASSERT_TRUE(apptest::loadImage(
            apptest::VocBuilder().voice(100, 0, {1, 2, 3}).terminator().bytes(), true, "a.voc"));
        runDialog("DataSettings", {typeRate(c.typed), clickOn(settings::kRecordOk)},
                  [&] { SendMessage(main, WM_COMMAND, app::kCmdDataFile, 0L); });
        EXPECT_EQ(machine().memory().read8(pc::hugeAdvance(app::appState.firstBlock, 4)),
                  c.timeConstant)
            << c.typed;
        // The bar's position is the time constant itself, not the rate.
        EXPECT_EQ(GetScrollPos(app::appState.rateScrollBar, SB_CTL), c.timeConstant) << c.typed;
        EXPECT_EQ(app::appState.sampleRate, c.sampleRate) << c.typed;
        char shown[16] = {};
        GetWindowText(app::appState.rateText, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown) << c.typed;
        EXPECT_EQ(app::appState.isSaved, 0) << c.typed;
    }
}

} // namespace
} // namespace settingstest
