/*
 * Obtains and locks two DOS-memory blocks, loads the card's settings into the driver's record and
 * has the driver initialise the card; shut-down gives the blocks back. The lock values in
 * `soundSystem` join the two halves: a nonzero one marks a block that shut-down must release.
 */
#include "program/sound_system.h"

#include "platform/win/dos_segments.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "program/captions.h"
#include "program/program.h"

namespace app {

namespace {

void reportNoDosMemory() {
    win::MessageBox(appState.mainWindow, kNoDosMemory, app::kErrorCaption, win::MB_ICONHAND);
}

} // namespace

const char* initialiseFailureText(uint16_t result) {
    switch (result) {
    case driver::kInitDspTooOld:
        return "Voice card fails!";
    case driver::kInitNoDsp:
        return "I/O read-write fails!";
    case driver::kInitNoInterrupt:
        return "IRQ for DMA fails!";
    default:
        return nullptr;
    }
}

bool reportInitialiseFailure(uint16_t result) {
    const char* text = initialiseFailureText(result);
    // Success and an unlisted code alike have no text, so neither shows a box.
    if (!text) return false;
    win::MessageBox(appState.mainWindow, text, kCardCaption, win::MB_ICONEXCLAMATION);
    return true;
}

void startSoundSystem() {
    driver::DriverContext& context = driverContext();
    context.transferSize = kTransferBufferSize;

    const win::DWORD transfer = win::GlobalDosAlloc(kTransferBufferSize);
    // GlobalDosAlloc packs the selector into the low word and the real-mode segment into the high
    // one. Both are stored before the check, so a failure leaves them 0, which the Hardware
    // settings dialog tests before it calls Initialise.
    context.transferSelector = win::LOWORD(transfer);
    context.transferSegment = win::HIWORD(transfer);
    if (transfer == 0) return reportNoDosMemory();
    soundSystem.transferLock = win::LockSegment(context.transferSelector);

    const win::DWORD probe = win::GlobalDosAlloc(kProbeBlockSize);
    context.probeSelector = win::LOWORD(probe);
    context.probeSegment = win::HIWORD(probe);
    // The transfer block stays locked here; its nonzero lock lets releaseSoundSystem free it
    // later.
    if (probe == 0) return reportNoDosMemory();
    soundSystem.probeLock = win::LockSegment(context.probeSelector);

    const CardSettings settings = readCardSettings();
    context.irqLine = settings.irqLine;
    context.basePort = settings.basePort;

    // FarPtr takes the offset first, then the selector: this word fills the 2-byte block exactly.
    win::machine().memory().write16(pc::FarPtr{0, context.probeSelector}, driver::kProbeStartValue);
    soundSystem.initialiseTried = true;
    soundSystem.initialiseResult = callDriver(driver::DriverFunction::Initialise);
    reportInitialiseFailure(soundSystem.initialiseResult);
}

void releaseSoundSystem() {
    driver::DriverContext& context = driverContext();
    if (soundSystem.probeLock != 0) {
        win::UnlockSegment(soundSystem.probeLock);
        win::GlobalDosFree(context.probeSelector);
        // Cleared so that a second call doesn't free the block again; the selector in the driver's
        // record keeps its old value.
        soundSystem.probeLock = 0;
    }
    if (soundSystem.transferLock != 0) {
        win::UnlockSegment(soundSystem.transferLock);
        win::GlobalDosFree(context.transferSelector);
        soundSystem.transferLock = 0;
    }
}

} // namespace app
