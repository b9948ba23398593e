#include "app/main_window.h"

#include "app/transport.h"
#include "app/waveform.h"
#include "platform/win/kernel.h"
#include "platform/win/user/user.h"
#include "platform/win/wsprintf.h"
#include "program/sound_system.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <algorithm>
#include <cstring>

namespace app {

namespace {

constexpr char kSamplingRateLabel[] = "Sampling Rate:";
constexpr char kFileLabel[] = "FILE:";
constexpr char kNoticeFirstLine[] = "This file contains data other than";
constexpr char kNoticeSecondLine[] = "simple voice data and cannot be edited.";
constexpr char kRateScrollBarName[] = "Sampling Rate";
constexpr char kRateScrollBarDescription[] = "Time constant, 0 (3906 Hz) to 211 (22222 Hz)";
constexpr char kWaveformName[] = "Waveform";

// TextOut of a whole constant text.
template <size_t N>
void drawText(win::HDC dc, TextPosition at, const char (&text)[N]) {
    // N counts the terminating zero of the literal, which must not be drawn.
    win::TextOut(dc, at.x, at.y, text, int(N - 1));
}

// Stores the size where `currentLayout` reads it, so it has to run before a layout is taken;
// otherwise the children would be placed for the previous size.
void measureClient(win::HWND window) {
    win::RECT client;
    win::GetClientRect(window, &client);
    appState.clientWidth = uint16_t(client.right - client.left);
    appState.clientHeight = uint16_t(client.bottom - client.top);
}

win::HWND createChild(win::HWND parent, win::LPCSTR className, win::LPCSTR text, win::DWORD style,
                      uint16_t id, const Placement& at) {
    // For a child window the menu argument carries the control's id, which comes back in wParam of
    // WM_COMMAND and selects the row in `dispatchCommand`.
    return win::CreateWindow(className, text, style, at.x, at.y, at.width, at.height, parent,
                             win::HMENU(id), appState.instanceHandle, nullptr);
}

void moveChild(win::HWND child, const Placement& to) {
    win::MoveWindow(child, to.x, to.y, to.width, to.height, win::TRUE);
}

// The first block's rate, its time constant on the scroll bar, and the texts of a voice block.
void paintVoiceBlock(win::HDC dc, const win::PAINTSTRUCT& paint, const MainWindowLayout& layout) {
    const pc::Memory& memory = win::machine().memory();
    const uint8_t timeConstant =
        memory.read8(pc::hugeAdvance(appState.firstBlock, voice::kTimeConstantOffset));
    const int32_t rate = int32_t(voice::rateForTimeConstant(timeConstant));
    char rateText[16];
    win::wsprintf(rateText, "%li", rate);
    win::SetWindowText(appState.rateText, rateText);
    win::SetScrollPos(appState.rateScrollBar, win::SB_CTL, timeConstant, win::TRUE);
    win::ShowWindow(appState.rateText, win::SW_SHOWNORMAL);

    drawText(dc, layout.samplingRateLabel, kSamplingRateLabel);
    drawText(dc, layout.fileLabel, kFileLabel);
    const char* name = appState.fileName.data();
    win::TextOut(dc, layout.fileName.x, layout.fileName.y, name,
                 int(strnlen(name, appState.fileName.size())));
    if (paint.rcPaint.bottom > layout.twoThirds) drawWaveform(dc);
}

// The width of `text` in the window's font.
int widthOf(win::HDC dc, std::string_view text) {
    return win::LOWORD(win::GetTextExtent(dc, text.data(), int(text.size())));
}

// The widths of what the window shows. The elapsed time is as wide as under 100 seconds (its
// digits are as wide as each other in the usual fonts); a file name as wide as the name a
// recording gets.
ShownWidths measureShownTexts(win::HWND window) {
    const win::HDC dc = win::GetDC(window);
    ShownWidths t;
    for (const char* label : {"Play", "Stop", "Record", "Pause", "Start"})
        t.buttonLabel = std::max(t.buttonLabel, widthOf(dc, label));
    t.fileName = widthOf(dc, kRecordingName);
    t.rate = widthOf(dc, "22222");
    t.noticeFirstLine = widthOf(dc, kNoticeFirstLine);
    t.noticeSecondLine = widthOf(dc, kNoticeSecondLine);
    t.timeLine = widthOf(dc, "Time 00.0 Seconds ");
    t.recordingNotice = widthOf(dc, kRecordingNotice);
    t.transferringNotice = widthOf(dc, kTransferringNotice);
    t.topLabel = widthOf(dc, kTopLabel);
    t.middleLabel = widthOf(dc, kMiddleLabel);
    t.bottomLabel = widthOf(dc, kBottomLabel);
    win::ReleaseDC(window, dc);
    return t;
}

// The waveform as an element of its own for assistive technology, over the area it is drawn in,
// while a voice block is shown.
void showWaveformElement(win::HWND window, const MainWindowLayout& layout) {
    if (appState.hasVoiceData && voice::firstBlockIsVoiceData(appState))
        win::setAccessiblePicture(
            window, {0, layout.waveformTop, int(appState.clientWidth), int(appState.clientHeight)},
            kWaveformName, waveformDescription);
    else
        win::setAccessiblePicture(window, {}, "", nullptr);
}

} // namespace

void limitMainWindowSize(win::HWND window, win::WPARAM, win::LPARAM lParam) {
    auto* info = win::paramPointer<win::MINMAXINFO>(lParam);
    if (!info || appState.charWidth == 0) return; // asked before creation has measured the font
    const ClientSize least =
        minimumClientSize({0, 0, appState.charWidth, appState.charHeight, appState.scrollBarHeight},
                          measureShownTexts(window));
    // The track size is the whole window's: the menu bar comes on top of the client area.
    win::RECT frame, client;
    win::GetWindowRect(window, &frame);
    win::GetClientRect(window, &client);
    info->ptMinTrackSize = {least.width + (frame.right - frame.left) - client.right,
                            least.height + (frame.bottom - frame.top) - client.bottom};
}

// Computed afresh on each call from `appState` alone, so the five metrics there must be current.
MainWindowLayout currentLayout() {
    return layoutMainWindow({appState.clientWidth, appState.clientHeight, appState.charWidth,
                             appState.charHeight, appState.scrollBarHeight});
}

win::LRESULT WNDPROC(win::HWND window, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    const std::span<const MessageRow> rows = messageTable();
    // The first matching row wins, so a second row for the same message would have no effect. The
    // handler runs before any default processing, which therefore sees the state the handler left.
    const auto row = std::find_if(rows.begin(), rows.end(),
                                  [&](const MessageRow& r) { return r.message == message; });
    if (row == rows.end()) return win::DefWindowProc(window, message, wParam, lParam);
    row->handler(window, wParam, lParam);
    if (row->afterwards == Afterwards::ReturnZero) return 0;
    return win::DefWindowProc(window, message, wParam, lParam);
}

void dispatchCommand(win::HWND window, win::WPARAM wParam, win::LPARAM lParam) {
    const std::span<const CommandRow> rows = commandTable();
    const auto row =
        std::find_if(rows.begin(), rows.end(), [&](const CommandRow& r) { return r.id == wParam; });
    if (row != rows.end()) row->handler(window, lParam);
}

void createMainWindow(win::HWND window, win::WPARAM, win::LPARAM) {
    const win::HDC dc = win::GetDC(window);
    win::TEXTMETRIC metrics;
    win::GetTextMetrics(dc, &metrics);
    appState.charWidth = uint8_t(metrics.tmAveCharWidth);
    appState.charHeight = uint8_t(metrics.tmHeight);
    appState.scrollBarHeight = int16_t(win::GetSystemMetrics(win::SM_CYHSCROLL));
    measureClient(window);
    appState.instanceHandle = win::GetWindowWord(window, win::GWW_HINSTANCE);

    using namespace win;
    const MainWindowLayout at = currentLayout();
    const DWORD visibleButton = WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON;
    appState.button(TransportButton::Play) =
        createChild(window, "BUTTON", "Play", visibleButton, kCmdPlay, at.play);
    appState.button(TransportButton::Stop) =
        createChild(window, "BUTTON", "Stop", visibleButton, kCmdStop, at.stop);
    appState.button(TransportButton::Record) =
        createChild(window, "BUTTON", "Record", visibleButton, kCmdRecord, at.record);
    appState.button(TransportButton::Pause) =
        createChild(window, "BUTTON", "Pause", visibleButton, kCmdPause, at.pause);
    appState.rateScrollBar = createChild(window, "SCROLLBAR", nullptr, WS_CHILD | SBS_HORZ,
                                         kCmdRateScrollBar, at.rateScrollBar);
    SetScrollRange(appState.rateScrollBar, SB_CTL, kLowestTimeConstant, kHighestTimeConstant,
                   FALSE);
    appState.rateText =
        createChild(window, "STATIC", nullptr, WS_CHILD | SS_LEFT, kCmdRateText, at.rateText);
    appState.startButton =
        createChild(window, "BUTTON", "Start", WS_CHILD | BS_PUSHBUTTON, kCmdStart, at.start);

    // Names for assistive technology where a control's own text does not say what it is: the
    // rate text is read as "Sampling Rate: 8000".
    setAccessibleName(appState.rateScrollBar, kRateScrollBarName);
    setAccessibleDescription(appState.rateScrollBar, kRateScrollBarDescription);
    setAccessibleName(appState.rateText, kSamplingRateLabel);

    // Files dropped on the window, or handed over by a later copy, open as File > Open opens.
    DragAcceptFiles(window, TRUE);

    startSoundSystem();
    ReleaseDC(window, dc);
}

void paintMainWindow(win::HWND window, win::WPARAM, win::LPARAM) {
    win::PAINTSTRUCT paint;
    const win::HDC dc = win::BeginPaint(window, &paint);
    measureClient(window);
    const MainWindowLayout layout = currentLayout();
    moveChild(appState.button(TransportButton::Play), layout.play);
    moveChild(appState.button(TransportButton::Stop), layout.stop);
    moveChild(appState.button(TransportButton::Record), layout.record);
    moveChild(appState.button(TransportButton::Pause), layout.pause);
    moveChild(appState.startButton, layout.start);
    moveChild(appState.rateText, layout.rateText);
    moveChild(appState.rateScrollBar, layout.rateScrollBar);

    if (appState.hasVoiceData) {
        if (voice::firstBlockIsVoiceData(appState)) {
            paintVoiceBlock(dc, paint, layout);
        } else {
            drawText(dc, layout.noticeFirstLine, kNoticeFirstLine);
            drawText(dc, layout.noticeSecondLine, kNoticeSecondLine);
        }
    }
    showWaveformElement(window, layout);
    win::EndPaint(window, &paint);
}

void destroyMainWindow(win::HWND, win::WPARAM, win::LPARAM) {
    releaseSoundSystem();
    // Whatever block is held goes: loaded or recorded data, or a recording buffer still open
    // when the window closes in record mode.
    voice::releaseVoiceBuffer(appState, driverContext());
    // This only queues WM_QUIT with exit code 0; the message loop ends when it takes that message,
    // after this handler has returned.
    win::PostQuitMessage(0);
}

} // namespace app
