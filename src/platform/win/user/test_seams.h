// Seams for tests of the program and of the stand-in itself.
//
// - setDialogHook(name, hook): once the dialog made from template `name` (case ignored) has
//   finished WM_INITDIALOG and is shown, `hook` runs with the dialog's handle, before the modal
//   loop starts; it can send commands to the dialog and end it. The hook stays until replaced or
//   cleared; a null function clears it.
// - DrawingRecorder: switched on for a window with recordDrawing, it collects that window's
//   TextOut, MoveTo and LineTo calls with their positions (client pixels) and texts, from paints
//   and from GetDC alike, in order. Switch it off (null) before it goes away.
// - The scripted message-box presenter lives with MessageBox in platform/win/messagebox.h, the
//   settable clock with GetCurrentTime in the KERNEL stand-in.
// - hostWidget and backingImage show what the user sees; pumpMessages runs everything queued
//   (posted messages, paints, due timers, Qt's events) without waiting; resetUser destroys every
//   window and drops the program's classes, hooks, timers and queued messages between tests.
#pragma once

#include "platform/win/win_types.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QImage;
class QWidget;

namespace win {

void setDialogHook(std::string_view templateName, std::function<void(HWND dialog)> hook);
void clearDialogHooks();

struct DrawCall {
    enum class Kind : uint8_t { TextOut, MoveTo, LineTo };
    Kind kind = Kind::TextOut;
    int x = 0;
    int y = 0;
    std::string text;     // TextOut only
    bool inPaint = false; // drawn through BeginPaint's context
    friend bool operator==(const DrawCall&, const DrawCall&) = default;
};

class DrawingRecorder {
public:
    const std::vector<DrawCall>& calls() const { return calls_; }
    void clear() { calls_.clear(); }
    void add(DrawCall call) { calls_.push_back(std::move(call)); }
    std::vector<std::string> texts() const; // the TextOut texts in order

private:
    std::vector<DrawCall> calls_;
};

void recordDrawing(HWND window, DrawingRecorder* recorder);

QWidget* hostWidget(HWND window); // the control, or a window's client area
QWidget* hostFrame(HWND window);  // a top-level window's frame
const QImage* backingImage(HWND window);
void pumpMessages();
void resetUser();

} // namespace win
