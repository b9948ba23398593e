// The order in which GetMessage hands out messages, and its filters, without a window.
#include "platform/win/user/message_queue.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

// Drives MessageQueue directly, with made-up window handles, to pin down its order, filters and
// merging. Posted messages are stored one by one, whereas quit, paint and timer are pending states
// from which next makes a message when nothing posted is waiting. Tests fill the queue, then call
// next or let drain collect the message numbers.
MSG posted(HWND h, UINT m, WPARAM w = 0) {
    MSG msg;
    msg.hwnd = h;
    msg.message = m;
    msg.wParam = w;
    return msg;
}

// Zero for the window, or for both ends of the range, means no filter. The limit of 20 keeps a
// paint that is never cleared from looping for ever.
std::vector<UINT> drain(MessageQueue& q, HWND filter = 0, UINT first = 0, UINT last = 0) {
    std::vector<UINT> out;
    MSG msg;
    for (int i = 0; i < 20 && q.next(msg, filter, first, last, true); ++i) {
        out.push_back(msg.message);
        if (msg.message == WM_PAINT) q.clearPaint(msg.hwnd); // as BeginPaint would
    }
    return out;
}

TEST(MessageQueue, PostedThenQuitThenPaintThenTimer) {
    MessageQueue q;
    // The marks are set in roughly the reverse of the expected order, so arrival order alone would
    // not pass.
    q.markTimerDue(5, 1);
    q.markPaint(5);
    q.postQuit(3);
    q.post(posted(5, WM_COMMAND));
    q.post(posted(5, WM_USER));
    EXPECT_EQ(drain(q), (std::vector<UINT>{WM_COMMAND, WM_USER, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST(MessageQueue, QuitCarriesTheExitCode) {
    MessageQueue q;
    q.postQuit(7);
    MSG msg;
    ASSERT_TRUE(q.next(msg, 0, 0, 0, true));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7);
    // Taking the quit message uses it up.
    EXPECT_FALSE(q.next(msg, 0, 0, 0, true));
}

TEST(MessageQueue, PaintStaysUntilValidated) {
    MessageQueue q;
    q.markPaint(9);
    // Marking twice leaves a single pending paint, and next does not remove it even when asked to;
    // only clearPaint does.
    q.markPaint(9);
    MSG msg;
    ASSERT_TRUE(q.next(msg, 0, 0, 0, true));
    ASSERT_TRUE(q.next(msg, 0, 0, 0, true));
    EXPECT_EQ(msg.message, WM_PAINT);
    q.clearPaint(9);
    EXPECT_FALSE(q.next(msg, 0, 0, 0, true));
}

TEST(MessageQueue, TimerTicksCoalesce) {
    MessageQueue q;
    q.markTimerDue(4, 1);
    q.markTimerDue(4, 1);
    // Ticks merge only for the same window and timer id, so timer 2 keeps its own message.
    q.markTimerDue(4, 2);
    MSG msg;
    ASSERT_TRUE(q.next(msg, 0, 0, 0, true));
    EXPECT_EQ(msg.wParam, 1);
    ASSERT_TRUE(q.next(msg, 0, 0, 0, true));
    EXPECT_EQ(msg.wParam, 2);
    EXPECT_FALSE(q.next(msg, 0, 0, 0, true));
}

TEST(MessageQueue, WindowAndRangeFilters) {
    MessageQueue q;
    q.post(posted(1, WM_COMMAND));
    q.post(posted(2, WM_TIMER + 100));
    q.post(posted(2, WM_COMMAND));
    MSG msg;
    // False leaves the message in the queue, so it is still there for the last check. The message
    // for window 1 is passed over.
    ASSERT_TRUE(q.next(msg, 2, 0, 0, false));
    EXPECT_EQ(msg.message, WM_TIMER + 100);
    EXPECT_EQ(drain(q, 0, WM_COMMAND, WM_COMMAND), (std::vector<UINT>{WM_COMMAND, WM_COMMAND}));
    EXPECT_EQ(drain(q), (std::vector<UINT>{WM_TIMER + 100}));
}

TEST(MessageQueue, ForgettingAWindowDropsItsMessages) {
    MessageQueue q;
    q.post(posted(1, WM_COMMAND));
    q.post(posted(2, WM_USER));
    q.markPaint(1);
    q.markTimerDue(1, 1);
    q.forgetWindow(1);
    EXPECT_EQ(drain(q), (std::vector<UINT>{WM_USER}));
}

} // namespace
