// WinMain and the main window's life: one copy, real mode, the sound system's messages during
// creation, the seven controls, and closing with everything given back.
#include "app/win_main.h"
#include "platform/win/dos_segments.h"
#include "program/sound_system.h"
#include "voice_image.h"
#include "window_rig.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace win;
using apptest::MainWindowRig;

// Runs WinMain as the platform's start-up does, with the main window closed by the user as soon
// as the loop runs (after `whileRunning`, if given).
int runAndClose(std::function<void()> whileRunning = {}, win::LPSTR commandLine = nullptr) {
    // The hook may run many times, so this flag makes the close a one-time event. The hook holds
    // it by reference and stays installed after return. It must not fire again once this function
    // has ended, and the rig's destructor removes it.
    bool closed = false;
    setIdleHook([&] {
        // The main window handle is zero until creation, so idle calls before that pass without
        // using up the single close.
        if (closed || !app::appState.mainWindow) return;
        // Set before the callback runs, so that a callback which itself lets the hook run again
        // cannot repeat the work or post a second close.
        closed = true;
        if (whileRunning) whileRunning();
        // Posted rather than sent: the hook returns first, and WinMain's own loop then takes the
        // message from the queue.
        PostMessage(app::appState.mainWindow, WM_CLOSE, 0, 0);
    });
    return app::WinMain(MainWindowRig::kInstance, 0, commandLine, SW_SHOWNORMAL);
}

// WinMain is called directly, with a non-zero previous instance and no closing hook, because a
// refused copy must return without entering the message loop.
TEST(WinMain, SecondCopyIsRefusedWithItsMessageAndNothingMade) {
    MainWindowRig rig;
    EXPECT_EQ(app::WinMain(MainWindowRig::kInstance, 1, nullptr, SW_SHOWNORMAL), 0);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    const MessageBoxRecord& box = rig.boxes().boxes()[0];
    EXPECT_EQ(box.text, "Only one copy of this program will run at a time!");
    EXPECT_EQ(box.caption, "Parvane Error");
    EXPECT_EQ(box.style, MB_ICONHAND);
    EXPECT_EQ(box.owner, 0);
    EXPECT_EQ(app::appState.mainWindow, 0);
    EXPECT_TRUE(rig.machine().dos().blocks().empty()) << "the sound system was not started";
    // Windows refuses to register a class name that is already taken, so success here shows that
    // WinMain returned before its own registration.
    EXPECT_TRUE(app::registerMainClass(MainWindowRig::kInstance)) << "the class was not registered";
}

