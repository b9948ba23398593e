/*
 * Turns text from the environment or an ini file into a CardConfig, or into defaults plus one
 * error line. loadCardConfig() gathers the raw text and resolveCardConfig() picks the source. A
 * file first goes through cardSectionOf(), which rewrites its section as the comma list that
 * parseCardSetting() takes. That function splits the list and hands the items one by one to
 * applyItem(), which lowercases them before the small value parsers run.
 */
#include "card_config.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace card {

namespace {

// The result is a view into the caller's text, so it must not outlive it. The casts matter because
// isspace() is undefined for negative char values.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Eight digits at most keep the value within 32 bits even in base 16 (ffffffff). Only lowercase
// hex digits are known here, so callers pass text that lower() has been through.
std::optional<unsigned> parseNumber(std::string_view s, int base) {
    if (s.empty() || s.size() > 8) return std::nullopt;
    unsigned value = 0;
    for (char c : s) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0 || digit >= base) return std::nullopt;
        value = value * unsigned(base) + unsigned(digit);
    }
    return value;
}

// "0x220", "220h" and "220" give the same port, always read as hex. Only one of the two markers is
// stripped, so "0x220h" fails on its 'h'. 0x225 is in range but refused, as it leaves 5 modulo
// 0x10.
std::optional<uint16_t> parsePort(std::string_view v) {
    if (v.starts_with("0x"))
        v.remove_prefix(2);
    else if (v.ends_with('h'))
        v.remove_suffix(1);
    const auto n = parseNumber(v, 16);
    if (!n || *n < 0x210 || *n > 0x260 || *n % 0x10 != 0) return std::nullopt;
    return uint16_t(*n);
}

std::optional<DspVersion> parseVersion(std::string_view v) {
    // For "2.01" the dot is at 1 and 4 - 1 - 1 = 2 digits follow, giving major 2 and minor 1.
    // "2.1" is refused, and two digits keep the minor number within a byte.
    const size_t dot = v.find('.');
    if (dot == std::string_view::npos || v.size() - dot - 1 != 2) return std::nullopt;
    const auto major = parseNumber(v.substr(0, dot), 10);
    const auto minor = parseNumber(v.substr(dot + 1), 10);
    if (!major || !minor || *major < 1 || *major > 9) return std::nullopt;
    return DspVersion{uint8_t(*major), uint8_t(*minor)};
}

// "bytes:N", "irqs:N" or "no".
std::optional<HangFault> parseHang(std::string_view v) {
    if (v == "no") return HangFault{};
    const size_t colon = v.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view what = v.substr(0, colon);
    const auto n = parseNumber(v.substr(colon + 1), 10);
    // Zero is refused because an armed fault needs a count of at least 1.
    if (!n || *n == 0 || *n > 99999999) return std::nullopt;
    if (what == "bytes") return HangFault{HangAfter::Bytes, *n};
    if (what == "irqs") return HangFault{HangAfter::Interrupts, *n};
    return std::nullopt;
}

constexpr char kKeys[] = "port, irq, dma, dsp, ident, adpcm, hang, pulse, present or none";

