// The Settings menu's two commands reach their dialogs through the main window's switchboard.
#include "../app/voice_image.h"
#include "../app/window_rig.h"
#include "app/sound_system.h"
#include "settings/hardware_settings.h"
#include "settings/record_format.h"
#include "settings_rig.h"

#include <fstream>
#include <sstream>

namespace settingstest {
namespace {

using namespace win;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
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

TEST(SettingsMenu, DataFileSetsTheRateOfTheNextRecordingAndOfTheHeldData) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    runDialog("DataSettings",
              {[](HWND dialog) { SetDlgItemText(dialog, settings::kRateField, "12000"); },
               clickOn(settings::kRecordOk)},
              [&] { SendMessage(main, WM_COMMAND, app::kCmdDataFile, 0L); });
    EXPECT_EQ(app::appState.sampleRate, 12000);

    ASSERT_TRUE(apptest::loadImage(apptest::vocFile({apptest::voiceBlock(166, 0, {1, 2, 3})}), true,
                                   "a.voc"));
    runDialog("DataSettings",
              {[](HWND dialog) { SetDlgItemText(dialog, settings::kRateField, "8000"); },
               clickOn(settings::kRecordOk)},
              [&] { SendMessage(main, WM_COMMAND, app::kCmdDataFile, 0L); });
    EXPECT_EQ(win::machine().memory().read8(pc::hugeAdvance(app::appState.firstBlock, 4)), 131);
    EXPECT_EQ(app::appState.isSaved, 0);
}

} // namespace
} // namespace settingstest
