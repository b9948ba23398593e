// The transport: Play, Stop, Record, Pause and Start, the 100 ms timer that shows the elapsed
// time and notices the end of a run, the rate scroll bar, the Edit commands that are not
// available, and the closing of the main window.
//
// Contract: every handler runs on the window's thread, from WNDPROC's tables. A command that must
// not overlap a transfer (Record, Undo, Cut, Copy, Paste here) sends Stop (2) to the main window
// synchronously first; Play, Pause and Start do not. The driver's results are not looked at: a
// start that did not take leaves VoiceStatus at 0, and the next tick sends Stop, so a refused
// playback ends within one tick and a refused recording ends as an empty one.
//
// States (flags of AppState) and what the controls show in each:
//   idle          Play, Stop, Record, Pause enabled; Start hidden; menus enabled
//   playing       the same (Play is ignored while the driver is busy); paused likewise
//   record armed  the four buttons disabled; Start shown and enabled; scroll bar and rate hidden;
//                 File and Edit greyed
//   recording     Stop enabled, the other three disabled; Start shown, disabled; Settings greyed
// The scroll bar and rate are shown in the idle states once data is loaded or recorded; About
// is never greyed.
//
// Units: times are milliseconds of GetCurrentTime, wrapping at 32 bits; rates are Hz; a time
// constant tc stands for 1 000 000 / (256 - tc) Hz.
#pragma once

#include "program/program.h"
#include "program/rates.h"

#include <array>
#include <cstdint>

namespace app {

// Timer 1 of the main window, and its period.
inline constexpr win::UINT kTransportTimer = 1;
inline constexpr win::UINT kTransportTickMs = 100;

inline constexpr char kNoVoiceData[] = "No voice data in memory!";
inline constexpr char kNotAvailable[] = "This function is not yet available.";
inline constexpr char kRecordingNotice[] = "Recording...";
inline constexpr char kTransferringNotice[] = "Transferring...";
inline constexpr char kRecordingName[] = "Untitled.VOC";

// The time line shows exactly this many characters of its text; below ten seconds that is the
// whole text, above it one of the two trailing spaces is left out.
inline constexpr size_t kTimeTextShown = 18;
// The blank that clears the time line when a playback stops.
inline constexpr size_t kTimeLineBlank = 36;

// The characters the time line shows after `elapsedMs`: whole seconds and truncated tenths.
std::array<char, kTimeTextShown> elapsedTimeText(uint32_t elapsedMs);

// The scroll bar's step: the new time constant for scroll code `code` (SB_LINEUP ... SB_BOTTOM;
// any other code leaves it) from `timeConstant`, `thumb` being the low word of lParam.
uint8_t scrolledTimeConstant(win::WPARAM code, uint8_t timeConstant, uint16_t thumb);

// Commands of the main window's table.
void playCommand(win::HWND window, win::LPARAM lParam);        // 1
void stopCommand(win::HWND window, win::LPARAM lParam);        // 2
void recordCommand(win::HWND window, win::LPARAM lParam);      // 3
void pauseCommand(win::HWND window, win::LPARAM lParam);       // 4
void startCommand(win::HWND window, win::LPARAM lParam);       // 7
void unavailableCommand(win::HWND window, win::LPARAM lParam); // 21 to 24

// Messages of the main window's table.
void transportTick(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);   // WM_TIMER
void rateScroll(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);      // WM_HSCROLL
void closeMainWindow(win::HWND window, win::WPARAM wParam, win::LPARAM lParam); // WM_CLOSE

} // namespace app
