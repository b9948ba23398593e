// The program's own globals: the one AppState, the request block it hands to the driver, and the
// driver of the emulated machine this process runs on. Window and dialog procedures have the
// platform's fixed signatures, so they reach these records here, as the program's design keeps
// them: one record of application state and one of driver state, read and written by plain
// routines.
//
// Contract: `bindVoiceDriver` is called once by the platform's start-up (or by a test) before
// `WinMain`; `voiceDriver()` before that is a bug in our code (asserted). `resetProgram` gives a
// test the state the run-time start-up gives the program: a fresh AppState and request block.
//
// Also here: the command identifiers of the main window, which several routine groups use, and the
// shape of a command handler in the main window's dispatch table.
#pragma once

#include "driver/driver_context.h"
#include "driver/voice_driver.h"
#include "platform/win/win_types.h"
#include "program/app_state.h"

#include <cstdint>
#include <functional>

namespace app {

extern AppState appState;
extern driver::DriverRequest driverRequest;

// What the sound-system start-up obtained, kept beside the driver's own record of it: the values
// LockSegment gave for the two DOS-memory blocks (0 for a block that was not obtained, which
// shut-down then neither unlocks nor frees) and Initialise's answer (none when the card was not
// tried for want of DOS memory).
struct SoundSystemState {
    win::HANDLE transferLock = 0;
    win::HANDLE probeLock = 0;
    bool initialiseTried = false;
    uint16_t initialiseResult = 0;
};
extern SoundSystemState soundSystem;

void bindVoiceDriver(driver::VoiceDriver* voiceDriver);
driver::VoiceDriver& voiceDriver();
inline driver::DriverContext& driverContext() {
    return voiceDriver().context();
}

// Fills the request block's function word and hands it to the driver, after the platform's hook
// has seen it (the host's sound catches up with the present before a recording stops).
uint16_t callDriver(driver::DriverFunction function);
void setDriverCallHook(std::function<void(driver::DriverFunction function)> hook);

void resetProgram();

// The offset of `p` from the held image's first byte, following huge-pointer arithmetic (the
// number the driver's functions 6 and 7 take as blockOffset, in its low 16 bits).
uint32_t offsetInImage(pc::FarPtr p);

// Command identifiers: wParam of WM_COMMAND to the main window, and the child controls' ids.
enum CommandId : uint16_t {
    kCmdPlay = 1,
    kCmdStop = 2,
    kCmdRecord = 3,
    kCmdPause = 4,
    kCmdRateScrollBar = 5,
    kCmdRateText = 6,
    kCmdStart = 7,
    kCmdOpen = 12,
    kCmdSave = 13,
    kCmdSaveAs = 14,
    kCmdExit = 15,
    kCmdUndo = 21,
    kCmdCut = 22,
    kCmdCopy = 23,
    kCmdPaste = 24,
    kCmdHardware = 31,
    kCmdDataFile = 32,
    kCmdAbout = 41,
};

// Positions of the menu bar's entries, by which they are enabled and greyed.
enum MenuPosition : uint16_t { kMenuFile = 0, kMenuEdit = 1, kMenuSettings = 2, kMenuAbout = 3 };

// A handler in the main window's command table: the main window and the command's lParam.
using CommandHandler = void (*)(win::HWND window, win::LPARAM lParam);

} // namespace app
