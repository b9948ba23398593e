// WIN.INI's card settings: how the start-up reads them, and that what the Hardware settings
// dialog and the tool write reads back as written.
#include "program/card_settings.h"
#include "program_rig.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using apptest::ProgramRig;

// Reads in binary mode, so the comparison sees the exact bytes, line endings included. A file that
// cannot be opened gives an empty string.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A missing file, section or key gives the default (3 or 544), but a key that is present with an
// empty or non-numeric value gives 0. Only the leading characters count, one for the line and
// three for the port: "10" gives 1, "5440" gives 544, and "0x220" is cut to "0x2", which reads as
// 0.
TEST(CardSettings, WinIniValuesReadAsTheirFirstCharacters) {
    struct Case {
        const char* name;
        const char* winIni; // null: no file at all
        app::CardSettings expected;
    };
    const Case cases[] = {
        {"no file", nullptr, {3, 544}},
        {"no section", "[Other]\nIRQ=5\nIOAddr=608\n", {3, 544}},
        {"both keys", "[Parvane]\nIRQ=5\nIOAddr=576\n", {5, 576}},
        {"two-digit line reads its first digit", "[Parvane]\nIRQ=10\n", {1, 544}},
        {"hexadecimal port reads as 0x2", "[Parvane]\nIOAddr=0x220\n", {3, 0}},
        {"four-digit port reads its first three", "[Parvane]\nIOAddr=5440\n", {3, 544}},
        {"not a number", "[parvane]\nirq=x\nioaddr=port\n", {0, 0}},
        {"empty values", "[Parvane]\nIRQ=\nIOAddr=\n", {0, 0}},
    };
    for (const Case& c : cases) {
        ProgramRig rig;
        if (c.winIni) rig.writeWinIni(c.winIni);
        EXPECT_EQ(app::readCardSettings(), c.expected) << c.name;
    }
}

TEST(CardSettings, WrittenInDecimalAndReadBackAsWritten) {
    struct Case {
        const char* name;
        // "" means no file here, not null as above, because the same pointer is also passed to
        // withCardSettings.
        const char* winIni;
        app::CardSettings written;
        const char* expected; // the file after the write
    };
    const Case cases[] = {
        {"no file", "", {7, 0x240}, "[Parvane]\nIRQ=7\nIOAddr=576\n"},
        {"other lines kept",
         "; mine\n[Parvane]\nIOAddr=528\nOther=1\n",
         {2, 0x260},
         "; mine\n[Parvane]\nIOAddr=608\nOther=1\nIRQ=2\n"},
        {"the defaults",
         "[Parvane]\nIRQ=5\nIOAddr=576\n",
         {3, 0x220},
         "[Parvane]\nIRQ=3\nIOAddr=544\n"},
    };
    for (const Case& c : cases) {
        ProgramRig rig;
        if (*c.winIni) rig.writeWinIni(c.winIni);
        ASSERT_TRUE(app::writeCardSettings(c.written)) << c.name;
        // Pins where each key lands: an existing one is replaced in place and a missing one goes
        // at the end of its section, so in the second case 0x260 overwrites 528 as 608 and IRQ=2
        // follows Other=1.
        EXPECT_EQ(fileText(rig.winIniPath()), c.expected) << c.name;
        EXPECT_EQ(app::readCardSettings(), c.written) << c.name;
        // A copy for one start-up gets the same text.
        EXPECT_EQ(app::withCardSettings(c.winIni, {c.written.irqLine, c.written.basePort}),
                  c.expected)
            << c.name;
    }
}

TEST(CardSettings, ACopyChangesOnlyTheKeysGiven) {
    const char* ini = "[Parvane]\nIRQ=5\nIOAddr=576\n";
    // An absent optional leaves its key's line untouched, so with both absent the text must come
    // back identical.
    EXPECT_EQ(app::withCardSettings(ini, {}), ini);
    EXPECT_EQ(app::withCardSettings(ini, {7, std::nullopt}), "[Parvane]\nIRQ=7\nIOAddr=576\n");
    EXPECT_EQ(app::withCardSettings(ini, {std::nullopt, 0x210}), "[Parvane]\nIRQ=5\nIOAddr=528\n");
}

} // namespace
