// AppState: the application's one record of flags and values, shared by the main window, the
// dialogs and the file code.
//
// Conventions: flags are 16-bit words holding 0 or 1 (`Flag`); rates are in Hz, times in
// milliseconds of system time, layout quantities in pixels. Far pointers address the emulated
// machine's memory. Every field starts at the program's start value, so a fresh `AppState{}` is
// the state before `WinMain` runs.
//
// The five text fields hold file names and directories of the host's file system. Their size
// is that of a host name (`kNameTextSize`) or a host path (`kPathTextSize`) rather than the
// 80 bytes of the original platform: every copy into them is bounded and terminated.
//
// Left out: the driver's own record (`DriverContext`) and the request block, which belong to the
// driver.
#pragma once

#include "platform/pc/memory.h"
#include "platform/win/win_types.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace app {

using Flag = uint16_t;

inline constexpr size_t kNameTextSize = 256;  // a host file name and its terminating zero
inline constexpr size_t kPathTextSize = 4096; // a host path and its terminating zero

using NameText = std::array<char, kNameTextSize>;
using PathText = std::array<char, kPathTextSize>;

// Positions in `AppState::transportButtons`; the four buttons are kept together so that they
// can be enabled or disabled in one loop.
enum class TransportButton : size_t { Play = 0, Stop = 1, Record = 2, Pause = 3 };
inline constexpr size_t kTransportButtonCount = 4;

struct AppState {
    // What is held and what the user is doing.
    Flag hasVoiceData = 0; // a complete VOC image is held (loaded, or recorded and sealed)
    Flag isSaved = 1;      // the held data is unchanged since it was loaded or saved
    Flag inRecordMode = 0; // from Record until the recording is finished by Stop
    Flag isPlaying = 0;    // playback started from the Play button
    Flag isPaused = 0;     // output paused
    Flag cancelled = 0;    // the last prompt, dialog or nested save was cancelled or failed

    // Record format, and the rate and packing of the held data.
    int32_t sampleRate = 8000; // Hz
    uint8_t packing = 0;       // VOC pack code

    // The held VoiceBuffer: its handle, where its header, first block and first sample lie, and
    // the number of image bytes that saving as .VOC writes (while a recording buffer is open and
    // not yet sealed: the capacity for samples instead).
    win::HGLOBAL voiceHandle = 0;
    pc::FarPtr imageStart{};
    pc::FarPtr firstBlock{};
    pc::FarPtr sampleData{};
    uint32_t imageLength = 0;

    // Files: current name, name of the last load or save, the name before the file dialog
    // opened, the chosen file's directory, and the dialog's pattern.
    NameText fileName{};
    NameText lastFileName{};
    NameText previousFileName{};
    PathText fileDirectory{};
    PathText pathSpec{};
    Flag isVocType = 0;    // the file dialog's type: 1 .VOC, 0 raw .SND
    Flag isOpenDialog = 0; // the file dialog's mode: 1 open, 0 save
    Flag fileExists = 0;   // the file dialog found the chosen file

    // A settings dialog's values were touched.
    Flag hardwareChanged = 0;
    Flag recordFormatChanged = 0;

    // The main window (assigned when its creation returns) and the program instance.
    win::HWND mainWindow = 0;
    win::HINSTANCE instanceHandle = 0;

    // Layout quantities, in pixels.
    uint16_t clientWidth = 0;
    uint16_t clientHeight = 0;
    uint8_t charWidth = 0;       // low 8 bits of the average character width
    uint8_t charHeight = 0;      // low 8 bits of the character height
    int16_t scrollBarHeight = 0; // height of a horizontal scroll bar

    // The child controls.
    std::array<win::HWND, kTransportButtonCount> transportButtons{};
    win::HWND startButton = 0;
    win::HWND rateScrollBar = 0;
    win::HWND rateText = 0;

    // Elapsed-time bookkeeping, milliseconds of system time; both wrap at 32 bits.
    uint32_t startTime = 0;
    uint32_t timeMark = 0;

    win::HWND& button(TransportButton which) { return transportButtons[size_t(which)]; }
    win::HWND button(TransportButton which) const { return transportButtons[size_t(which)]; }
};

} // namespace app
