// The card's settings: the parser as a table, the machine.ini section, and which source wins.
#include "platform/card/card_config.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using card::CardConfig;

// Builds an expected config from the defaults plus the named changes, so a table row spells out
// just the fields its text should alter. The parameter is a plain function pointer, so the lambdas
// passed here cannot capture anything.
CardConfig with(void (*change)(CardConfig&)) {
    CardConfig c;
    change(c);
    return c;
}

struct ParseCase {
    const char* name;
    const char* text;
    // The whole config, not a difference: rows that expect an error give {} here, because a
    // rejected text must yield the defaults.
    CardConfig expected;
    // Must not be null, since the test reads its first character to choose between the two checks.
    const char* errorPart; // empty: no error
};

class CardSetting : public testing::TestWithParam<ParseCase> {};

// The config is compared on failing rows too. With "irq=5,dma=9" the first item is good, yet the
// result must equal the defaults, not a config with irq 5 kept.
TEST_P(CardSetting, ParsesOrNamesTheFaultAndKeepsTheDefaults) {
    const ParseCase& c = GetParam();
    const auto result = card::parseCardSetting(c.text);
    EXPECT_EQ(result.config, c.expected);
    // An empty part needs its own branch: find("") succeeds on every string, so the search below
    // would accept whatever error came back.
    if (c.errorPart[0] == '\0') {
        EXPECT_EQ(result.error, "");
    } else {
        EXPECT_NE(result.error.find(c.errorPart), std::string::npos) << result.error;
        // A newline in the setting must not reach the message; the row with "irq=5\nrm" expects it
        // shown as '?'.
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CardSetting,
    testing::Values(
        ParseCase{"Empty", "", {}, ""},
        ParseCase{"Example", "port=0x240,irq=5,dsp=1.02", with([](CardConfig& c) {
                      c.basePort = 0x240;
                      c.irqLine = 5;
                      // Major and minor are separate numbers: "1.02" gives {1, 2}. The minor part
                      // needs both digits, so "2.1" is an error row.
                      c.version = {1, 2};
                  }),
                  ""},
        ParseCase{"PortWithoutPrefix", "port=260", with([](CardConfig& c) { c.basePort = 0x260; }),
                  ""},
        ParseCase{"PortWithSuffixAndCase", " Port = 210H ",
                  with([](CardConfig& c) { c.basePort = 0x210; }), ""},
        ParseCase{"NoCard", "none", with([](CardConfig& c) { c.present = false; }), ""},
        ParseCase{"PresentNo", "present=no", with([](CardConfig& c) { c.present = false; }), ""},
        ParseCase{"WrongIdentification", "ident=bad",
                  with([](CardConfig& c) { c.wrongIdentification = true; }), ""},
        ParseCase{"NoInterrupt", "irq=none", with([](CardConfig& c) { c.irqLine.reset(); }), ""},
        ParseCase{"OtherDma", "dma=3", with([](CardConfig& c) { c.dmaChannel = 3; }), ""},
        ParseCase{"Quirk", "adpcm=quirk", with([](CardConfig& c) { c.adpcmFirstByteQuirk = true; }),
                  ""},
        ParseCase{"HangAfterBytes", "hang=bytes:5000", with([](CardConfig& c) {
                      c.hang = {card::HangAfter::Bytes, 5000};
                  }),
                  ""},
        ParseCase{"HangAfterInterrupts", "hang=IRQS:3", with([](CardConfig& c) {
                      // Written "IRQS" in the text, so the unit matches in either case, as the key
                      // does in " Port = 210H ".
                      c.hang = {card::HangAfter::Interrupts, 3};
                  }),
                  ""},
        ParseCase{"NoHang", "hang=bytes:9,hang=no", {}, ""},
        ParseCase{"DoublePulse", "pulse=twice", with([](CardConfig& c) { c.doublePulse = true; }),
                  ""},
        ParseCase{"SinglePulse", "pulse=once", {}, ""},
        ParseCase{"HangAfterNothing", "hang=bytes:0", {}, "bytes:N or irqs:N"},
        ParseCase{"HangWithoutUnit", "hang=5000", {}, "bytes:N or irqs:N"},
        ParseCase{"HangTooLate", "hang=irqs:123456789", {}, "hang=irqs:123456789"},
        ParseCase{"HangOfSomethingElse", "hang=seconds:3", {}, "bytes:N or irqs:N"},
        ParseCase{"PulseThrice", "pulse=thrice", {}, "once or twice"},
        ParseCase{"EmptyItems", ",irq=7,,", with([](CardConfig& c) { c.irqLine = 7; }), ""},
        ParseCase{"LaterItemWins", "irq=5,irq=2", with([](CardConfig& c) { c.irqLine = 2; }), ""},
        ParseCase{"PortOffGrid", "port=0x225", {}, "\"port=0x225\""},
        ParseCase{"PortOutOfRange", "port=0x300", {}, "0x210 to 0x260"},
        ParseCase{"PortNotHex", "port=22g", {}, "port=22g"},
        ParseCase{"IrqNotAJumper", "irq=4", {}, "2, 3, 5, 7 or none"},
        ParseCase{"IrqHuge", "irq=99999999999", {}, "irq=99999999999"},
        ParseCase{"DmaNotAJumper", "dma=2", {}, "0, 1 or 3"},
        ParseCase{"VersionOneMinorDigit", "dsp=2.1", {}, "two minor digits"},
        ParseCase{"VersionNoDot", "dsp=201", {}, "dsp=201"},
        ParseCase{"VersionMajorZero", "dsp=0.99", {}, "dsp=0.99"},
        ParseCase{"IdentOther", "ident=maybe", {}, "good or bad"},
        ParseCase{"UnknownKey", "volume=11", {}, "\"volume=11\" is not a card setting"},
        ParseCase{"UnknownWord", "fast", {}, "\"fast\" is not a card setting"},
        ParseCase{"GoodThenBadFallsBackWhole", "irq=5,dma=9", {}, "dma=9"},
        ParseCase{"ControlCharactersStayOnOneLine", "irq=5\nrm", {}, "\"irq=5?rm\""}),
    [](const testing::TestParamInfo<ParseCase>& instance) {
        // GoogleTest appends this to the test's name, so row names must be unique and hold only
        // letters, digits or underscores.
        return std::string(instance.param.name);
    });

TEST(CardIni, CollectsOnlyTheCardSection) {
    const char* ini = "; machine\n[Memory]\nirq=7\n\n[card]\nport = 0x240\n# comment\n  irq=5  "
                      "\n[Other]\ndma=3\n";
    // Lines are trimmed at their ends and joined with commas, the form parseCardSetting takes.
    // Spaces around '=' survive, which the parser accepts. The irq=7 and dma=3 of the neighbouring
    // sections must not appear, and "[card]" matches in lower case.
    EXPECT_EQ(card::cardSectionOf(ini), "port = 0x240,irq=5");
    EXPECT_EQ(card::cardSectionOf("[Memory]\nsize=1\n"), "");
}

TEST(CardIni, EnvironmentReplacesTheFileAndErrorsNameTheirSource) {
    const std::string ini = "[Card]\nirq=5\n";
    EXPECT_EQ(card::resolveCardConfig("irq=7", ini).config.irqLine, 7);
    EXPECT_EQ(card::resolveCardConfig("", ini).config, CardConfig{}); // set but empty: defaults
    // nullopt means the variable is not set, and only then does the file's section count.
    EXPECT_EQ(card::resolveCardConfig(std::nullopt, ini).config.irqLine, 5);
    EXPECT_EQ(card::resolveCardConfig(std::nullopt, std::nullopt).config, CardConfig{});

    const auto fromEnv = card::resolveCardConfig("irq=4", ini);
    // A bad environment value does not fall back to the file: irq 5 from the ini is not used, and
    // the defaults stand.
    EXPECT_EQ(fromEnv.config, CardConfig{});
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(fromEnv.error.rfind("PARVANE_CARD: ", 0), 0u) << fromEnv.error;
    const auto fromFile = card::resolveCardConfig(std::nullopt, "[Card]\nport=1\n");
    EXPECT_EQ(fromFile.error.rfind("machine.ini [Card]: ", 0), 0u) << fromFile.error;
}

TEST(CardIni, PathFollowsTheUsersConfigurationFolder) {
    const char* savedXdg = std::getenv("XDG_CONFIG_HOME");
    // Copied before setenv runs, because changing the environment may invalidate the pointer
    // getenv returned. From then on the pointer serves only to tell whether the variable was set.
    const std::string xdg = savedXdg ? savedXdg : "";
    const char* savedHome = std::getenv("HOME");
    const std::string home = savedHome ? savedHome : "";
    setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(card::machineIniPath(), "/tmp/xdg/parvane/machine.ini");
    setenv("XDG_CONFIG_HOME", "relative", 1); // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(card::machineIniPath(), "/home/someone/.config/parvane/machine.ini");
    // The environment belongs to the whole process, so later tests would see the changed values.
    // The checks above are EXPECT, not ASSERT, so a failure still reaches this restoring code. A
    // variable that was unset is removed again rather than left empty.
    if (savedXdg)
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (savedHome)
        setenv("HOME", home.c_str(), 1);
    else
        unsetenv("HOME");
}

} // namespace
