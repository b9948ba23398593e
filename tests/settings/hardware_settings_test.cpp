// The Hardware settings command and dialog on an emulated PC with the card on its bus: what the
// dialog shows when it opens, clicks, OK's re-initialisation and its failures, Cancel, the save
// question and what WIN.INI holds afterwards.
#include "program/sound_system.h"
#include "settings/hardware_settings.h"
#include "settings_rig.h"

#include <fstream>

namespace settingstest {
namespace {

using namespace win;
using settings::kHardwareCancel;
using settings::kHardwareOk;

constexpr char kTemplate[] = "SETTINGSBOX";
// The ids run in the order of the choices they stand for, so a loop can walk a group and an id
// minus the first id is an index into it: port id 23 is 3 steps above 20, which gives 0x210 + 3 *
// 0x10 = 0x240.
constexpr int kIrq2 = 10, kIrq3 = 11, kIrq5 = 12, kIrq7 = 13;
constexpr int kPort210 = 20, kPort220 = 21, kPort230 = 22, kPort240 = 23, kPort250 = 24,
              kPort260 = 25;

std::string textOf(HWND dialog, int id) {
    char text[32] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    return text;
}

// The ids of the checked buttons among first ... last.
std::vector<int> checkedAmong(HWND dialog, int first, int last) {
    std::vector<int> checked;
    for (int id = first; id <= last; ++id)
        if (IsDlgButtonChecked(dialog, id)) checked.push_back(id);
    return checked;
}

// The program, the card on its bus jumpered as `cardSetting` says.
class Program : public SettingsProgram {
public:
    using SettingsProgram::SettingsProgram;
    void run(std::vector<Step> steps) {
        runCommand(kTemplate, std::move(steps), settings::onHardwareSettings);
    }
    // Started with WIN.INI holding the card's own jumpers: the card answers.
    void startWorking(uint8_t irqLine, uint16_t basePort) {
        startSoundSystem(irqLine, basePort);
        // A failed ASSERT leaves this helper but not the calling test. winIniBefore then stays
        // unset, so a later winIniUnchanged() fails as well, since the file exists by now.
        ASSERT_TRUE(boxes().boxes().empty());
        ASSERT_TRUE(cardAnswers());
        // Taken after the start, so that only what the dialog writes counts as a change.
        winIniBefore = winIniText();
    }
    // WIN.INI is as it was when the program started.
    bool winIniUnchanged() const { return winIniText() == winIniBefore; }
    std::optional<std::string> winIniBefore;
};

TEST(HardwareSettings, OpensWithTheSettingsInEffectCheckedAndTheDriverVersion) {
    Program p("port=0x220,irq=5");
    p.startWorking(5, 0x220);
    p.run({[](HWND dialog) {
               EXPECT_EQ(textOf(dialog, settings::kDriverVersionText), "2.0");
               EXPECT_EQ(checkedAmong(dialog, kIrq2, kIrq7), (std::vector<int>{kIrq5}));
               EXPECT_EQ(checkedAmong(dialog, kPort210, kPort260), (std::vector<int>{kPort220}));
               EXPECT_EQ(textOf(dialog, kIrq5), "5");
               EXPECT_EQ(textOf(dialog, kPort220), "220");
               EXPECT_EQ(hostFrame(dialog)->windowTitle().toStdString(), "SoundBlaster Settings");
           },
           clickOn(kHardwareCancel)});
    EXPECT_TRUE(p.boxes().boxes().empty());
    // The fixture copies the messages as the first step begins, so a Stop sent later, by OK or
    // Cancel say, would not be in this list.
    EXPECT_EQ(p.sentBeforeDialog, (std::vector<Sent>{{WM_COMMAND, app::kCmdStop, 0}}))
        << "Stop goes to the main window before the dialog opens";
}

// Settings as the start-up may read them from WIN.INI, some that no button stands for.
TEST(HardwareSettings, EachLineAndPortChecksItsOwnButtonAndOthersCheckNone) {
    struct Case {
        uint8_t irqLine;
        uint16_t basePort;
        std::vector<int> irqChecked, portChecked;
    };
    const Case cases[] = {
        {2, 0x210, {kIrq2}, {kPort210}},
        {3, 0x230, {kIrq3}, {kPort230}},
        {7, 0x240, {kIrq7}, {kPort240}},
        {5, 0x250, {kIrq5}, {kPort250}},
        {3, 0x260, {kIrq3}, {kPort260}},
        {9, 0x220, {}, {kPort220}},
        {1, 0x200, {}, {}},
        {0, 0, {}, {}},
        {3, 0x225, {kIrq3}, {}},
    };
    Program p;
    for (const Case& c : cases) {
        // Written straight into the context, with no sound system started, so that values no
        // button stands for can be shown too. Each pass opens a new dialog.
        p.context().irqLine = c.irqLine;
        p.context().basePort = c.basePort;
        p.run({[&](HWND dialog) {
                   EXPECT_EQ(checkedAmong(dialog, kIrq2, kIrq7), c.irqChecked) << int(c.irqLine);
                   EXPECT_EQ(checkedAmong(dialog, kPort210, kPort260), c.portChecked) << c.basePort;
               },
               clickOn(kHardwareCancel)});
    }
}

TEST(HardwareSettings, ClicksChangeTheSettingsAtOnceAndCheckOnlyTheChosenButton) {
    Program p;
    p.startWorking(3, 0x220);
    p.run({clickOn(kIrq7), clickOn(kPort260),
           [&](HWND dialog) {
               // Read while the dialog is still open: the click itself stores the value, and OK is
               // not needed for that. Cancel therefore has to put the old values back.
               EXPECT_EQ(p.context().irqLine, 7);
               EXPECT_EQ(p.context().basePort, 0x260);
               EXPECT_EQ(checkedAmong(dialog, kIrq2, kIrq7), (std::vector<int>{kIrq7}));
               EXPECT_EQ(checkedAmong(dialog, kPort210, kPort260), (std::vector<int>{kPort260}));
               EXPECT_EQ(app::appState.hardwareChanged, 1);
               for (int id = kIrq2; id <= kIrq7; ++id) {
                   click(dialog, id);
                   EXPECT_EQ(p.context().irqLine, settings::kIrqChoices[size_t(id - kIrq2)]);
               }
               for (int id = kPort210; id <= kPort260; ++id) {
                   click(dialog, id);
                   EXPECT_EQ(p.context().basePort, 0x210 + (id - kPort210) * 0x10);
               }
           },
           clickOn(kHardwareCancel)});
}

TEST(HardwareSettings, ClickingTheCheckedButtonStillLeadsToTheSaveQuestion) {
    Program p("port=0x220,irq=5");
    p.startWorking(5, 0x220);
    p.boxes().queue(IDNO);
    p.run({clickOn(kIrq5), [](HWND dialog) {
               EXPECT_EQ(checkedAmong(dialog, kIrq2, kIrq7), (std::vector<int>{kIrq5}));
               // OK closes the dialog, so it has to come last: a step left over after that is a
               // failure.
               click(dialog, kHardwareOk);
           }});
    ASSERT_EQ(p.boxes().boxes().size(), 1u);
    const MessageBoxRecord& box = p.boxes().boxes()[0];
    EXPECT_EQ(box.text, "Save settings?");
    EXPECT_EQ(box.caption, "Parvane");
    EXPECT_EQ(box.style, MB_YESNO | MB_ICONQUESTION);
    EXPECT_EQ(box.owner, p.mainWindow);
    EXPECT_TRUE(p.winIniUnchanged()) << "No writes nothing";
    EXPECT_EQ(app::appState.cancelled, 0);
}

TEST(HardwareSettings, SavingSevenAndPort240WritesThemInDecimalForTheNextStart) {
    Program p("port=0x240,irq=7");
    p.startSoundSystem(3, 0x220); // a first start on this card: "I/O read-write fails!"
    p.boxes().clear();
    p.boxes().queue(IDYES);
    p.run({clickOn(kIrq7), clickOn(kPort240), clickOn(kHardwareOk)});
    EXPECT_EQ(p.boxTexts(), (std::vector<std::string>{"Save settings?"}));
    // WIN.INI holds the port in decimal: 0x240 is 2 * 256 + 4 * 16 = 576.
    EXPECT_EQ(p.winIniText(), "[Parvane]\nIRQ=7\nIOAddr=576\n");
    EXPECT_EQ(app::readCardSettings(), (app::CardSettings{7, 0x240}));
    EXPECT_TRUE(p.cardAnswers());
}

TEST(HardwareSettings, SavingKeepsTheRestOfWinIni) {
    Program p("port=0x210,irq=2");
    p.writeWinIni("; mine\n[Parvane]\nIRQ=3\nIOAddr=544\nOther=x\n[Desktop]\nA=1\n");
    // Called directly, since the fixture's startSoundSystem() would write a WIN.INI of its own and
    // lose the lines this test is about. The ports here are 544 = 0x220 before and 528 = 0x210
    // after.
    app::startSoundSystem();
    p.boxes().queue(IDYES);
    p.run({clickOn(kIrq2), clickOn(kPort210), clickOn(kHardwareOk)});
    EXPECT_EQ(p.winIniText(), "; mine\n[Parvane]\nIRQ=2\nIOAddr=528\nOther=x\n[Desktop]\nA=1\n");
}

TEST(HardwareSettings, AFailingOkKeepsTheDialogOpenAndARetryWithTheRealJumpersSucceeds) {
    Program p("port=0x240,irq=7");
    p.startSoundSystem(5, 0x220); // what the user last saved, wrongly
    p.boxes().clear();
    p.boxes().queue(IDYES);
    // A step can run only while the dialog is open, so reaching this one shows that OK did not
    // close it, besides that the driver does not answer.
    const Step refused = [&](HWND) { EXPECT_FALSE(p.cardAnswers()); };
    // The port is tried before the interrupt line, so the messages come in that order: 5 at 0x220
    // finds nothing, 5 at 0x240 finds the card but gets no interrupt, 7 at 0x240 works.
    p.run({clickOn(kHardwareOk), refused, // nothing at 0x220
           clickOn(kPort240), clickOn(kHardwareOk),
           refused, // the card's port, the line still wrong
           clickOn(kIrq7), clickOn(kHardwareOk)});
    ASSERT_EQ(p.boxTexts(), (std::vector<std::string>{"I/O read-write fails!", "IRQ for DMA fails!",
                                                      "Save settings?"}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(p.boxes().boxes()[i].caption, "CT-VOICE");
        EXPECT_EQ(p.boxes().boxes()[i].style, MB_ICONEXCLAMATION);
        EXPECT_EQ(p.boxes().boxes()[i].owner, p.mainWindow);
    }
    EXPECT_TRUE(p.cardAnswers());
    EXPECT_EQ(app::readCardSettings(), (app::CardSettings{7, 0x240}));
}

TEST(HardwareSettings, EachInitialiseFailureGivesItsMessageAndKeepsTheDialogOpen) {
    struct Case {
        const char* card;
        const char* text;
    };
    const Case cases[] = {
        {"dsp=1.02", "Voice card fails!"},
        {"none", "I/O read-write fails!"},
        {"irq=none", "IRQ for DMA fails!"},
    };
    for (const Case& c : cases) {
        Program p(c.card);
        p.startSoundSystem(3, 0x220);
        p.boxes().clear();
        // Cancel comes as a second step to prove that the failed OK left the dialog open; had it
        // closed, runDialog() would report the step left over.
        p.run({clickOn(kHardwareOk), clickOn(kHardwareCancel)});
        EXPECT_EQ(p.boxTexts(), (std::vector<std::string>{c.text})) << c.card;
        EXPECT_FALSE(p.cardAnswers()) << c.card;
    }
}

TEST(HardwareSettings, OkWithoutAClickReinitialisesTheCardAndAsksNothing) {
    Program p("port=0x220,irq=5");
    p.startWorking(5, 0x220);
    // Switched on after the start-up, so that the start-up's own reset is not in the count and the
    // one found below is OK's.
    p.machine().recorder().setKeeping(true);
    p.run({clickOn(kHardwareOk)});
    EXPECT_EQ(p.resetsAt(0x220), 1u);
    EXPECT_TRUE(p.boxes().boxes().empty());
    EXPECT_TRUE(p.winIniUnchanged());
    EXPECT_TRUE(p.cardAnswers());
}

TEST(HardwareSettings, CancelPutsBackTheSettingsHeldWhenTheDialogOpened) {
    Program p("port=0x220,irq=5");
    p.startWorking(5, 0x220);
    p.machine().recorder().setKeeping(true);
    p.run({clickOn(kIrq7), clickOn(kPort260), clickOn(kHardwareCancel)});
    EXPECT_EQ(p.context().irqLine, 5);
    EXPECT_EQ(p.context().basePort, 0x220);
    EXPECT_EQ(app::appState.cancelled, 1);
    EXPECT_TRUE(p.boxes().boxes().empty());
    EXPECT_TRUE(p.winIniUnchanged());
    EXPECT_EQ(p.resetsAt(0x220), 0u) << "the card was not re-initialised";
    EXPECT_TRUE(p.cardAnswers());
}

TEST(HardwareSettings, CancelAfterAFailedOkLeavesTheDriverUninitialised) {
    Program p("port=0x220,irq=5");
    p.startWorking(5, 0x220);
    p.run({clickOn(kPort250), clickOn(kHardwareOk), clickOn(kHardwareCancel)}); // no card at 0x250
    EXPECT_EQ(p.boxTexts(), (std::vector<std::string>{"I/O read-write fails!"}));
    // Cancel puts back the settings but does not initialise the card again, so the driver stays
    // silent although 0x220 was right.
    EXPECT_EQ(p.context().basePort, 0x220);
    EXPECT_FALSE(p.cardAnswers());
    EXPECT_EQ(app::appState.cancelled, 1);
}

TEST(HardwareSettings, WithoutDosMemoryOkSaysSoAndKeepsTheDialogOpen) {
    Program p;
    // Has to come before the start-up, so that the driver finds no room either then or when OK
    // tries again.
    p.fillDosMemory();
    app::startSoundSystem();
    p.boxes().clear();
    p.machine().recorder().setKeeping(true);
    p.run({clickOn(kHardwareOk), clickOn(kHardwareCancel)});
    ASSERT_EQ(p.boxes().boxes().size(), 1u);
    EXPECT_EQ(p.boxes().boxes()[0].text, "No DOS memory available!");
    EXPECT_EQ(p.boxes().boxes()[0].caption, "Parvane Error");
    EXPECT_EQ(p.boxes().boxes()[0].style, MB_ICONHAND);
    // The recorder has been keeping events since before OK, so zero means that OK gave up before
    // it reached the card's reset port.
    EXPECT_EQ(p.resetsAt(0x220), 0u);
}

TEST(HardwareSettings, AWinIniThatCannotBeWrittenIsReported) {
    Program p;
    p.startWorking(3, 0x220);
    // A plain file cannot serve as a folder, so a path below it cannot be opened for writing. The
    // variable is pointed there after startWorking(), which needs a WIN.INI that works.
    const std::string blocked = (p.folder() / "not-a-folder").string();
    std::ofstream(blocked) << "a file where WIN.INI's folder should be\n";
    ::setenv("PARVANE_WIN_INI", (blocked + "/win.ini").c_str(), 1);
    p.boxes().queue(IDYES);
    p.run({clickOn(kIrq3), clickOn(kHardwareOk)});
    ASSERT_EQ(p.boxes().boxes().size(), 2u);
    const MessageBoxRecord& box = p.boxes().boxes()[1];
    EXPECT_EQ(box.text, "Settings not saved! " + blocked + "/win.ini cannot be written.");
    EXPECT_EQ(box.caption, "Parvane Error");
    EXPECT_EQ(box.style, MB_ICONHAND);
    EXPECT_TRUE(p.cardAnswers()) << "the settings hold for this run";
}

TEST(HardwareSettings, EnterIsOkAndEscapeIsCancel) {
    Program p;
    p.startWorking(3, 0x220);
    p.run({clickOn(kIrq7), [](HWND dialog) { key(dialog, kIrq7, Qt::Key_Escape); }});
    EXPECT_EQ(app::appState.cancelled, 1);
    EXPECT_EQ(p.context().irqLine, 3);
    // No button is clicked in this second dialog, so Enter brings no save question. The run also
    // shows that the cancelled mark, left at 1 by Escape, is cleared again.
    p.run({[](HWND dialog) { key(dialog, kIrq3, Qt::Key_Return); }});
    EXPECT_EQ(app::appState.cancelled, 0);
    EXPECT_TRUE(p.boxes().boxes().empty());
}

} // namespace
} // namespace settingstest
