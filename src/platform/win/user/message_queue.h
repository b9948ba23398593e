// The application's message queue: which message GetMessage hands out next.
//
// Order: posted messages first (first in, first out), then WM_QUIT once a quit was posted, then
// WM_PAINT for a window marked as needing paint (it is not removed by taking it: only
// unmarking does that, which BeginPaint and ValidateRect do), then WM_TIMER for a timer that came
// due (taking it clears the due mark, so a late loop gets one tick, not a burst). A window filter
// of 0 takes every window's messages and those posted to no window; a range of 0, 0 takes every
// message number. A modal loop passes over posted WM_DROPFILES, which wait for the outermost
// loop. Plain logic: the clock and the windows live elsewhere.
#pragma once

#include "platform/win/user/message_loop.h"

#include <deque>
#include <utility>
#include <vector>

namespace win {

class MessageQueue {
public:
    void post(const MSG& msg) { posted_.push_back(msg); }
    void postQuit(int exitCode);
    void markPaint(HWND window);
    void clearPaint(HWND window);
    void markTimerDue(HWND window, UINT id);
    void clearTimer(HWND window, UINT id);
    void forgetWindow(HWND window); // a destroyed window's posted messages, paints and ticks

    // Which loop asks: a modal loop leaves posted WM_DROPFILES for the outermost one.
    enum class Loop : uint8_t { Outermost, Modal };

    // Fills `out` with the next message that passes the filter; removes it when `remove` is set
    // (WM_PAINT excepted, see above). False when there is none.
    bool next(MSG& out, HWND filter, UINT first, UINT last, bool remove,
              Loop loop = Loop::Outermost);
    bool hasQuit() const { return quitPosted_; }

private:
    std::deque<MSG> posted_;
    bool quitPosted_ = false;
    int quitCode_ = 0;
    std::vector<HWND> paints_;
    std::vector<std::pair<HWND, UINT>> dueTimers_;
};

} // namespace win
