// The card's settings in WIN.INI: the section, the two keys, the values a missing key gives, and
// how they are read and written. The start-up reads them, the Hardware settings dialog writes
// them, and parvane-voc writes them into a copy of the file for one start-up, all through here,
// so the three agree on every value.
//
// Section "Parvane": "IRQ" is the interrupt line, written with "%i"; "IOAddr" the base port,
// written with "%u", both decimal (the port labelled "220" is written as 544). Reading takes
// "IRQ" through a 2-byte buffer (its first character only) and "IOAddr" through a 4-byte one (its
// first three characters), both with the run time's atol, then cut to 8 and 16 bits. So "10"
// reads as 1, "0x220" as 0 and "5440" as 544: values are kept the way they are written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

inline constexpr char kProfileSection[] = "Parvane";
inline constexpr char kIrqKey[] = "IRQ";
inline constexpr char kPortKey[] = "IOAddr";
inline constexpr char kDefaultIrq[] = "3";
inline constexpr char kDefaultPort[] = "544";

struct CardSettings {
    uint8_t irqLine = 3;
    uint16_t basePort = 544;
    friend bool operator==(const CardSettings&, const CardSettings&) = default;
};

// The card's settings as WIN.INI gives them.
CardSettings readCardSettings();

// Writes both keys to WIN.INI, the line first; the port only when the line was written. False
// when a write failed.
bool writeCardSettings(const CardSettings& settings);

// The settings of one start-up where they differ from WIN.INI's, key by key.
struct CardSettingsChoice {
    std::optional<uint8_t> irqLine;
    std::optional<uint16_t> basePort;
    bool isEmpty() const { return !irqLine && !basePort; }
};

// WIN.INI's text `profileText` with the keys of `choice` written as writeCardSettings writes
// them; the other lines as they were.
std::string withCardSettings(std::string_view profileText, const CardSettingsChoice& choice);

} // namespace app
