// The Hardware settings dialog ("SETTINGSBOX", captioned "SoundBlaster Settings") and the
// Settings > Hardware command that runs it.
//
// The user picks the card's interrupt line (2, 3, 5 or 7) and base port (0x210 to 0x260 in steps
// of 0x10); each click stores the choice in DriverContext at once and counts as a change, even on
// the button already checked. OK stops the card (Terminate) and initialises it with the choice;
// when that fails the dialog stays open with the driver's message, so other values can be tried.
// After a successful OK with a change, "Save settings?" decides whether WIN.INI's section
// "Parvane" gets the line under "IRQ" and the port under "IOAddr", both in decimal (the port
// labelled "220" is written as 544), which is how the start-up reads them back.
//
// Cancel puts back the line and port held when the dialog opened, so that no later transfer
// addresses a port or line the card was not initialised with; a card that an earlier failed OK
// left uninitialised stays so. Without the DOS memory the driver needs (start-up could not get
// it), OK says "No DOS memory available!" and keeps the dialog open instead of initialising.
// A WIN.INI that cannot be written is reported, not dropped silently.
#pragma once

#include "platform/win/win_types.h"

#include <array>
#include <cstdint>

namespace settings {

// Control ids of "SETTINGSBOX".
enum HardwareControl : int {
    kHardwareOk = 1,
    kHardwareCancel = 2,
    kDriverVersionText = 5,
    kFirstIrqButton = 10, // "2", "3", "5", "7"
    kLastIrqButton = 13,
    kFirstPortButton = 20, // "210" ... "260"
    kLastPortButton = 25,
};

// The interrupt line of each interrupt button, by its id less kFirstIrqButton.
inline constexpr std::array<uint8_t, 4> kIrqChoices = {2, 3, 5, 7};

inline constexpr uint16_t kFirstPort = 0x210;
inline constexpr uint16_t kPortStep = 0x10;

constexpr uint16_t portOfButton(int id) {
    return uint16_t(kFirstPort + (id - kFirstPortButton) * kPortStep);
}

// The button that stands for a line or a port; 0 when none does.
int irqButtonFor(uint8_t irqLine);
int portButtonFor(uint16_t basePort);

// Writes irqLine ("%i") and basePort ("%u") of DriverContext to WIN.INI, under the keys the
// start-up reads. On failure the user is told in a message box, and false is returned.
bool saveCardSettings();

// Command 31: Stop, the dialog, then the save question. `window` is the main window.
void onHardwareSettings(win::HWND window, win::LPARAM lParam);

// The dialog procedure.
win::BOOL HARDSETTINGSDLGPROC(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam);

} // namespace settings
