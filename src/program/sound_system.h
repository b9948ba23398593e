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
// WIN.INI's keys and how they read are card_settings.h's.
//
// `releaseSoundSystem` gives back the blocks that the start-up obtained, probe block first; one it
// did not obtain is left alone. It calls no driver function: whoever closes the program has
// stopped voice input and output before.
//
// The records are the program's globals (program.h); the driver must be bound.
#pragma once

#include "program/card_settings.h"

#include <cstdint>

namespace app {

inline constexpr uint16_t kTransferBufferSize = 4096;
inline constexpr uint16_t kProbeBlockSize = 2;

// The start-up's own message; the card's failures go under kCardCaption (captions.h).
inline constexpr char kNoDosMemory[] = "No DOS memory available!";

// The message for one of Initialise's failures (1 "Voice card fails!", 2 "I/O read-write fails!",
// 3 "IRQ for DMA fails!"); null for success and for a value Initialise never gives.
const char* initialiseFailureText(uint16_t result);

// Shows Initialise's failure, if it is one, in the "CT-VOICE" box owned by `mainWindow`. Returns
// whether a box was shown. The Hardware settings dialog reports its re-initialisation with it too.
bool reportInitialiseFailure(uint16_t result);

void startSoundSystem();
void releaseSoundSystem();

} // namespace app
