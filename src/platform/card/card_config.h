// The card's jumpers and fault models, and where they come from.
//
// A setting is a comma-separated list of items, the same in the environment variable
// PARVANE_CARD and, one item a line, in the [Card] section of machine.ini in the user's
// configuration folder ($XDG_CONFIG_HOME/parvane, else ~/.config/parvane):
//   port=0x220     base port, 0x210 to 0x260 in steps of 0x10 (hex, "0x" or "h" optional)
//   irq=3          interrupt line 2, 3, 5 or 7; "none" leaves the line unconnected
//   dma=1          DMA channel 0, 1 or 3 (a driver that uses channel 1 then waits in vain)
//   dsp=2.01       version the DSP reports, major.minor with two minor digits
//   ident=bad      the identification command answers a wrong byte ("good" is the default)
//   adpcm=quirk    the first byte of a no-reference ADPCM block is mis-decoded as on the 2.02
//                  firmware ("clean", the default, decodes it like every other byte)
//   hang=bytes:N   the DSP stops answering once its transfers have moved N bytes by DMA, or
//   hang=irqs:N    once it has raised its N-th interrupt ("no", the default, never): counted
//                  from power-on over every transfer, the one-byte interrupt test of a start-up
//                  included. It strikes once; a reset of the DSP brings it back for good
//   pulse=twice    every interrupt comes twice: a short while after the driver acknowledges
//                  it, the line rises again ("once", the default)
//   none           no card in the machine at all (also "present=no")
// The environment variable, when set, replaces the file. A malformed setting gives one line that
// names the item and what it takes, and the whole setting falls back to the defaults, which
// match the program's own: a first start works.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace card {

struct DspVersion {
    uint8_t major = 2;
    uint8_t minor = 1;
    friend bool operator==(const DspVersion&, const DspVersion&) = default;
};

// When the DSP stops answering: never, or after so many DMA bytes or interrupts.
enum class HangAfter : uint8_t { Never, Bytes, Interrupts };

struct HangFault {
    HangAfter after = HangAfter::Never;
    uint32_t count = 0; // bytes or interrupts, at least 1 when armed
    friend bool operator==(const HangFault&, const HangFault&) = default;
};

struct CardConfig {
    bool present = true;
    uint16_t basePort = 0x220;
    std::optional<uint8_t> irqLine = 3; // empty: the card's line is not connected
    uint8_t dmaChannel = 1;
    DspVersion version{};
    bool wrongIdentification = false;
    bool adpcmFirstByteQuirk = false;
    HangFault hang{};
    bool doublePulse = false; // every interrupt raised twice
    friend bool operator==(const CardConfig&, const CardConfig&) = default;
};

struct CardConfigResult {
    CardConfig config{};
    std::string error; // empty when the setting was understood
};

// Parses a setting ("port=0x240,irq=5"); empty text gives the defaults.
CardConfigResult parseCardSetting(std::string_view text);

// The items of the [Card] section of a machine.ini text, joined into one setting; empty when the
// section is missing. Blank lines and lines starting with ';' or '#' are skipped.
std::string cardSectionOf(std::string_view iniText);

// The configuration from the environment value (when the variable is set) or else the ini
// text (when the file exists). The error, if any, names where the setting came from.
CardConfigResult resolveCardConfig(std::optional<std::string_view> environmentValue,
                                   std::optional<std::string_view> iniText);

// The path of machine.ini in the user's configuration folder, or empty when neither
// XDG_CONFIG_HOME nor HOME is set.
std::string machineIniPath();

// resolveCardConfig() on PARVANE_CARD and machine.ini of this process.
CardConfigResult loadCardConfig();

} // namespace card
