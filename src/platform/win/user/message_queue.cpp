/*
 * Keeps four sources of messages apart and merges them only when next() is asked. Posted messages
 * are stored whole, while quit, paints and due timers are mere marks from which a message is built
 * on demand, with its time left at 0. Marking the same window or timer twice therefore yields one
 * entry.
 */
#include "platform/win/user/message_queue.h"

#include "platform/win/user/drop_files.h"

#include <algorithm>

namespace win {

namespace {

bool inRange(UINT message, UINT first, UINT last) {
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

bool forWindow(HWND target, HWND filter) {
    return filter == 0 || target == filter;
}

template <class Vector, class Value>
void addOnce(Vector& v, const Value& value) {
    if (std::find(v.begin(), v.end(), value) == v.end()) v.push_back(value);
}

} // namespace

// There is a single quit mark: a second call before it is taken replaces the exit code.
void MessageQueue::postQuit(int exitCode) {
    quitPosted_ = true;
    quitCode_ = exitCode;
}

void MessageQueue::markPaint(HWND window) {
    addOnce(paints_, window);
}

void MessageQueue::clearPaint(HWND window) {
    std::erase(paints_, window);
}

void MessageQueue::markTimerDue(HWND window, UINT id) {
    addOnce(dueTimers_, std::pair{window, id});
}

void MessageQueue::clearTimer(HWND window, UINT id) {
    std::erase(dueTimers_, std::pair{window, id});
}

void MessageQueue::forgetWindow(HWND window) {
    std::erase_if(posted_, [window](const MSG& m) { return m.hwnd == window; });
    clearPaint(window);
    std::erase_if(dueTimers_, [window](const auto& t) { return t.first == window; });
}

bool MessageQueue::next(MSG& out, HWND filter, UINT first, UINT last, bool remove, Loop loop) {
    for (auto it = posted_.begin(); it != posted_.end(); ++it) {
        // Entries that fail the filter are skipped and keep their place, so they do not hold up
        // later ones or the sources below.
        if (!forWindow(it->hwnd, filter) || !inRange(it->message, first, last)) continue;
        if (loop == Loop::Modal && it->message == WM_DROPFILES) continue;
        out = *it;
        if (remove) posted_.erase(it);
        return true;
    }
    // The window filter does not apply to WM_QUIT but the range does: with 0x0100 to 0x0108,
    // WM_QUIT (0x0012) stays pending.
    if (quitPosted_ && inRange(WM_QUIT, first, last)) {
        out = MSG{};
        out.message = WM_QUIT;
        out.wParam = WPARAM(quitCode_);
        if (remove) quitPosted_ = false;
        return true;
    }
    if (inRange(WM_PAINT, first, last)) {
        // The mark stays even when remove is set, so a window that never validates its area gets
        // WM_PAINT again and again, and timers passing the same filter never get their turn.
        for (HWND window : paints_) {
            if (!forWindow(window, filter)) continue;
            out = MSG{};
            out.hwnd = window;
            out.message = WM_PAINT;
            return true;
        }
    }
    if (inRange(WM_TIMER, first, last)) {
        for (auto it = dueTimers_.begin(); it != dueTimers_.end(); ++it) {
            if (!forWindow(it->first, filter)) continue;
            out = MSG{};
            out.hwnd = it->first;
            out.message = WM_TIMER;
            out.wParam = WPARAM(it->second);
            if (remove) dueTimers_.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace win