// Applies one item; returns an error line or empty.
std::string applyItem(CardConfig& c, std::string_view item) {
    const std::string text = lower(trim(item));
    const size_t eq = text.find('=');
    // Without '=' eq is npos and substr() takes the whole text, so a bare word such as "none" ends
    // up as the key.
    const std::string key(trim(std::string_view(text).substr(0, eq)));
    const std::string value = eq == std::string::npos
                                  ? std::string()
                                  : std::string(trim(std::string_view(text).substr(eq + 1)));
    // The item is shown as typed, but with control characters as '?', so the message stays one
    // line.
    std::string shown(trim(item));
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    const std::string quoted = "\"" + shown + "\"";

    // "none" does not end the list: items after it still apply, so "none,present=yes" leaves the
    // card present.
    if (eq == std::string::npos) {
        if (key == "none") {
            c.present = false;
            return {};
        }
        return quoted + " is not a card setting (" + kKeys + ")";
    }
    if (key == "port") {
        const auto port = parsePort(value);
        if (!port) return quoted + ": the base port is 0x210 to 0x260 in steps of 0x10";
        c.basePort = *port;
    } else if (key == "irq") {
        if (value == "none") {
            c.irqLine.reset();
            return {};
        }
        const auto n = parseNumber(value, 10);
        if (!n || (*n != 2 && *n != 3 && *n != 5 && *n != 7))
            return quoted + ": the interrupt jumper takes 2, 3, 5, 7 or none";
        c.irqLine = uint8_t(*n);
    } else if (key == "dma") {
        const auto n = parseNumber(value, 10);
        if (!n || (*n != 0 && *n != 1 && *n != 3))
            return quoted + ": the DMA jumper takes 0, 1 or 3";
        c.dmaChannel = uint8_t(*n);
    } else if (key == "dsp") {
        const auto v = parseVersion(value);
        if (!v)
            return quoted + ": the DSP version is major.minor with two minor digits, as in 2.01";
        c.version = *v;
    } else if (key == "ident") {
        if (value != "good" && value != "bad")
            return quoted + ": the identification is good or bad";
        c.wrongIdentification = value == "bad";
    } else if (key == "adpcm") {
        if (value != "clean" && value != "quirk")
            return quoted + ": ADPCM decoding is clean or quirk";
        c.adpcmFirstByteQuirk = value == "quirk";
    } else if (key == "hang") {
        const auto hang = parseHang(value);
        if (!hang)
            return quoted + ": the hang fault takes bytes:N or irqs:N (N from 1 to 99999999) or no";
        c.hang = *hang;
    } else if (key == "pulse") {
        if (value != "once" && value != "twice") return quoted + ": pulse is once or twice";
        c.doublePulse = value == "twice";
    } else if (key == "present") {
        if (value != "yes" && value != "no") return quoted + ": present is yes or no";
        c.present = value == "yes";
    } else {
        return quoted + " is not a card setting (" + kKeys + ")";
    }
    return {};
}

} // namespace

CardConfigResult parseCardSetting(std::string_view text) {
    CardConfigResult result;
    // Items apply from left to right, so the last of two items with the same key wins. Empty items
    // are skipped: "port=0x240,,irq=5" and a trailing comma are both accepted.
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (trim(item).empty()) continue;
        std::string error = applyItem(result.config, item);
        // A fresh CardConfig goes back with the error, so settings from items before the bad one
        // do not stick.
        if (!error.empty()) return {CardConfig{}, std::move(error)};
    }
    return result;
}

std::string cardSectionOf(std::string_view iniText) {
    std::string setting;
    bool inCard = false;
    std::istringstream lines{std::string(iniText)};
    std::string line;
    // The lines "port=0x240" and "irq=5" under [Card] become "port=0x240,irq=5". Trimming also
    // removes the '\r' of a file with CRLF line ends.
    while (std::getline(lines, line)) {
        const std::string_view l = trim(line);
        if (l.empty() || l.front() == ';' || l.front() == '#') continue;
        // Any other section header switches collecting off, and a second [Card] section switches
        // it on again, adding to the same setting.
        if (l.front() == '[') {
            inCard = lower(l) == "[card]";
            continue;
        }
        if (!inCard) continue;
        if (!setting.empty()) setting += ',';
        setting += l;
    }
    return setting;
}

CardConfigResult resolveCardConfig(std::optional<std::string_view> environmentValue,
                                   std::optional<std::string_view> iniText) {
    CardConfigResult result;
    std::string source;
    // A variable that is set but empty still counts as the source: it gives the defaults and the
    // file's text is ignored.
    if (environmentValue) {
        result = parseCardSetting(*environmentValue);
        source = "PARVANE_CARD";
    } else if (iniText) {
        result = parseCardSetting(cardSectionOf(*iniText));
        source = "machine.ini [Card]";
    }
    if (!result.error.empty())
        result.error = source + ": " + result.error + "; the card keeps its default jumpers";
    return result;
}

std::string machineIniPath() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead.
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/parvane/machine.ini";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return std::string(home) + "/.config/parvane/machine.ini";
    return {};
}

CardConfigResult loadCardConfig() {
    const char* env = std::getenv("PARVANE_CARD");
    std::optional<std::string> ini;
    // The file is opened only when the variable is unset. One that cannot be opened leaves ini
    // empty, which gives the defaults without an error.
    if (env == nullptr) {
        const std::string path = machineIniPath();
        if (!path.empty()) {
            std::ifstream in(path);
            if (in) {
                std::ostringstream text;
                text << in.rdbuf();
                ini = text.str();
            }
        }
    }
    // The views point into env and ini, which both last until the call returns; the result holds
    // its own strings.
    return resolveCardConfig(env ? std::optional<std::string_view>(env) : std::nullopt,
                             ini ? std::optional<std::string_view>(*ini) : std::nullopt);
}

} // namespace card
