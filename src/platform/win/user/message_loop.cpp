/*
 * Joins the platform's message calls to Qt's event loop. GetMessage, PeekMessage and runModalLoop
 * all draw on the one MessageQueue; when it has nothing for them, the first and the last sleep in
 * Qt until something happens and then look again. Timers are QTimers that only mark a tick as due
 * in the queue; the tick reaches its callback or window procedure later, through DispatchMessage.
 * The idle hook instead runs straight from a QTimer, inside whichever loop is processing Qt
 * events. Timers, hook and modal depth share one LoopState.
 */
#include "platform/win/user/message_loop.h"

#include "platform/win/current_time.h"
#include "platform/win/user/user_internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

namespace win {

namespace detail {

namespace {

// One running timer, known by window and id together, so two windows may both use id 1. The QTimer
// is held by pointer and so keeps its address when the vector moves its entries.
struct Timer {
    HWND window = 0;
    UINT id = 0;
    TIMERPROC proc = nullptr;
    std::unique_ptr<QTimer> timer;
};

struct LoopState {
    std::vector<Timer> timers;
    UINT nextQueueTimer = 0x7F00; // ids handed out for timers without a window
    std::function<void()> idleHook;
    int idleIntervalMs = 10;
    std::unique_ptr<QTimer> idleTimer;
    // Set while the hook runs. A hook that opens a dialog gets further idle ticks from that
    // dialog's loop, and these are dropped.
    bool inIdle = false;
    int modalDepth = 0;
};

LoopState& loop() {
    static LoopState state;
    return state;
}

// The result points into the vector: adding or erasing a timer may invalidate it.
Timer* findTimer(HWND window, UINT id) {
    for (Timer& t : loop().timers)
        if (t.window == window && t.id == id) return &t;
    return nullptr;
}

void runIdleHook() {
    LoopState& state = loop();
    if (state.inIdle || !state.idleHook) return;
    state.inIdle = true;
    const std::function<void()> hook = state.idleHook; // it may replace itself
    hook();
    loop().inIdle = false;
}

void configureIdleTimer() {
    LoopState& state = loop();
    // The timer is stopped, never deleted: the hook may remove itself from inside its own tick.
    if (!state.idleHook) {
        if (state.idleTimer) state.idleTimer->stop();
        return;
    }
    if (!state.idleTimer) {
        state.idleTimer = std::make_unique<QTimer>();
        QObject::connect(state.idleTimer.get(), &QTimer::timeout, [] { runIdleHook(); });
    }
    state.idleTimer->setInterval(state.idleIntervalMs);
    state.idleTimer->start();
}

// Sleeps until Qt has at least one event and handles what is pending. QTimer timeouts arrive here,
// which is how ticks get marked due and the idle hook gets called.
void waitForEvents() {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

} // namespace

DWORD hostTime() {
    return GetCurrentTime();
}

// Erasing an entry deletes its QTimer, so no new tick can be marked. A tick already marked is the
// queue's to drop, in forgetWindow.
void killTimersOf(HWND window) {
    std::erase_if(loop().timers, [window](const Timer& t) { return t.window == window; });
}

void resetTimers() {
    LoopState& state = loop();
    state.timers.clear();
    state.idleHook = nullptr;
    if (state.idleTimer) state.idleTimer->stop();
    state.inIdle = false;
    state.modalDepth = 0;
}

bool runModalLoop(const std::function<bool()>& done) {
    struct Depth {
        Depth() { ++loop().modalDepth; }
        ~Depth() { --loop().modalDepth; }
    } depth;
    // Asked before every message, so once a handler makes done() true no further message is taken
    // here and the rest stay queued for the outer loop.
    while (!done()) {
        MSG msg;
        if (queue().next(msg, 0, 0, 0, true, MessageQueue::Loop::Modal)) {
            if (msg.message == WM_QUIT) {
                // Taking WM_QUIT cleared it from the queue. It is posted again with the same exit
                // code so that each enclosing loop, and at last GetMessage, also sees it and ends.
                PostQuitMessage(int(msg.wParam));
                return false;
            }
            DispatchMessage(&msg);
            continue;
        }
        waitForEvents();
    }
    return true;
}

int modalDepth() {
    return loop().modalDepth;
}

} // namespace detail

using namespace detail;

void ensureApplication() {
    // QApplication keeps a reference to argc and uses argv for its whole life, so these must be
    // static and not locals.
    static int argc = 1;
    static char name[] = "parvane";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance()) return;
    // Made once and kept for the process: Qt's objects must not outlive it at exit.
    auto* application = new QApplication(argc, argv);
    QObject::connect(application, &QApplication::focusChanged, [](QWidget*, QWidget* now) {
        if (const HWND h = windowOfWidget(now)) noteFocus(h);
    });
    configureIdleTimer();
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowRecord* record = findWindow(window);
    if (!record || !record->proc) return 0;
    // Copied out before the call, as the procedure may destroy its own window and the record with
    // it.
    const WNDPROC proc = record->proc;
    return proc(window, message, wParam, lParam);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, const void* pointer) {
    // The token is valid only until this call returns, so a procedure must not store the lParam
    // for later use.
    const PointerParam param(pointer);
    return SendMessage(window, message, wParam, param.value());
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !IsWindow(window)) return FALSE;
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = hostTime();
    queue().post(msg);
    // The queue is not Qt's, so posting to it makes no Qt event. Without the wake-up a loop in
    // waitForEvents could sleep on with a message ready. Before the application object exists the
    // message simply stays queued.
    if (QCoreApplication::instance())
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    queue().postQuit(exitCode);
}

BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
    ensureApplication();
    if (!msg) return -1;
    for (;;) {
        // Checked on every round, since events handled while waiting may destroy the filter
        // window.
        if (window && !IsWindow(window)) return -1;
        // Widgets of destroyed windows go here, where no handler of theirs can be running.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (queue().next(*msg, window, first, last, true))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        waitForEvents();
    }
}

BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
    ensureApplication();
    if (!msg) return FALSE;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return queue().next(*msg, window, first, last, remove & PM_REMOVE) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // A timer with a callback bypasses the window procedure. One without a callback, or killed
    // since the message was taken, falls through to the window as a plain WM_TIMER.
    if (msg->message == WM_TIMER)
        if (const Timer* timer = findTimer(msg->hwnd, UINT(msg->wParam)); timer && timer->proc) {
            timer->proc(msg->hwnd, WM_TIMER, timer->id, hostTime());
            return 0;
        }
    if (!msg->hwnd) return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT SetTimer(HWND window, UINT id, UINT elapseMs, TIMERPROC proc) {
    ensureApplication();
    if (window && !IsWindow(window)) return 0;
    LoopState& state = loop();
    // The caller's id is ignored without a window: the first such call returns 0x7F00, the next
    // 0x7F01, so each starts a separate timer.
    if (!window) id = state.nextQueueTimer++;
    Timer* timer = findTimer(window, id);
    if (!timer) {
        Timer fresh;
        fresh.window = window;
        fresh.id = id;
        fresh.timer = std::make_unique<QTimer>();
        // Captures window and id, not the entry, whose address changes when the vector grows.
        // Setting an existing timer again keeps this connection and changes only callback and
        // period.
        QObject::connect(fresh.timer.get(), &QTimer::timeout,
                         [window, id] { queue().markTimerDue(window, id); });
        state.timers.push_back(std::move(fresh));
        timer = &state.timers.back();
    }
    timer->proc = proc;
    timer->timer->setInterval(int(std::max<UINT>(elapseMs, 1)));
    timer->timer->start();
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT id) {
    // Drops a tick that is due but not yet taken, which would otherwise still be delivered after
    // the kill.
    queue().clearTimer(window, id);
    const size_t removed = std::erase_if(
        loop().timers, [window, id](const Timer& t) { return t.window == window && t.id == id; });
    return removed ? TRUE : FALSE;
}

void setIdleHook(std::function<void()> hook, int intervalMs) {
    ensureApplication();
    loop().idleHook = std::move(hook);
    loop().idleIntervalMs = std::max(intervalMs, 1);
    configureIdleTimer();
}

} // namespace win
