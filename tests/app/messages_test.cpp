// Every message box the program shows, as a user meets it: what the user did, and the box's text,
// caption, icon and buttons and its owner, word for word as the program's description gives them
// (and, for the program's own messages about malformed files, as the program words them). The
// table is written out here, not taken from the program's constants, so that a changed word
// fails. Each row is a fresh program on the card the row names, in a folder of its own that is the
// working directory; boxes are answered with Cancel or No where a question would go on. Also the
// two notices the window draws outside a paint, and the new window's menu bar.
//
// Shown elsewhere, from setups of their own, with their texts written out the same way: a file
// that ends before its length (voice/file_commands_test), a save that cannot be written
// (failed_save_test), a WIN.INI that cannot be written and Settings > Hardware without DOS memory
// (settings/hardware_settings_test).
#include "platform/win/kernel.h"
#include "window_rig.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

using namespace win;
namespace fs = std::filesystem;

using Bytes = std::vector<uint8_t>;

// A VOC file's 26-byte header (version 1.10, its check word) and the blocks after it.
Bytes vocFile(const Bytes& blocks, uint16_t checkWord = 0x1129, uint16_t headerSize = 26) {
    const std::string signature = "Creative Voice File\x1A";
    Bytes b(signature.begin(), signature.end());
    for (const uint16_t word : {headerSize, uint16_t(0x010A), checkWord}) {
        b.push_back(uint8_t(word));
        b.push_back(uint8_t(word >> 8));
    }
    for (const uint8_t v : blocks) b.push_back(v);
    return b;
}
Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}
// A voice data block of 8000 Hz with `n` samples, then the terminator.
Bytes voiceBlocks(size_t n) {
    Bytes b = {1, uint8_t(n + 2), uint8_t((n + 2) >> 8), uint8_t((n + 2) >> 16), 131, 0};
    for (size_t i = 0; i < n; ++i) b.push_back(uint8_t(1 + i % 250));
    b.push_back(0);
    return b;
}

class Messages : public ::testing::Test {
public:
    void TearDown() override { close(); }

    // A fresh program on `card`; a start-up box, if any, is the first of boxes().
    void open(const std::string& card, KernelConfig kernel = apptest::programKernel()) {
        close();
        rig_ = std::make_unique<apptest::MainWindowRig>(card, kernel);
        previousDirectory_ = fs::current_path();
        fs::current_path(rig_->folder());
        main_ = rig_->open(640, 480);
    }
    void close() {
        if (!rig_) return;
        clearDialogHooks();
        rig_.reset();
        fs::current_path(previousDirectory_);
    }

