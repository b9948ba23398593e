// The Record format dialog ("DATASETTINGS", captioned "Record") and the Settings > Data File
// command that runs it.
//
// The user sets the sampling rate in Hz and the VOC packing format for the next recording and
// for the held data. OK stores both in AppState, the rate clamped to 3906 ... 22222 Hz (the rates
// that time constants 0 ... 211 stand for), and, when a voice data block leads the data in
// memory, rewrites that block's time constant and pack code in place, marks the data unsaved and
// hands the new time constant to the main window's rate scroll bar (WM_HSCROLL, SB_THUMBPOSITION,
// the time constant in the low word of lParam), whose handler shows the rate the time constant
// really gives. Any change in the dialog marks held data unsaved, even when it is left with
// Cancel.
//
// The rate field takes at most 5 characters; while it is empty OK is disabled. A rate that is
// not a number converts to 0 and, like any rate below the range, becomes 3906. A pack code that
// no entry stands for (a loaded file may carry one) selects no entry; OK then stores 0.
//
// No Stop is sent: a playback goes on while the dialog is open.
#pragma once

#include "platform/win/win_types.h"
#include "program/rates.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace settings {

// Control ids of "DATASETTINGS". Cancel is 4: 2 is the rate field.
enum RecordFormatControl : int {
    kRecordOk = 1,
    kRateField = 2,
    kPackingList = 3,
    kRecordCancel = 4,
};

// The packing list in pack-code order: an entry's index is the code in byte 5 of a voice block.
inline constexpr std::array<const char*, 11> kPackingEntries = {
    "8 bits unpacked",     "4 bits packed",       "2.5 bits packed",     "2 bits packed",
    "1 channel multi-DAC", "2 channel multi-DAC", "3 channel multi-DAC", "4 channel multi-DAC",
    "5 channel multi-DAC", "6 channel multi-DAC", "7 channel multi-DAC"};

inline constexpr int kRateFieldLimit = 5; // characters the user can type

// The rate OK stores for what atol made of the field: compared as signed 32-bit numbers.
constexpr int32_t clampRecordRate(int32_t rate) {
    return rate < app::kLowestSettableRate    ? app::kLowestSettableRate
           : rate > app::kHighestSettableRate ? app::kHighestSettableRate
                                              : rate;
}

// The rate OK stores for the rate field's text: its first 6 characters (all that OK reads of
// it, enough for the rate of a loaded file) through the run time's atol, then clamped.
int32_t recordRateOfField(std::string_view text);

// Command 32: the dialog, then the unsaved mark. `window` is the main window.
void onDataFileSettings(win::HWND window, win::LPARAM lParam);

// The dialog procedure.
win::BOOL DATASETTINGSDLGPROC(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                              win::LPARAM lParam);

} // namespace settings
