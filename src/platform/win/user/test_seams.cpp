/*
 * Lets tests look at what a window shows and bring the program's state to rest. The accessors go
 * from a handle to its window record and answer null for an unknown handle. pumpMessages empties
 * the queues, Qt's first in each round; resetUser takes the windows down before the menus, timers
 * and drawing state they use.
 */
#include "platform/win/user/test_seams.h"

#include "platform/win/user/message_loop.h"
#include "platform/win/user/user_internal.h"

#include <QApplication>

namespace win {

using namespace detail;

std::vector<std::string> DrawingRecorder::texts() const {
    std::vector<std::string> out;
    for (const DrawCall& call : calls_)
        if (call.kind == DrawCall::Kind::TextOut) out.push_back(call.text);
    return out;
}

void recordDrawing(HWND window, DrawingRecorder* recorder) {
    if (WindowRecord* r = findWindow(window)) r->recorder = recorder;
}

QWidget* hostWidget(HWND window) {
    const WindowRecord* r = findWindow(window);
    return r ? r->widget.data() : nullptr;
}

QWidget* hostFrame(HWND window) {
    const WindowRecord* r = findWindow(window);
    return r ? r->frame.data() : nullptr;
}

const QImage* backingImage(HWND window) {
    const WindowRecord* r = findWindow(window);
    return r && !r->backing.isNull() ? &r->backing : nullptr;
}

void pumpMessages() {
    ensureApplication();
    // Bounded, so that a window whose procedure never validates cannot keep a test here.
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // DestroyWindow only marks widgets for later deletion, which processEvents outside a
        // running event loop leaves undone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MSG msg;
        if (!queue().next(msg, 0, 0, 0, true)) return;
        if (msg.message == WM_QUIT) {
            // Posted again, since taking it here would hide the quit from the program's own loop.
            PostQuitMessage(int(msg.wParam));
            return;
        }
        DispatchMessage(&msg);
    }
}

void resetUser() {
    resetWindows();
    resetMenus();
    resetTimers();
    resetGdi();
    resetDialogs();
    resetDrops();
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace win
