// A small harness for tests of the USER stand-in: a window class whose procedure logs every
// message and lets a test answer some of them, a dialog procedure that does the same, and a
// fixture that leaves no window, class, hook or timer behind.
#pragma once

#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace usertest {

using namespace win;

struct Logged {
    HWND hwnd = 0;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

using Behaviour = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;
using DialogBehaviour = std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>;

inline std::vector<Logged>& messageLog() {
    static std::vector<Logged> log;
    return log;
}
inline Behaviour& windowBehaviour() {
    static Behaviour b;
    return b;
}
inline DialogBehaviour& dialogBehaviour() {
    static DialogBehaviour b;
    return b;
}

inline LRESULT loggingWindowProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    messageLog().push_back({h, m, w, l});
    if (windowBehaviour())
        if (const std::optional<LRESULT> answer = windowBehaviour()(h, m, w, l)) return *answer;
    return DefWindowProc(h, m, w, l);
}

inline BOOL loggingDialogProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    messageLog().push_back({h, m, w, l});
    if (m == WM_INITDIALOG && !dialogBehaviour()) return TRUE;
    return dialogBehaviour() ? dialogBehaviour()(h, m, w, l) : FALSE;
}

// The WM_COMMAND messages of the log, as (id, notification, control) triples.
struct Command {
    WORD id = 0;
    WORD notification = 0;
    HWND control = 0;
    friend bool operator==(const Command&, const Command&) = default;
};

inline std::vector<Command> commands(HWND to = 0) {
    std::vector<Command> out;
    for (const Logged& m : messageLog())
        if (m.message == WM_COMMAND && (to == 0 || m.hwnd == to))
            out.push_back({WORD(m.wParam), HIWORD(DWORD(m.lParam)), LOWORD(DWORD(m.lParam))});
    return out;
}

inline std::vector<Logged> messagesOf(UINT message) {
    std::vector<Logged> out;
    for (const Logged& m : messageLog())
        if (m.message == message) out.push_back(m);
    return out;
}

// A double click as the window system delivers it: press, release, then the double-click event
// (QTest's own double click sends no press first, so an item view does not take it as one).
inline void doubleClick(QWidget* widget, QPoint at) {
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline constexpr const char* kClassName = "UserTestWindow";

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        messageLog().clear();
        windowBehaviour() = nullptr;
        dialogBehaviour() = nullptr;
    }
    void TearDown() override {
        resetUser();
        messageLog().clear();
        windowBehaviour() = nullptr;
        dialogBehaviour() = nullptr;
    }

    static ATOM registerTestClass(UINT style = CS_HREDRAW | CS_VREDRAW, LPCSTR menu = nullptr) {
        WNDCLASS wc;
        wc.style = style;
        wc.lpfnWndProc = loggingWindowProc;
        wc.hInstance = 1;
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszMenuName = menu;
        wc.lpszClassName = kClassName;
        return RegisterClass(&wc);
    }

    // A shown top-level window of the test class, `width` x `height` pixels of frame.
    static HWND makeWindow(int width = 480, int height = 360, UINT style = CS_HREDRAW | CS_VREDRAW,
                           LPCSTR menu = nullptr) {
        registerTestClass(style, menu);
        const HWND h = CreateWindow(kClassName, "Test", WS_OVERLAPPEDWINDOW, 20, 20, width, height,
                                    0, 0, 1, nullptr);
        ShowWindow(h, SW_SHOWNORMAL);
        UpdateWindow(h);
        pumpMessages();
        return h;
    }

    static HWND makeChild(HWND parent, LPCSTR className, LPCSTR text, DWORD style, int id,
                          int x = 10, int y = 10, int cx = 120, int cy = 24) {
        return CreateWindow(className, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent,
                            HMENU(id), 1, nullptr);
    }
};

} // namespace usertest
