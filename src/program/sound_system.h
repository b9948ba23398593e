// The sound system's start-up and shut-down: the driver's two DOS-memory blocks, the card's
// settings from WIN.INI, and Initialise with its messages.
//
// `startSoundSystem` runs once, as the last step of the main window's creation (the tool runs it
// the same way before its commands): it stores the transferBuffer (4096 bytes) and the 2-byte
// probe block in the driver's record, each locked as soon as it is obtained; reads the card's
// interrupt line and base port from WIN.INI; writes the probe start value into the probe block and
// asks the driver to initialise the card. Every failure is reported in a message box owned by
// `mainWindow` (still 0 while the window is being created) and ends the start-up there; nothing
// is retried and nothing released, so the program goes on with an uninitialised driver, which
// refuses every function that needs the card.
//
// WIN.INI, section "Parvane": "IRQ" is read through a 2-byte buffer (its first character only)
// and "IOAddr" through a 4-byte one (its first three characters), both as decimal numbers with
// the run time's atol, then cut to 8 and 16 bits. So "10" reads as 1, "0x220" as 0 and "5440" as
// 544: values are kept the way the settings dialog writes them.
//
// `releaseSoundSystem` gives back the blocks that the start-up obtained, probe block first; one it
// did not obtain is left alone. It calls no driver function: whoever closes the program has
// stopped voice input and output before.
//
// The records are the program's globals (program.h); the driver must be bound.
#pragma once

#include <cstdint>

namespace app {

// The WIN.INI section and keys of the card's settings, and the values a missing key gives.
inline constexpr char kProfileSection[] = "Parvane";
inline constexpr char kIrqKey[] = "IRQ";
inline constexpr char kPortKey[] = "IOAddr";
inline constexpr char kDefaultIrq[] = "3";
inline constexpr char kDefaultPort[] = "544";

inline constexpr uint16_t kTransferBufferSize = 4096;
inline constexpr uint16_t kProbeBlockSize = 2;

// Texts and captions of the start-up's messages.
inline constexpr char kNoDosMemory[] = "No DOS memory available!";
inline constexpr char kCardCaption[] = "CT-VOICE";

struct CardSettings {
    uint8_t irqLine = 3;
    uint16_t basePort = 544;
    friend bool operator==(const CardSettings&, const CardSettings&) = default;
};

// The card's settings as WIN.INI gives them.
CardSettings readCardSettings();

// The message for one of Initialise's failures (1 "Voice card fails!", 2 "I/O read-write fails!",
// 3 "IRQ for DMA fails!"); null for success and for a value Initialise never gives.
const char* initialiseFailureText(uint16_t result);

// Shows Initialise's failure, if it is one, in the "CT-VOICE" box owned by `mainWindow`. Returns
// whether a box was shown. The Hardware settings dialog reports its re-initialisation with it too.
bool reportInitialiseFailure(uint16_t result);

void startSoundSystem();
void releaseSoundSystem();

} // namespace app
