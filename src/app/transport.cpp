#include "app/transport.h"

#include "app/main_window.h"
#include "platform/win/current_time.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "platform/win/user/user.h"
#include "platform/win/wsprintf.h"
#include "program/captions.h"
#include "voice/file_commands.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <algorithm>
#include <cstring>

namespace app {

namespace {

using driver::DriverFunction;

constexpr int kPageStep = 15; // a page moves this much, then one line more

constexpr std::array<MenuPosition, 2> kFileAndEdit = {kMenuFile, kMenuEdit};
constexpr std::array<MenuPosition, 3> kFileEditSettings = {kMenuFile, kMenuEdit, kMenuSettings};

uint16_t voiceStatus() {
    return driverContext().VoiceStatus;
}

void sendStop(win::HWND window) {
    win::SendMessage(window, win::WM_COMMAND, kCmdStop, 0L);
}

// Draws `count` characters of `text` on a device context of its own, outside any paint; the text
// stays until a paint covers it.
void drawOutsidePaint(win::HWND window, TextPosition at, const char* text, size_t count) {
    const win::HDC dc = win::GetDC(window);
    win::TextOut(dc, at.x, at.y, text, int(count));
    win::ReleaseDC(window, dc);
}

template <size_t N>
void drawOutsidePaint(win::HWND window, TextPosition at, const char (&text)[N]) {
    drawOutsidePaint(window, at, text, N - 1);
}

template <size_t N>
void setMenuEntries(win::HWND window, const std::array<MenuPosition, N>& positions,
                    win::UINT state) {
    const win::HMENU menu = win::GetMenu(window);
    for (const MenuPosition position : positions)
        win::EnableMenuItem(menu, position, win::MF_BYPOSITION | state);
    win::DrawMenuBar(window);
}

void enableTransportButtons(win::BOOL enable) {
    for (const win::HWND button : appState.transportButtons) win::EnableWindow(button, enable);
}

void switchSpeaker(bool on) {
    driverRequest.value = on ? 1 : 0;
    callDriver(DriverFunction::Speaker);
}

// The request words every start takes: the transfer buffer's real-mode segment and where the
// first block lies in the image.
void fillStartWords() {
    driverRequest.bufferSegment = driverContext().transferSegment;
    driverRequest.blockOffset = uint16_t(offsetInImage(appState.firstBlock));
}

void stopPlayback(win::HWND window) {
    if (appState.isPaused) {
        callDriver(DriverFunction::ContinueOutput);
        appState.isPaused = 0;
    }
    callDriver(DriverFunction::Stop);
    const std::string blank(kTimeLineBlank, ' ');
    drawOutsidePaint(window, currentLayout().timeLine, blank.data(), blank.size());
    appState.isPlaying = 0;
}

void finishRecording(win::HWND window) {
    callDriver(DriverFunction::Stop);
    switchSpeaker(true);
    win::EnableWindow(appState.startButton, win::TRUE);
    win::ShowWindow(appState.startButton, win::SW_HIDE);
    enableTransportButtons(win::TRUE);
    setMenuEntries(window, kFileEditSettings, win::MF_ENABLED);
    appState.isSaved = 0;
    std::strncpy(appState.fileName.data(), kRecordingName, appState.fileName.size() - 1);
    drawOutsidePaint(window, currentLayout().transferringNotice, kTransferringNotice);
    voice::sealRecording(appState, driverContext());
    appState.hasVoiceData = 1;
    appState.inRecordMode = 0;
    // A take that holds no samples (a start the driver refused) has no voice block to show a
    // rate for.
    voice::showRateControlsForImage();
    win::InvalidateRect(window, nullptr, win::TRUE);
}

} // namespace

std::array<char, kTimeTextShown> elapsedTimeText(uint32_t elapsedMs) {
    // The longest text: ten digits of seconds, one of tenths.
    char text[40];
    win::wsprintf(text, "Time %lu.%lu Seconds  ", elapsedMs / 1000, (elapsedMs % 1000) / 100);
    std::array<char, kTimeTextShown> shown{};
    // The shortest text ("Time 0.0 Seconds  ") is exactly as long as what is shown.
    std::memcpy(shown.data(), text, shown.size());
    return shown;
}

uint8_t scrolledTimeConstant(win::WPARAM code, uint8_t timeConstant, uint16_t thumb) {
    const int tc = timeConstant;
    auto lineUp = [](int t) { return std::max(t - 1, kLowestTimeConstant); };
    auto lineDown = [](int t) { return std::min(t + 1, kHighestTimeConstant); };
    switch (code) {
    case win::SB_LINEUP:
        return uint8_t(lineUp(tc));
    case win::SB_LINEDOWN:
        return uint8_t(lineDown(tc));
    case win::SB_PAGEUP:
        return uint8_t(lineUp(std::max(tc - kPageStep, kLowestTimeConstant)));
    case win::SB_PAGEDOWN:
        return uint8_t(lineDown(std::min(tc + kPageStep, kHighestTimeConstant)));
    case win::SB_THUMBPOSITION:
    case win::SB_THUMBTRACK:
        return uint8_t(thumb);
    case win::SB_TOP:
        return uint8_t(kLowestTimeConstant);
    case win::SB_BOTTOM:
        return uint8_t(kHighestTimeConstant);
    default:
        return timeConstant;
    }
}

void playCommand(win::HWND window, win::LPARAM) {
    if (voiceStatus() != driver::kVoiceIdle) return;
    if (!appState.hasVoiceData) {
        win::MessageBox(window, kNoVoiceData, app::kErrorCaption, win::MB_ICONEXCLAMATION);
        return;
    }
    win::SetTimer(window, kTransportTimer, kTransportTickMs);
    appState.startTime = win::GetCurrentTime();
    fillStartWords();
    callDriver(DriverFunction::StartOutput);
    appState.isPlaying = 1;
}

void stopCommand(win::HWND window, win::LPARAM) {
    if (!appState.isPlaying && !appState.inRecordMode) return;
    win::KillTimer(window, kTransportTimer);
    if (appState.inRecordMode) {
        finishRecording(window);
    } else {
        stopPlayback(window);
    }
}

void recordCommand(win::HWND window, win::LPARAM) {
    sendStop(window);
    voice::confirmDiscard();
    if (appState.cancelled) return;
    if (!voice::createVoiceBuffer(appState, driverContext())) return;
    appState.inRecordMode = 1;
    win::ShowWindow(appState.startButton, win::SW_SHOWNORMAL);
    voice::showRateControlsForImage(); // hidden: no image while armed
    enableTransportButtons(win::FALSE);
    // Settings stays available, so that the record format can be chosen before Start.
    setMenuEntries(window, kFileAndEdit, win::MF_GRAYED);
    win::InvalidateRect(window, nullptr, win::TRUE);
}

void pauseCommand(win::HWND, win::LPARAM) {
    if (voiceStatus() == driver::kVoiceIdle) return;
    DriverFunction function;
    if (appState.isPaused) {
        function = DriverFunction::ContinueOutput;
        // The paused stretch is left out of the elapsed time.
        appState.startTime = appState.startTime + win::GetCurrentTime() - appState.timeMark;
    } else {
        function = DriverFunction::PauseOutput;
        appState.timeMark = win::GetCurrentTime();
    }
    callDriver(function);
    appState.isPaused = appState.isPaused ? 0 : 1;
}

void startCommand(win::HWND window, win::LPARAM) {
    drawOutsidePaint(window, currentLayout().recordingNotice, kRecordingNotice);
    switchSpeaker(false);
    if (appState.sampleRate > kHighestStartRate) appState.sampleRate = kHighestStartRate;
    driverRequest.value = uint16_t(appState.sampleRate);
    driverRequest.lengthLow = uint16_t(appState.imageLength);
    driverRequest.lengthHigh = uint16_t(appState.imageLength >> 16);
    fillStartWords();
    callDriver(DriverFunction::StartInput);
    appState.startTime = win::GetCurrentTime();
    win::EnableWindow(appState.button(TransportButton::Stop), win::TRUE);
    win::EnableWindow(appState.startButton, win::FALSE);
    setMenuEntries(window, std::array<MenuPosition, 1>{kMenuSettings}, win::MF_GRAYED);
    win::SetTimer(window, kTransportTimer, kTransportTickMs);
}

void unavailableCommand(win::HWND window, win::LPARAM) {
    sendStop(window);
    win::MessageBox(window, kNotAvailable, kProgramCaption, win::MB_ICONINFORMATION);
}

void transportTick(win::HWND window, win::WPARAM, win::LPARAM) {
    if (appState.isPaused) return;
    const win::HDC dc = win::GetDC(window);
    appState.timeMark = win::GetCurrentTime() - appState.startTime;
    const std::array<char, kTimeTextShown> text = elapsedTimeText(appState.timeMark);
    const MainWindowLayout layout = currentLayout();
    const TextPosition at = appState.inRecordMode ? layout.recordTimeLine : layout.timeLine;
    win::TextOut(dc, at.x, at.y, text.data(), int(text.size()));
    win::ReleaseDC(window, dc);
    // The end of a playback, a recording that filled its buffer, or a start the driver refused.
    if (voiceStatus() == driver::kVoiceIdle) sendStop(window);
}

void rateScroll(win::HWND, win::WPARAM wParam, win::LPARAM lParam) {
    if (!appState.hasVoiceData || !voice::firstBlockIsVoiceData(appState)) return;
    pc::Memory& memory = win::machine().memory();
    const pc::FarPtr field = pc::hugeAdvance(appState.firstBlock, voice::kTimeConstantOffset);
    const uint8_t timeConstant =
        scrolledTimeConstant(wParam, memory.read8(field), uint16_t(lParam));
    appState.sampleRate = int32_t(voice::rateForTimeConstant(timeConstant));
    // The data in memory changes at once; the card takes it when the block is next played.
    memory.write8(field, timeConstant);
    win::SetScrollPos(appState.rateScrollBar, win::SB_CTL, timeConstant, win::TRUE);
    char rate[16];
    win::wsprintf(rate, "%li", appState.sampleRate);
    win::SetWindowText(appState.rateText, rate);
    // Every message acted on counts as a change, SB_ENDSCROLL after each action included.
    appState.isSaved = 0;
}

void closeMainWindow(win::HWND window, win::WPARAM, win::LPARAM) {
    // A take that is being recorded is finished first, as Stop finishes it, so that the question
    // below asks about it instead of the close throwing it away. A recording that is only armed
    // holds nothing yet.
    if (appState.inRecordMode && !win::IsWindowEnabled(appState.startButton)) sendStop(window);
    // Unsaved data is not thrown away by the close box without the question Exit asks; Cancel
    // keeps the window, and a playback goes on as it does while Exit asks.
    if (!voice::confirmClose()) return;
    // A playback whose marker set the status word to 0 still runs until Stop: it is stopped too,
    // so that nothing reads the voice data or the transfer buffer once they are given back.
    if (voiceStatus() != driver::kVoiceIdle || appState.isPlaying) callDriver(DriverFunction::Stop);
    switchSpeaker(false);
    win::DestroyWindow(window); // what default processing of the close does
}

} // namespace app