TEST(WinMain, ClosingTheWindowEndsWithZeroAndGivesEverythingBack) {
    MainWindowRig rig;
    HGLOBAL voiceHandle = 0;
    bool wasVisible = false;
    const int code = runAndClose([&] {
        wasVisible = IsWindowVisible(app::appState.mainWindow);
        // A failed ASSERT inside the lambda leaves only the lambda. The close is still posted, and
        // the handle stays 0 for the check further down to catch. loadImage also sets isSaved, so
        // the image does not count as unsaved work when the window closes.
        ASSERT_TRUE(apptest::loadImage(
            apptest::VocBuilder().voice(131, 0, {1, 2, 3}).terminator().bytes(), true, "a.voc"));
        // Copied while the window is up, so that the block can still be looked up by its handle
        // after the program has let go of it.
        voiceHandle = app::appState.voiceHandle;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(wasVisible);
    EXPECT_TRUE(rig.boxes().boxes().empty());
    EXPECT_FALSE(IsWindow(app::appState.mainWindow));
    EXPECT_TRUE(rig.machine().dos().blocks().empty());
    // Without a real handle the heap lookup below could find nothing for the wrong reason.
    ASSERT_NE(voiceHandle, 0);
    EXPECT_EQ(currentKernel()->heap().find(voiceHandle), nullptr);
    EXPECT_EQ(app::appState.hasVoiceData, 0);
}

TEST(WinMain, AFileOnTheCommandLineIsOpenOnceTheWindowIsShown) {
    {
        // The inner scope destroys this rig before the second one is made, since both work on the
        // same global AppState and window system.
        MainWindowRig rig;
        const std::filesystem::path file = rig.folder() / "named.voc";
        const apptest::Bytes bytes =
            apptest::VocBuilder().voice(131, 0, {1, 2, 3}).terminator().bytes();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // WinMain takes a writable char pointer, so the path lives in a non-const string that
        // outlasts the call.
        std::string commandLine = file.string();
        bool held = false, rateShown = false;
        std::string name;
        // State is read inside the callback because closing clears it: by the time WinMain
        // returns, hasVoiceData is 0 again.
        const int code = runAndClose(
            [&] {
                held = app::appState.hasVoiceData == 1 && app::appState.isSaved == 1;
                rateShown = IsWindowVisible(app::appState.rateScrollBar);
                name = app::appState.fileName.data();
            },
            commandLine.data());
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(held);
        EXPECT_TRUE(rateShown);
        // The full path was passed in, but only its last component is kept as the name.
        EXPECT_EQ(name, "named.voc");
        EXPECT_TRUE(rig.boxes().boxes().empty());
    }
    // A name that is not there gets Open's message, and the window runs on without an image.
    MainWindowRig second;
    std::string missing = (second.folder() / "missing.voc").string();
    EXPECT_EQ(runAndClose({}, missing.data()), 0);
    ASSERT_EQ(second.boxes().boxes().size(), 1u);
    EXPECT_EQ(second.boxes().boxes()[0].text, "Error opening file missing.voc");
    EXPECT_NE(second.boxes().boxes()[0].owner, 0) << "owned by the window, which is up";
}

TEST(WinMain, StartUpFailuresAreShownWithoutOwnerAndTheWindowStillComesUp) {
    struct Case {
        const char* name;
        const char* card;
        bool noDosMemory;
        const char* text;
        const char* caption;
        UINT style;
    };
    // The last row uses the rig's default card setting, so its failure comes from the filled DOS
    // memory alone.
    const Case cases[] = {
        {"DSP too old", "dsp=1.02", false, "Voice card fails!", "CT-VOICE", MB_ICONEXCLAMATION},
        {"no card", "none", false, "I/O read-write fails!", "CT-VOICE", MB_ICONEXCLAMATION},
        {"no interrupt", "irq=none", false, "IRQ for DMA fails!", "CT-VOICE", MB_ICONEXCLAMATION},
        {"no DOS memory", "", true, "No DOS memory available!", "Parvane Error", MB_ICONHAND},
    };
    for (const Case& c : cases) {
        MainWindowRig rig(c.card);
        // Memory has to be filled before WinMain runs, as the sound system is started from there.
        if (c.noDosMemory) rig.fillDosMemory();
        bool shown = false;
        uint16_t speaker = 0;
        EXPECT_EQ(runAndClose([&] {
                      shown = IsWindowVisible(app::appState.mainWindow);
                      // Called while the loop runs, so the answer shows the driver's state after
                      // start-up and before closing changes anything.
                      speaker = app::callDriver(driver::DriverFunction::Speaker);
                  }),
                  0)
            << c.name;
        EXPECT_TRUE(shown) << c.name;
        EXPECT_EQ(speaker, driver::kResultRefused) << c.name << ": the driver is not initialised";
        ASSERT_EQ(rig.boxes().boxes().size(), 1u) << c.name;
        const MessageBoxRecord& box = rig.boxes().boxes()[0];
        EXPECT_EQ(box.text, c.text) << c.name;
        EXPECT_EQ(box.caption, c.caption) << c.name;
        EXPECT_EQ(box.style, c.style) << c.name;
        EXPECT_EQ(box.owner, 0) << c.name;
    }
}

TEST(WinMain, RealModeIsRefusedOnceTheWindowIsShown) {
    KernelConfig realMode;
    // Windows reports protected mode through the WF_PMODE flag. A processor flag alone therefore
    // means real mode.
    realMode.winFlags = WF_CPU386;
    MainWindowRig rig("", realMode);
    EXPECT_EQ(app::WinMain(MainWindowRig::kInstance, 0, nullptr, SW_SHOWNORMAL), 0);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    const MessageBoxRecord& box = rig.boxes().boxes()[0];
    EXPECT_EQ(box.text, "This program will not run in Windows Real mode!");
    EXPECT_EQ(box.caption, "Parvane Error");
    EXPECT_EQ(box.style, MB_ICONHAND);
    // No close was posted, so the window outlives WinMain here and its handle can be compared with
    // the box's owner. The rig's destructor clears it away.
    ASSERT_NE(app::appState.mainWindow, 0);
    EXPECT_EQ(box.owner, app::appState.mainWindow);
    EXPECT_TRUE(IsWindowVisible(app::appState.mainWindow));
    EXPECT_EQ(rig.context().initialised, 1) << "the sound system ran before the test";
}

TEST(MainWindow, CreationMakesTheSevenControlsAndTheMetrics) {
    MainWindowRig rig;
    const HWND main = rig.open();
    const app::AppState& a = app::appState;
    EXPECT_EQ(GetWindowWord(main, GWW_HINSTANCE), MainWindowRig::kInstance);
    EXPECT_EQ(a.instanceHandle, MainWindowRig::kInstance);
    EXPECT_EQ(a.scrollBarHeight, GetSystemMetrics(SM_CYHSCROLL));
    const HDC dc = GetDC(main);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(main, dc);
    // The measured value is narrowed to eight bits before comparing, so a metric above 255 would
    // be matched by its low byte only.
    EXPECT_EQ(a.charWidth, uint8_t(tm.tmAveCharWidth));
    EXPECT_EQ(a.charHeight, uint8_t(tm.tmHeight));

    struct Child {
        HWND handle;
        int id;
        const char* text;
        bool visible;
    };
    using app::TransportButton;
    // The ids run from 1 to 7. With no voice data loaded, only the first four controls are
    // visible.
    const Child children[] = {
        {a.button(TransportButton::Play), 1, "Play", true},
        {a.button(TransportButton::Stop), 2, "Stop", true},
        {a.button(TransportButton::Record), 3, "Record", true},
        {a.button(TransportButton::Pause), 4, "Pause", true},
        {a.rateScrollBar, 5, "", false},
        {a.rateText, 6, "", false},
        {a.startButton, 7, "Start", false},
    };
    for (const Child& c : children) {
        ASSERT_TRUE(IsWindow(c.handle)) << c.id;
        EXPECT_EQ(GetParent(c.handle), main) << c.id;
        EXPECT_EQ(GetDlgCtrlID(c.handle), c.id) << c.id;
        // IsWindowVisible also depends on the parent being shown, which open() has done. The cast
        // turns any non-zero result into true.
        EXPECT_EQ(bool(IsWindowVisible(c.handle)), c.visible) << c.id;
        EXPECT_TRUE(IsWindowEnabled(c.handle)) << c.id;
        char text[16] = {};
        GetWindowText(c.handle, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.id;
    }
    // Starting from -1 keeps a call that writes nothing from passing as a lower limit of 0.
    int low = -1, high = -1;
    GetScrollRange(a.rateScrollBar, SB_CTL, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 211);
    // The menu of the class, by position.
    const HMENU menu = GetMenu(main);
    ASSERT_NE(menu, 0);
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    // GetMenuState returns all bits set for a missing item, while MF_ENABLED is 0, so equality
    // proves that the item exists in that submenu and is neither greyed nor disabled.
    EXPECT_EQ(GetMenuState(GetSubMenu(menu, 0), app::kCmdExit, MF_BYCOMMAND), UINT(MF_ENABLED));
    EXPECT_EQ(GetMenuState(GetSubMenu(menu, 3), app::kCmdAbout, MF_BYCOMMAND), UINT(MF_ENABLED));
}

TEST(MainWindow, CommandsWithoutARowChangeNothing) {
    MainWindowRig rig;
    const HWND main = rig.open();
    // A copy, not a reference, so that later changes to the global state show up against it.
    const app::AppState before = app::appState;
    // 5 and 6 are the ids of the rate scroll bar and rate text, controls that exist but have no
    // command. 0xFFFF is the largest 16-bit id.
    for (WPARAM id : std::initializer_list<WPARAM>{0, 5, 6, 8, 16, 99, 0xFFFF})
        EXPECT_EQ(SendMessage(main, WM_COMMAND, id, 0L), 0);
    EXPECT_TRUE(IsWindow(main));
    EXPECT_TRUE(rig.boxes().boxes().empty());
    EXPECT_EQ(app::appState.hasVoiceData, before.hasVoiceData);
    EXPECT_EQ(app::appState.isSaved, before.isSaved);
}

} // namespace