    void command(WPARAM id) { SendMessage(main_, WM_COMMAND, id, 0L); }
    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(rig_->folder() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The Open/Save dialog, answered with the type button (20 ".VOC", 21 ".SND"), the name and OK;
    // a dialog that stays open after that is cancelled.
    void answerFileDialog(const std::string& name, bool voc) {
        setDialogHook("OPENFILE", [name, voc](HWND dialog) {
            SendMessage(dialog, WM_COMMAND, voc ? 20 : 21, 0L);
            SetDlgItemText(dialog, 16, name.c_str());
            SendMessage(dialog, WM_COMMAND, IDOK, 0L);
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
    }
    // File > Open of `name` in the program's folder.
    void openFile(const std::string& name, bool voc = true) {
        answerFileDialog(name, voc);
        command(12);
    }
    // Settings > Hardware: a click on the "3" button, then OK; a dialog that stays open (the card
    // failed) is cancelled.
    void hardwareOk() {
        setDialogHook("SETTINGSBOX", [](HWND dialog) {
            SendMessage(dialog, WM_COMMAND, 11, 0L);
            SendMessage(dialog, WM_COMMAND, IDOK, 0L);
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        command(31);
    }

    ScriptedPresenter& boxes() { return rig_->boxes(); }
    HWND main() const { return main_; }
    const fs::path& folder() const { return rig_->folder(); }

private:
    std::unique_ptr<apptest::MainWindowRig> rig_;
    fs::path previousDirectory_;
    HWND main_ = 0;
};

struct Row {
    const char* what;
    std::function<void(Messages&)> act; // opens the program and does what the user does
    const char* text;
    const char* caption;
    UINT style;
    bool owned; // by the main window; else no owner (shown while it is being made)
};

// The box that `row` leads to is the last one shown.
void expectLastBox(Messages& m, const Row& row) {
    SCOPED_TRACE(row.what);
    ASSERT_FALSE(m.boxes().boxes().empty());
    const MessageBoxRecord& box = m.boxes().boxes().back();
    EXPECT_EQ(box.text, row.text);
    EXPECT_EQ(box.caption, row.caption);
    EXPECT_EQ(box.style & (MB_ICONMASK | MB_TYPEMASK), row.style);
    EXPECT_EQ(box.owner, row.owned ? m.main() : 0);
}

TEST_F(Messages, EveryBoxHasItsTextCaptionAndIcon) {
    constexpr UINT kQuestion = MB_ICONQUESTION | MB_YESNOCANCEL;
    const auto loaded = [](Messages& m) {
        m.open("");
        m.write("a.voc", vocFile(voiceBlocks(100)));
        m.openFile("a.voc");
    };
    const auto refused = [](const char* name, Bytes file, bool voc = true) {
        return [name, file, voc](Messages& m) {
            m.open("");
            m.write(name, file);
            m.openFile(name, voc);
        };
    };
    const Row rows[] = {
        // Start-up, while the window is being made.
        {"no card", [](Messages& m) { m.open("none"); }, "I/O read-write fails!", "CT-VOICE",
         MB_ICONEXCLAMATION, false},
        {"a DSP too old", [](Messages& m) { m.open("dsp=1.02"); }, "Voice card fails!", "CT-VOICE",
         MB_ICONEXCLAMATION, false},
        {"no interrupt", [](Messages& m) { m.open("irq=none"); }, "IRQ for DMA fails!", "CT-VOICE",
         MB_ICONEXCLAMATION, false},
        // Settings > Hardware's OK, on the same cards.
        {"Hardware, no card",
         [](Messages& m) {
             m.open("none");
             m.hardwareOk();
         },
         "I/O read-write fails!", "CT-VOICE", MB_ICONEXCLAMATION, true},
        {"Hardware, a DSP too old",
         [](Messages& m) {
             m.open("dsp=1.02");
             m.hardwareOk();
         },
         "Voice card fails!", "CT-VOICE", MB_ICONEXCLAMATION, true},
        {"Hardware, no interrupt",
         [](Messages& m) {
             m.open("irq=none");
             m.hardwareOk();
         },
         "IRQ for DMA fails!", "CT-VOICE", MB_ICONEXCLAMATION, true},
        {"Hardware, a button clicked and OK",
         [](Messages& m) {
             m.open("");
             m.boxes().queue(IDNO);
             m.hardwareOk();
         },
         "Save settings?", "Parvane", MB_ICONQUESTION | MB_YESNO, true},
        // The transport and the Edit menu.
        {"Play with nothing loaded",
         [](Messages& m) {
             m.open("");
             m.command(1);
         },
         "No voice data in memory!", "Parvane Error", MB_ICONEXCLAMATION, true},
        {"Edit > Undo",
         [](Messages& m) {
             m.open("");
             m.command(21);
         },
         "This function is not yet available.", "Parvane", MB_ICONINFORMATION, true},
        {"Edit > Cut",
         [](Messages& m) {
             m.open("");
             m.command(22);
         },
         "This function is not yet available.", "Parvane", MB_ICONINFORMATION, true},
        {"Edit > Copy",
         [](Messages& m) {
             m.open("");
             m.command(23);
         },
         "This function is not yet available.", "Parvane", MB_ICONINFORMATION, true},
        {"Edit > Paste",
         [](Messages& m) {
             m.open("");
             m.command(24);
         },
         "This function is not yet available.", "Parvane", MB_ICONINFORMATION, true},
        {"Record without memory for a recording",
         [](Messages& m) {
             KernelConfig small = apptest::programKernel();
             small.largestBlock = 16;
             m.open("", small);
             m.command(3);
         },
         "No memory available!", "Parvane Error", MB_ICONHAND, true},
        // The File menu.
        {"Open after the data changed",
         [loaded](Messages& m) {
             loaded(m);
             SendMessage(m.main(), WM_HSCROLL, 1 /* SB_LINEDOWN */, 0L);
             m.boxes().queue(IDCANCEL);
             m.command(12);
         },
         "File a.voc not saved. Save now?", "Parvane", kQuestion, true},
        {"Save As onto a file that exists",
         [loaded](Messages& m) {
             loaded(m);
             m.write("b.voc", vocFile(voiceBlocks(10)));
             m.boxes().queue(IDCANCEL);
             m.answerFileDialog("b.voc", true);
             m.command(14);
         },
         "File exists. Overwrite?", "Parvane", kQuestion, true},
        {"Save As into a folder that is not there",
         [loaded](Messages& m) {
             loaded(m);
             m.answerFileDialog("missing/b.voc", true);
             m.command(14);
         },
         "Error opening file b.voc", "Parvane Error", MB_ICONHAND, true},
        {"Save As .SND of data whose first block is silence",
         [](Messages& m) {
             m.open("");
             m.write("s.voc", vocFile({3, 3, 0, 0, 100, 0, 131, 0}));
             m.openFile("s.voc");
             m.answerFileDialog("s.snd", false);
             m.command(14);
         },
         "Cannot save s.snd as .SND! Its first block is not a voice data block.", "Parvane Error",
         MB_ICONHAND, true},
        {"Open a .VOC file with a wrong check word",
         refused("w.voc", vocFile(voiceBlocks(10), 0x1128)), "Bad file header block!",
         "Parvane Error", MB_ICONEXCLAMATION, true},
        {"Open a .VOC file that ends inside its header", refused("h.voc", cut(vocFile({}), 20)),
         "Bad file header block! The file ends inside its header.", "Parvane Error",
         MB_ICONEXCLAMATION, true},
        {"Open a .VOC file whose header size passes its end",
         refused("f.voc", vocFile({0}, 0x1129, 40)),
         "Bad file header block! Its first block lies beyond the end of the file.", "Parvane Error",
         MB_ICONEXCLAMATION, true},
        {"Open a .VOC file whose block passes its end",
         refused("b.voc", vocFile({1, 100, 0, 0, 131, 0, 1, 2, 3})),
         "Bad file data block! A block runs beyond the end of the file.", "Parvane Error",
         MB_ICONEXCLAMATION, true},
        {"Open a .VOC file with a voice block too short for its fields",
         refused("t.voc", vocFile({1, 1, 0, 0, 131, 0})),
         "Bad file data block! A block is too short for its fields.", "Parvane Error",
         MB_ICONEXCLAMATION, true},
    };
    for (const Row& row : rows) {
        row.act(*this);
        expectLastBox(*this, row);
    }
}

// A raw file of one sample more than a voice block's 24-bit length holds (16,777,213 samples).
TEST_F(Messages, ARawFileTooLongForOneBlockIsRefused) {
    open("");
    const fs::path file = folder() / "long.snd";
    std::ofstream(file).close();
    fs::resize_file(file, 16777214);
    openFile("long.snd", false);
    expectLastBox(*this, {"Open a raw file one sample too long",
                          {},
                          "File too long! A raw file can hold at most 16777213 sample bytes.",
                          "Parvane Error",
                          MB_ICONEXCLAMATION,
                          true});
}

// Before the window: a second copy. After it is shown: real mode.
TEST_F(Messages, WinMainsRefusals) {
    {
        apptest::MainWindowRig rig;
        EXPECT_EQ(app::WinMain(apptest::MainWindowRig::kInstance, 1, nullptr, SW_SHOWNORMAL), 0);
        ASSERT_EQ(rig.boxes().boxes().size(), 1u);
        const MessageBoxRecord& box = rig.boxes().boxes()[0];
        EXPECT_EQ(box.text, "Only one copy of this program will run at a time!");
        EXPECT_EQ(box.caption, "Parvane Error");
        EXPECT_EQ(box.style, MB_ICONHAND);
        EXPECT_EQ(box.owner, 0);
    }
    KernelConfig realMode = apptest::programKernel();
    realMode.winFlags = WF_CPU386;
    apptest::MainWindowRig rig("", realMode);
    EXPECT_EQ(app::WinMain(apptest::MainWindowRig::kInstance, 0, nullptr, SW_SHOWNORMAL), 0);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    const MessageBoxRecord& box = rig.boxes().boxes()[0];
    EXPECT_EQ(box.text, "This program will not run in Windows Real mode!");
    EXPECT_EQ(box.caption, "Parvane Error");
    EXPECT_EQ(box.style, MB_ICONHAND);
    EXPECT_NE(box.owner, 0);
}

// The notices drawn straight onto the window, outside a paint: Start's "Recording..." at
// (W / 2 - 6 cw, 0.75 H) and Stop's "Transferring..." at (W / 2 - 7 cw, 0.75 H), with W x H
// 640 x 480.
TEST_F(Messages, RecordingAndTransferringAreDrawnWhereTheyBelong) {
    open("");
    DrawingRecorder drawn;
    recordDrawing(main(), &drawn);
    const int cw = app::appState.charWidth;
    const auto outsidePaint = [&] {
        std::vector<DrawCall> calls;
        for (const DrawCall& c : drawn.calls())
            if (c.kind == DrawCall::Kind::TextOut && !c.inPaint) calls.push_back(c);
        drawn.clear();
        return calls;
    };
    command(3);
    pumpMessages();
    outsidePaint();
    command(7);
    std::vector<DrawCall> calls = outsidePaint();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().text, "Recording...");
    EXPECT_EQ(calls.front().x, 320 - 6 * cw);
    EXPECT_EQ(calls.front().y, 360);
    command(2);
    calls = outsidePaint();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().text, "Transferring...");
    EXPECT_EQ(calls.front().x, 320 - 7 * cw);
    EXPECT_EQ(calls.front().y, 360);
    recordDrawing(main(), nullptr);
}

// The menu bar as the new window shows it: the four pop-ups in order, every entry enabled.
TEST_F(Messages, TheMenuBarStartsWithEveryEntryEnabled) {
    open("");
    const HMENU bar = GetMenu(main());
    ASSERT_NE(bar, 0);
    ASSERT_EQ(GetMenuItemCount(bar), 4);
    const int entries[] = {5, 5, 2, 1};
    for (UINT p = 0; p < 4; ++p) {
        EXPECT_EQ(GetMenuState(bar, p, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), 0u) << p;
        const HMENU popup = GetSubMenu(bar, int(p));
        ASSERT_EQ(GetMenuItemCount(popup), entries[p]) << p;
        for (UINT i = 0; i < UINT(entries[p]); ++i)
            EXPECT_EQ(GetMenuState(popup, i, MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED), 0u)
                << p << "." << i;
    }
}

} // namespace
