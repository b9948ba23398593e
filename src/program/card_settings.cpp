/*
 * Turns the card's interrupt line and base port into decimal text for WIN.INI and back. Reading
 * goes through short buffers and atol. Writing to WIN.INI and editing a copy of its text share the
 * same two formatting helpers, so both produce the same digits.
 */
#include "program/card_settings.h"

#include "platform/win/c_runtime.h"
#include "platform/win/profile.h"
#include "platform/win/wsprintf.h"

namespace app {

namespace {

// The whole buffer sizes the platform's read is given, terminator included.
constexpr int kIrqReadSize = 2;
// Three digits and the terminator, so the default "544" is read whole.
constexpr int kPortReadSize = 4;

// The texts the keys are written as; 8 bytes hold "%i" of a byte and "%u" of a word.
struct ValueText {
    char text[8] = {};
};
ValueText irqText(uint8_t irqLine) {
    ValueText v;
    win::wsprintf(v.text, "%i", irqLine);
    return v;
}
ValueText portText(uint16_t basePort) {
    ValueText v;
    win::wsprintf(v.text, "%u", basePort);
    return v;
}

} // namespace

CardSettings readCardSettings() {
    CardSettings settings;
    char irq[kIrqReadSize] = {};
    win::GetProfileString(kProfileSection, kIrqKey, kDefaultIrq, irq, kIrqReadSize);
    // One character at most reaches atol, so the line read is 0 to 9; a text that doesn't start
    // with a digit gives 0.
    settings.irqLine = uint8_t(win::atol(irq));
    char port[kPortReadSize] = {};
    win::GetProfileString(kProfileSection, kPortKey, kDefaultPort, port, kPortReadSize);
    settings.basePort = uint16_t(win::atol(port));
    return settings;
}

bool writeCardSettings(const CardSettings& settings) {
    return win::WriteProfileString(kProfileSection, kIrqKey, irqText(settings.irqLine).text) &&
           win::WriteProfileString(kProfileSection, kPortKey, portText(settings.basePort).text);
}

std::string withCardSettings(std::string_view profileText, const CardSettingsChoice& choice) {
    std::string text(profileText);
    // Each call edits the result of the one before, so both keys can end up in `text`; when
    // profileUpdate gives nothing, `text` stays as it was.
    const auto set = [&](const char* key, const ValueText& value) {
        if (std::optional<std::string> t =
                win::profileUpdate(text, kProfileSection, key, value.text))
            text = *t;
    };
    // Tests whether a line was chosen, not its value: a chosen 0 is still written.
    if (choice.irqLine) set(kIrqKey, irqText(*choice.irqLine));
    if (choice.basePort) set(kPortKey, portText(*choice.basePort));
    return text;
}

} // namespace app
