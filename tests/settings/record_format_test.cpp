// The Record format command and dialog: what it shows when it opens, the rate typed and clamped,
// the packing chosen, the leading voice block rewritten and the scroll bar told, Cancel, the
// unsaved mark, and the keys.
#include "../app/voice_image.h"
#include "settings/record_format.h"
#include "settings_rig.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <QComboBox>

namespace settingstest {
namespace {

using namespace win;
using apptest::Bytes;
using settings::kPackingList;
using settings::kRateField;
using settings::kRecordCancel;
using settings::kRecordOk;

constexpr char kTemplate[] = "DATASETTINGS";

std::string textOf(HWND dialog, int id) {
    char text[32] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// The user moves the packing list's choice `downs` entries down with the keyboard.
Step choosePackingDown(int downs) {
    return [downs](HWND dialog) {
        const HWND list = GetDlgItem(dialog, kPackingList);
        // A Down key on the closed list moves the choice by one from where it stands, so `downs`
        // counts from the packing in effect: 3 from entry 0 ends at entry 3.
        SetFocus(list);
        for (int i = 0; i < downs; ++i) QTest::keyClick(hostWidget(list), Qt::Key_Down);
    };
}

class Program : public SettingsProgram {
public:
    // Held data loaded from a .VOC file of one voice block with this time constant and pack
    // code (which the loader takes as `sampleRate` and `packing`).
    void holdVoice(uint8_t timeConstant, uint8_t pack) {
        ASSERT_TRUE(apptest::loadImage(
            apptest::VocBuilder().voice(timeConstant, pack, {1, 2, 3, 4}).terminator().bytes(),
            true, "a.voc"));
        clearSent();
    }
    uint8_t firstBlockByte(uint32_t offset) {
        // The block lies in the emulated PC's memory, not the host's. firstBlock is looked up at
        // each call and so follows a newly loaded file.
        return machine().memory().read8(pc::hugeAdvance(app::appState.firstBlock, offset));
    }
    std::vector<Sent> scrollMessages() const {
        std::vector<Sent> scrolls;
        for (const Sent& s : sent())
            if (s.message == WM_HSCROLL) scrolls.push_back(s);
        return scrolls;
    }
    void run(std::vector<Step> steps) {
        runCommand(kTemplate, std::move(steps), settings::onDataFileSettings);
    }
};

TEST(RecordFormat, OpensWithTheRateAndPackingInEffectAndSendsNoStop) {
    Program p;
    // The rate follows from the time constant: 1000000 / (256 - 166) = 11111.
    p.holdVoice(166, 2); // 11111 Hz, "2.5 bits packed"
    p.run({[](HWND dialog) {
               EXPECT_EQ(textOf(dialog, kRateField), "11111");
               EXPECT_EQ(SendDlgItemMessage(dialog, kPackingList, CB_GETCURSEL, 0, 0), 2);
               std::vector<std::string> entries;
               char text[32];
               // CB_GETLBTEXT answers an index past the last entry with CB_ERR, which is negative,
               // and that ends the loop.
               for (int i = 0;
                    SendDlgItemMessage(dialog, kPackingList, CB_GETLBTEXT, WPARAM(i), text) >= 0;
                    ++i)
                   entries.emplace_back(text);
               EXPECT_EQ(entries, (std::vector<std::string>(settings::kPackingEntries.begin(),
                                                            settings::kPackingEntries.end())));
               EXPECT_EQ(entries.at(10), "7 channel multi-DAC");
               EXPECT_EQ(app::appState.recordFormatChanged, 0);
               EXPECT_EQ(hostFrame(dialog)->windowTitle().toStdString(), "Record");
           },
           clickOn(kRecordCancel)});
    EXPECT_TRUE(p.sentBeforeDialog.empty()) << "a playback goes on under the dialog";
    EXPECT_EQ(app::appState.isSaved, 1) << "nothing changed";
    EXPECT_EQ(app::appState.sampleRate, 11111);
}

TEST(RecordFormat, TheTypedRateIsClampedAndRewritesTheLeadingVoiceBlock) {
    struct Case {
        const char* typed;
        int32_t stored;
        uint8_t timeConstant;
    };
    // The rate is held to 3906 ... 22222, and the time constant is 256 - 1000000 / rate with the
    // fraction dropped: 11025 gives 256 - 90 = 166, and 3906 gives 256 - 256 = 0. Text that is not
    // wholly a number ends at the lower limit, so "12a" gives 3906 and is not read as 12.
    const Case cases[] = {
        {"44100", 22222, 211}, {"22222", 22222, 211},  {"22223", 22222, 211}, {"8000", 8000, 131},
        {"11025", 11025, 166}, {"12000", 12000, 173},  {"3906", 3906, 0},     {"3905", 3906, 0},
        {"1000", 3906, 0},     {"0", 3906, 0},         {"abc", 3906, 0},      {"-8000", 3906, 0},
        {"12a", 3906, 0},      {"123456", 12345, 175}, // the field takes 5 characters
    };
    Program p;
    for (const Case& c : cases) {
        // Loaded anew for each case with a time constant of 100, which no case expects, so a value
        // left from the case before cannot pass for a new one.
        p.holdVoice(100, 0);
        p.run({typeRate(c.typed), clickOn(kRecordOk)});
        const app::AppState& a = app::appState;
        // This main window only records the scroll message, so the clamped rate stays as OK stored
        // it: 11025 and not the 11111 that time constant 166 gives.
        EXPECT_EQ(a.sampleRate, c.stored) << c.typed;
        EXPECT_EQ(p.firstBlockByte(voice::kTimeConstantOffset), c.timeConstant) << c.typed;
        EXPECT_EQ(p.scrollMessages(),
                  (std::vector<Sent>{{WM_HSCROLL, SB_THUMBPOSITION, c.timeConstant}}))
            << c.typed;
        EXPECT_EQ(a.isSaved, 0) << c.typed;
        EXPECT_EQ(p.firstBlockByte(voice::kPackCodeOffset), 0) << c.typed;
    }
}

TEST(RecordFormat, AChosenPackingGoesIntoTheLeadingVoiceBlock) {
    Program p;
    p.holdVoice(131, 0);
    p.run({choosePackingDown(1), clickOn(kRecordOk)});
    EXPECT_EQ(app::appState.packing, 1);
    EXPECT_EQ(p.firstBlockByte(voice::kPackCodeOffset), 1);
    // The rate was not touched, and 8000 and 131 stand for each other exactly: 256 - 1000000 /
    // 8000 = 131.
    EXPECT_EQ(p.firstBlockByte(voice::kTimeConstantOffset), 131);
    EXPECT_EQ(app::appState.sampleRate, 8000);
    EXPECT_EQ(app::appState.isSaved, 0);
}

TEST(RecordFormat, AChangeThenCancelMarksTheDataUnsavedAndStoresNothing) {
    const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        {"packing", {choosePackingDown(3), clickOn(kRecordCancel)}},
        {"rate", {typeRate("9000"), clickOn(kRecordCancel)}},
    };
    Program p;
    for (const auto& [name, steps] : cases) {
        p.holdVoice(131, 0);
        p.run(steps);
        const app::AppState& a = app::appState;
        // The change itself marks the data as unsaved, and Cancel does not take the mark back
        // although the rate, the packing and the block are as before.
        EXPECT_EQ(a.isSaved, 0) << name;
        EXPECT_EQ(a.sampleRate, 8000) << name;
        EXPECT_EQ(a.packing, 0) << name;
        EXPECT_EQ(p.firstBlockByte(voice::kTimeConstantOffset), 131) << name;
        EXPECT_EQ(p.firstBlockByte(voice::kPackCodeOffset), 0) << name;
        EXPECT_TRUE(p.scrollMessages().empty()) << name;
    }
}

TEST(RecordFormat, WithoutVoiceDataOkStoresTheFormatAndTouchesNothingElse) {
    Program p;
    p.run({typeRate("12000"), choosePackingDown(1), clickOn(kRecordOk)});
    EXPECT_EQ(app::appState.sampleRate, 12000);
    EXPECT_EQ(app::appState.packing, 1);
    // With no data held there is no block to rewrite and nothing unsaved, so the mark stays at 1
    // despite the change.
    EXPECT_EQ(app::appState.isSaved, 1);
    EXPECT_TRUE(p.sent().empty());
}

TEST(RecordFormat, InRecordModeBeforeStartTheRateIsKeptAsTyped) {
    Program p;
    // Sets up by hand what this test needs of record mode: a buffer exists, but its first block
    // still has type 0, so OK must not take it for a voice block.
    ASSERT_EQ(voice::createVoiceBuffer(app::appState, p.context()), 1);
    app::appState.inRecordMode = 1;
    p.run({typeRate("11025"), clickOn(kRecordOk)});
    EXPECT_EQ(app::appState.sampleRate, 11025);
    EXPECT_EQ(p.firstBlockByte(0), 0) << "the driver writes the block header when recording starts";
    EXPECT_EQ(p.firstBlockByte(voice::kTimeConstantOffset), 0);
    EXPECT_TRUE(p.sent().empty());
    EXPECT_EQ(app::appState.isSaved, 1);
}

TEST(RecordFormat, ALeadingBlockOfAnotherTypeIsLeftAlone) {
    Program p;
    const Bytes file =
        apptest::VocBuilder().silence(0, 100).voice(131, 0, {1, 2}).terminator().bytes();
    ASSERT_TRUE(apptest::loadImage(file, true, "silence.voc"));
    p.run({typeRate("11025"), choosePackingDown(2), clickOn(kRecordOk)});
    EXPECT_EQ(app::appState.sampleRate, 11025);
    EXPECT_EQ(app::appState.packing, 2);
    EXPECT_EQ(p.firstBlockByte(0), uint8_t(voice::BlockType::Silence));
    // Byte 4 is where a voice block keeps its time constant. Written without a look at the block
    // type, 11025 would turn this length byte into 166.
    EXPECT_EQ(p.firstBlockByte(4), 0) << "the silence length stays";
    EXPECT_EQ(p.firstBlockByte(6), 100) << "the silence's time constant stays";
    // The silence block takes 7 bytes: type, 3 bytes of size, 2 of length and the time constant.
    // The voice block begins right after it.
    EXPECT_EQ(p.firstBlockByte(7 + voice::kTimeConstantOffset), 131) << "so does the next block";
    EXPECT_TRUE(p.sent().empty());
    EXPECT_EQ(app::appState.isSaved, 0) << "the dialog's change marks the data";
}

TEST(RecordFormat, APackCodeNoEntryStandsForSelectsNoneAndOkStoresZero) {
    Program p;
    p.holdVoice(131, 12);
    ASSERT_EQ(app::appState.packing, 12);
    p.run({[](HWND dialog) {
               EXPECT_EQ(SendDlgItemMessage(dialog, kPackingList, CB_GETCURSEL, 0, 0), CB_ERR);
               auto* list = static_cast<QComboBox*>(hostWidget(GetDlgItem(dialog, kPackingList)));
               EXPECT_EQ(list->currentIndex(), -1);
           },
           clickOn(kRecordOk)});
    // With no entry chosen the list reports CB_ERR, which is -1; OK stores 0 in its place, in the
    // state and in the block.
    EXPECT_EQ(app::appState.packing, 0);
    EXPECT_EQ(p.firstBlockByte(voice::kPackCodeOffset), 0);
}

// The platform delivers Escape as command 2, which is the rate field's id here.
TEST(RecordFormat, EscapeClosesNothingAndIsNoChange) {
    Program p;
    p.holdVoice(131, 0);
    p.run({[](HWND dialog) { key(dialog, kRateField, Qt::Key_Escape); },
           [](HWND dialog) { key(dialog, kPackingList, Qt::Key_Escape); },
           [](HWND dialog) {
               // Command 2 comes with the field's own id, so it could pass for a change of the
               // text. The enabled button and the changed mark still at 0 show that it did not,
               // and the step itself shows that the dialog is still open.
               EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kRecordOk)));
               EXPECT_EQ(app::appState.recordFormatChanged, 0);
               click(dialog, kRecordCancel);
           }});
    EXPECT_EQ(app::appState.isSaved, 1);
}

TEST(RecordFormat, AnEmptyFieldDisablesOkAndEnterIsOk) {
    Program p;
    p.holdVoice(131, 0);
    p.run({typeRate(""),
           [&](HWND dialog) {
               EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kRecordOk)));
               key(dialog, kRateField, Qt::Key_Return); // OK is disabled: a beep, nothing else
               EXPECT_EQ(p.boxes().beeps(), (std::vector<UINT>{0}));
           },
           [](HWND dialog) { key(dialog, kRateField, Qt::Key_Escape); },
           [](HWND dialog) { EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kRecordOk))); },
           typeRate("16000"),
           [](HWND dialog) {
               // Text in the field brings OK back; the Escape before it did not, though it arrives
               // as a command with the same field's id.
               EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kRecordOk)));
               key(dialog, kRateField, Qt::Key_Return);
           }});
    EXPECT_EQ(app::appState.sampleRate, 16000);
    // 1000000 / 16000 is 62.5, cut to 62, and 256 - 62 = 194.
    EXPECT_EQ(p.firstBlockByte(voice::kTimeConstantOffset), 194);
}

} // namespace
} // namespace settingstest
