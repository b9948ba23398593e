// The File menu's commands on the program's own main window: its command table sends them to
// their handlers, its paint shows what Open loaded, and Exit ends in the window's close.
#include "dialog_driver.h"
#include "temp_folder.h"
#include "voc_files.h"
#include "window_rig.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace voice::test {
namespace {

namespace fs = std::filesystem;
using app::appState;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileMenu, OpenSaveAsAndExitThroughTheMainWindow) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    DialogSteps dialogs;
    wintest::TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());

    const std::vector<uint8_t> file =
        tooltest::VocBuilder().voice(156, 0, tooltest::pattern(3000)).terminator().bytes();
    std::ofstream(folder.file("take.voc"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    EXPECT_FALSE(IsWindowVisible(appState.rateScrollBar)) << "no image yet";
    DrawingRecorder drawn;
    recordDrawing(main, &drawn);
    dialogs.then([](HWND d) { typeAndOk(d, "take"); });
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdOpen), 0);
    pumpMessages();
    ASSERT_EQ(appState.hasVoiceData, 1);
    EXPECT_EQ(appState.sampleRate, 10000);
    EXPECT_TRUE(IsWindowVisible(appState.rateScrollBar));
    EXPECT_TRUE(IsWindowVisible(appState.rateText));
    const std::vector<std::string> texts = drawn.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "take.voc"), texts.end())
        << "the paint names the file";
    recordDrawing(main, nullptr);

    // Save As to a new name writes the image as it was read.
    dialogs.then([](HWND d) { typeAndOk(d, "copy.voc"); });
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdSaveAs), 0);
    EXPECT_EQ(readAll(folder.file("copy.voc")), readAll(folder.file("take.voc")));
    EXPECT_EQ(std::string(appState.lastFileName.data()), "copy.voc");

    // Unsaved data, and Exit: NO throws it away and the window closes.
    appState.isSaved = 0;
    rig.boxes().queue(IDNO);
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdExit), 0);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "File copy.voc not saved. Save now?");
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(appState.hasVoiceData, 0);
    fs::current_path(before);
}

} // namespace
} // namespace voice::test
