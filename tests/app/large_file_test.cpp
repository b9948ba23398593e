// Files larger than one voice block through the main window: a .VOC file of some tens of
// megabytes (a full first block and continuations, as long recordings are kept) opens with File >
// Open in the program's own heap, plays, and saves back byte for byte.
#include "../platform/win/temp_folder.h"
#include "resources/openfile_template.h"
#include "voice_image.h"
#include "window_rig.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using namespace win;
namespace fs = std::filesystem;
using Bytes = apptest::Bytes;
app::AppState& state = app::appState;

// File > Open or File > Save As with `path` typed into the dialog as a .VOC file.
void chooseInDialog(HWND main, app::CommandId command, const fs::path& path) {
    setDialogHook(resources::kOpenFileTemplate, [path](HWND dialog) {
        SendMessage(dialog, WM_COMMAND, resources::kOpenFileVocButton, 0L);
        SetDlgItemText(dialog, resources::kOpenFileName, path.c_str());
        SendMessage(dialog, WM_COMMAND, IDOK, 0L);
        PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessage(main, WM_COMMAND, command, 0L);
    setDialogHook(resources::kOpenFileTemplate, nullptr);
}

TEST(LargeFile, AVocFileOfFortyMegabytesOpensPlaysAndSavesWhole) {
    wintest::TempFolder scratch;
    apptest::MainWindowRig rig;
    const HWND main = rig.open(640, 480);

    // A first block as long as one can be, the rest in continuations of 8 MiB.
    constexpr size_t kFirst = voice::kMaxVoiceSamples, kContinuation = 8u << 20;
    Bytes first(kFirst), continuation(kContinuation);
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(0x40 + i % 128);
    for (size_t i = 0; i < continuation.size(); ++i) continuation[i] = uint8_t(0xC0 - i % 128);
    voctest::VocBuilder builder;
    builder.voice(166, 0, first);
    for (int i = 0; i < 3; ++i) builder.continuation(continuation);
    const Bytes file = builder.terminator().bytes();
    ASSERT_GT(file.size(), 40u << 20);
    const fs::path source = fs::path(scratch.path()) / "long.voc";
    apptest::writeFile(source, file);

    chooseInDialog(main, app::kCmdOpen, source);
    ASSERT_TRUE(rig.boxes().boxes().empty()) << rig.boxes().boxes().front().text;
    ASSERT_EQ(state.hasVoiceData, 1);
    EXPECT_EQ(state.imageLength, file.size());
    EXPECT_EQ(state.sampleRate, 11111);

    SendMessage(main, WM_COMMAND, app::kCmdPlay, 0L);
    EXPECT_NE(rig.context().VoiceStatus, 0) << "the playback runs";
    SendMessage(main, WM_COMMAND, app::kCmdStop, 0L);
    EXPECT_EQ(rig.context().VoiceStatus, 0);

    const fs::path copy = fs::path(scratch.path()) / "copy.voc";
    chooseInDialog(main, app::kCmdSaveAs, copy);
    EXPECT_TRUE(rig.boxes().boxes().empty()) << rig.boxes().boxes().front().text;
    EXPECT_EQ(apptest::readFile(copy), file) << "saved byte for byte";
}

} // namespace
