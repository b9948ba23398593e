/*
 * Keeps the windows and their classes in one table and carries the platform's window calls over to
 * Qt widgets and window messages. CreateWindow puts a record under a new handle, builds its
 * widgets, sends WM_CREATE and then shows the window; DestroyWindow hides it, tells its procedure,
 * destroys its children and drops the record. The calls in between find the record by handle, and
 * send a message where the procedure has to know. A procedure may destroy its own window during a
 * send, so a record pointer need not outlast one. Resizes reported by Qt arrive in clientResized,
 * which also renews the backing image.
 */
#include "platform/win/user/window.h"

#include "platform/win/user/gdi.h"
#include "platform/win/user/handle_table.h"
#include "platform/win/user/host_widgets.h"
#include "platform/win/user/icons.h"
#include "platform/win/user/menu.h"
#include "platform/win/user/message_loop.h"
#include "platform/win/user/resources.h"
#include "platform/win/user/user_internal.h"
#include "platform/win/user/user_text.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace win {

namespace detail {

namespace {

constexpr const char* kHandleProperty = "win.hwnd";

constexpr HWND kFirstWindow = 0x0100;
constexpr HWND kLastWindow = 0xFFFF;

struct WindowTable {
    HandleTable<HWND, std::unique_ptr<WindowRecord>> windows{kFirstWindow, kLastWindow};
    // Goes up with each window made and is not turned back by resetWindows, so childrenOf can
    // order by age whatever the handle numbers are.
    uint64_t nextSequence = 1;
    // Held by pointer because window records refer to their class by address, which must stay the
    // same while the vector grows.
    std::vector<std::unique_ptr<ClassRecord>> classes;
    bool systemClassesRegistered = false;
    MessageQueue queue;
    HWND lastFocus = 0;
};

WindowTable& table() {
    static WindowTable t;
    return t;
}

std::vector<std::unique_ptr<ClassRecord>>& classes() {
    WindowTable& t = table();
    if (!t.systemClassesRegistered) {
        // Set before the call, so that a class lookup made during the registration finds the flag
        // up and does not start it a second time.
        t.systemClassesRegistered = true;
        registerSystemClasses();
    }
    return t.classes;
}

int menuBarHeight(const WindowRecord& record) {
    if (record.isChild() || !record.frame || !record.frame->layout()) return 0;
    QWidget* bar = record.frame->layout()->menuBar();
    return bar ? bar->sizeHint().height() : 0;
}

QColor backgroundOf(const WindowRecord& record) {
    QColor colour(Qt::white);
    windowBackground(record, colour);
    return colour;
}

void applyWindowText(WindowRecord& record) {
    if (record.isControl())
        applyControlText(record);
    else if (!record.isChild() && record.frame)
        record.frame->setWindowTitle(QString::fromStdString(record.text));
}

// Qt::CustomizeWindowHint drops Qt's default buttons, so a frame has just those added here.
// WS_OVERLAPPED is zero and cannot be tested; a window counts as overlapped when WS_POPUP is
// absent. The minimize and maximize bits, which share their values with WS_GROUP and WS_TABSTOP,
// count only then. A WS_POPUP | WS_SYSMENU dialog thus gets a title, a system menu and a close
// button.
Qt::WindowFlags frameFlags(const WindowRecord& record) {
    Qt::WindowFlags flags = record.kind == ControlKind::Dialog ? Qt::Dialog : Qt::Window;
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    const bool overlapped = !(record.style & WS_POPUP);
    if ((record.style & WS_SYSMENU) || (overlapped && record.kind != ControlKind::Dialog))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (overlapped && (record.style & WS_MINIMIZEBOX)) flags |= Qt::WindowMinimizeButtonHint;
    if (overlapped && (record.style & WS_MAXIMIZEBOX)) flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

// A frame without a sizing border keeps the size the program gives it.
void sizeFrame(WindowRecord& record, int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (record.style & WS_THICKFRAME)
        record.frame->resize(width, height);
    else
        record.frame->setFixedSize(width, height);
}

// The order matters: attachMenuBar is given only the record, so frame and client must be in it by
// then, and the bar's height is needed before the client size can be set. With cy 300 and a bar 22
// high the client height is 278.
void buildTopLevel(WindowRecord& record, int x, int y, int cx, int cy) {
    const WindowRecord* owner = findWindow(record.parent);
    QWidget* ownerFrame = owner ? owner->frame.data() : nullptr;
    auto* frame = new FrameWidget(record.handle, ownerFrame, frameFlags(record));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* client = new ClientWidget(record.handle, frame);
    layout->addWidget(client);
    if (record.kind != ControlKind::Dialog) {
        // The window itself has the focus until the user or the program moves it, as on the
        // platform, so that the first Tab goes to the first control (Qt would give the focus to
        // the first control as soon as the window is activated). A click on the client area
        // takes it back there.
        client->setFocusPolicy(Qt::ClickFocus);
        client->setFocus(Qt::OtherFocusReason);
    }
    record.frame = frame;
    record.widget = client;
    frame->setWindowTitle(QString::fromStdString(record.text));
    if (record.windowClass && record.windowClass->icon)
        frame->setWindowIcon(iconFor(record.windowClass->icon));

    if (!record.menu && record.windowClass && !record.windowClass->menuName.empty())
        record.menu = LoadMenu(record.windowClass->instance, record.windowClass->menuName.c_str());
    const int menuHeight = attachMenuBar(record);

    const QRect screen = QApplication::primaryScreen()
                             ? QApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 800, 600);
    if (cx == CW_USEDEFAULT || cy == CW_USEDEFAULT) {
        cx = screen.width() * 2 / 3;
        cy = screen.height() * 2 / 3;
    }
    sizeFrame(record, cx, cy);
    if (x != CW_USEDEFAULT) frame->move(x, y);
    record.clientWidth = std::max(cx, 0);
    record.clientHeight = std::max(cy - menuHeight, 0);
}

// The backing image at the new size, keeping what was drawn where it still fits. It has the
// screen's pixels, not the program's: on a screen of two device pixels to the client pixel
// (QT_SCALE_FACTOR=2, a high-density display) text is drawn at the screen's resolution and stays
// sharp, and a line's pixel is a square of device pixels.
void resizeBacking(WindowRecord& record, int width, int height) {
    const qreal scale = record.widget ? record.widget->devicePixelRatioF() : 1.0;
    // Rounded up so that the last client pixel is covered: 101 pixels at scale 1.5 need 152. At
    // least 1, since an image of no width or height is null, and clientResized takes a null
    // backing as one still to be made.
    QImage next(std::max(int(std::ceil(width * scale)), 1),
                std::max(int(std::ceil(height * scale)), 1), QImage::Format_RGB32);
    next.setDevicePixelRatio(scale);
    next.fill(backgroundOf(record));
    if (!record.backing.isNull()) {
        QPainter painter(&next);
        // Each image carries its own pixel ratio, so the old picture keeps its size in client
        // pixels when the density has changed.
        painter.drawImage(0, 0, record.backing);
    }
    record.backing = next;
    record.clientWidth = width;
    record.clientHeight = height;
}

// The smallest size the user may give the window, as its procedure answers WM_GETMINMAXINFO.
void askTrackSize(HWND window) {
    const QRect screen = QApplication::primaryScreen()
                             ? QApplication::primaryScreen()->availableGeometry()
                             : QRect(0, 0, 800, 600);
    MINMAXINFO info;
    info.ptMaxSize = info.ptMaxTrackSize = POINT{screen.width(), screen.height()};
    info.ptMinTrackSize = POINT{1, 1};
    SendMessage(window, WM_GETMINMAXINFO, 0, &info);
    const WindowRecord* record = findWindow(window);
    if (!record || !record->frame) return;
    record->frame->setMinimumSize(std::max(info.ptMinTrackSize.x, 1),
                                  std::max(info.ptMinTrackSize.y, 1));
}

// The backing image again at the screen's present density, and all of it to be painted again.
void rescaleBacking(HWND window) {
    // Calls resizeBacking directly, as clientResized would see the same width and height and
    // return at once. The program gets no WM_SIZE for this, since its client pixels are as many as
    // before.
    WindowRecord* record = findWindow(window);
    if (!record || record->isControl()) return;
    resizeBacking(*record, record->clientWidth, record->clientHeight);
    invalidate(*record, nullptr, true);
}

} // namespace

// The table owns the record. The pointer holds until DestroyWindow erases the entry, however many
// other windows are added meanwhile.
WindowRecord* findWindow(HWND window) {
    const std::unique_ptr<WindowRecord>* record = table().windows.find(window);
    return record ? record->get() : nullptr;
}

// Direct children only, oldest first; windows that merely have an owner are left out. The result
// is a copy of the handles, so the caller may destroy windows while going through it.
std::vector<HWND> childrenOf(HWND parent) {
    std::vector<const WindowRecord*> found;
    for (const auto& [handle, record] : table().windows.records())
        if (record->isChild() && record->parent == parent) found.push_back(record.get());
    std::sort(found.begin(), found.end(),
              [](auto* a, auto* b) { return a->sequence < b->sequence; });
    std::vector<HWND> handles;
    for (const WindowRecord* r : found) handles.push_back(r->handle);
    return handles;
}

std::vector<HWND> allWindows() {
    std::vector<HWND> handles;
    for (const auto& [handle, record] : table().windows.records()) handles.push_back(handle);
    return handles;
}

const ClassRecord* findClass(std::string_view name) {
    for (const auto& c : classes())
        if (sameResourceName(c->name, name)) return c.get();
    return nullptr;
}

void addClass(ClassRecord record) {
    table().classes.push_back(std::make_unique<ClassRecord>(std::move(record)));
}

MessageQueue& queue() {
    return table().queue;
}

// Climbs from the widget through its parents, so a part inside a control, such as the line editor
// in a combo box, yields the control's handle. The result is 0 when no widget on the way carries
// one.
HWND windowOfWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(kHandleProperty);
        if (value.isValid()) return HWND(value.toUInt());
    }
    return 0;
}

void clientResized(HWND window, int width, int height) {
    WindowRecord* record = findWindow(window);
    if (!record || record->isControl()) return;
    width = std::max(width, 0);
    height = std::max(height, 0);
    // One change can arrive twice, from MoveWindow and from the client widget's onResize; the
    // second finds the size already recorded and returns, so the procedure gets one WM_SIZE.
    if (width == record->clientWidth && height == record->clientHeight && !record->backing.isNull())
        return;
    const int oldWidth = record->clientWidth, oldHeight = record->clientHeight;

    resizeBacking(*record, width, height);

    const UINT classStyle = record->windowClass ? record->windowClass->style : 0;
    const bool redrawAll = ((classStyle & CS_HREDRAW) && width != oldWidth) ||
                           ((classStyle & CS_VREDRAW) && height != oldHeight);
    if (redrawAll) {
        invalidate(*record, nullptr, true);
    } else {
        // Only what came into view needs painting. From 100 by 80 to 120 by 90 these are the
        // strips (100,0)-(120,90) and (0,80)-(120,90); a smaller window invalidates nothing.
        if (width > oldWidth) {
            const RECT strip{oldWidth, 0, width, height};
            invalidate(*record, &strip, true);
        }
        if (height > oldHeight) {
            const RECT strip{0, oldHeight, width, height};
            invalidate(*record, &strip, true);
        }
    }
    const bool maximized = record->frame && !record->isChild() && record->frame->isMaximized();
    // The last step, since the procedure may destroy the window. Width is in the low word: 120 by
    // 90 is sent as 0x005A0078.
    SendMessage(window, WM_SIZE, maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
                LPARAM(MAKELONG(WORD(width), WORD(height))));
}

// Top-level windows go first and take their children with them in the usual order; the second pass
// catches whatever is left, and a handle already gone is just refused. Classes follow the windows,
// whose records point at them. Kind None marks the program's own classes; the system ones stay,
// because their registration flag stays set and they would not be registered again.
void resetWindows() {
    for (HWND h : allWindows())
        if (const WindowRecord* r = findWindow(h); r && !r->isChild()) DestroyWindow(h);
    for (HWND h : allWindows()) DestroyWindow(h);
    WindowTable& t = table();
    std::erase_if(t.classes, [](const auto& c) { return c->kind == ControlKind::None; });
    t.queue = MessageQueue{};
    t.lastFocus = 0;
}

void noteFocus(HWND window) {
    table().lastFocus = window;
}

} // namespace detail

using namespace detail;

// Fails with 0 for a name in use, a system class's too, as findClass searches both. A menu given
// as an integer id is dropped, since menus are found by name.
ATOM RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
        !*wc->lpszClassName)
        return 0;
    if (findClass(wc->lpszClassName)) return 0;
    ClassRecord record;
    record.name = wc->lpszClassName;
    record.style = wc->style;
    record.proc = wc->lpfnWndProc;
    record.instance = wc->hInstance;
    record.icon = wc->hIcon;
    record.cursor = wc->hCursor;
    record.background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) record.menuName = wc->lpszMenuName;
    addClass(std::move(record));
    return ATOM(0xC000 + table().classes.size());
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    if (!className || IS_INTRESOURCE(className)) return FALSE;
    const ClassRecord* found = findClass(className);
    if (!found || found->kind != ControlKind::None) return FALSE;
    // A class in use must stay, as the windows hold a bare pointer to it.
    for (const auto& [handle, record] : table().windows.records())
        if (record->windowClass == found) return FALSE;
    std::erase_if(table().classes, [found](const auto& c) { return c.get() == found; });
    return TRUE;
}

HWND CreateWindow(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU menuOrId, HINSTANCE instance, const void* param) {
    ensureApplication();
    if (!className || IS_INTRESOURCE(className)) return 0;
    const ClassRecord* windowClass = findClass(className);
    if (!windowClass) return 0;
    WindowRecord* parentRecord = findWindow(parent);
    if (parent && !parentRecord) return 0;
    if ((style & WS_CHILD) && !parentRecord) return 0;

    auto owned = std::make_unique<WindowRecord>();
    WindowRecord& record = *owned;
    const HWND handle = table().windows.allocate();
    if (handle == 0) return 0;
    record.handle = handle;
    record.parent = parent;
    record.sequence = table().nextSequence++;
    record.windowClass = windowClass;
    record.proc = windowClass->proc;
    record.kind = windowClass->kind;
    // WS_VISIBLE is held back so that ShowWindow at the end finds the window hidden, marks it to
    // be painted and sends WM_SHOWWINDOW.
    record.style = style & ~WS_VISIBLE;
    record.instance = instance;
    record.text = windowName ? windowName : "";
    // One argument with two meanings: a child's id, kept in 16 bits so that -1 becomes 0xFFFF, or
    // a top-level window's menu.
    if (style & WS_CHILD)
        record.id = WORD(menuOrId);
    else
        record.menu = menuOrId;
    // In the table before any widget is made or message sent, because later steps find the window
    // by handle. `record` stays good after the move, which passes on only the pointer.
    table().windows.put(handle, std::move(owned));

    if (record.isChild()) {
        if (x == CW_USEDEFAULT) x = y = 0;
        if (cx == CW_USEDEFAULT) cx = cy = 0;
        QWidget* parentWidget = parentRecord->widget.data();
        if (record.isControl()) {
            record.widget = createControlWidget(record, parentWidget);
        } else {
            record.widget = new ClientWidget(handle, parentWidget);
        }
        record.frame = record.widget;
        const QSize size = controlSize(record, std::max(cx, 0), std::max(cy, 0));
        record.widget->setGeometry(x, y, size.width(), size.height());
        record.clientWidth = size.width();
        record.clientHeight = size.height();
        // Hidden explicitly, or Qt would show the child along with its parent.
        record.widget->setVisible(false);
    } else {
        buildTopLevel(record, x, y, cx, cy);
    }
    record.widget->setProperty(kHandleProperty, uint(handle));
    record.frame->setProperty(kHandleProperty, uint(handle));
    if (windowClass->cursor) record.widget->setCursor(cursorShape(windowClass->cursor));
    if (record.isChild() && (style & WS_DISABLED)) record.widget->setEnabled(false);
    if (!record.isControl()) {
        auto* client = static_cast<ClientWidget*>(record.widget.data());
        // Set after the first sizing, so that building the window does not send WM_SIZE ahead of
        // WM_CREATE. The callbacks keep the handle, which findWindow can check, not a record that
        // may be gone.
        client->onResize = [handle](int w, int h) { clientResized(handle, w, h); };
        client->onScaleChange = [handle] { rescaleBacking(handle); };
        resizeBacking(record, record.clientWidth, record.clientHeight);
    }

    CREATESTRUCT create;
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menuOrId;
    create.hwndParent = parent;
    create.x = x;
    create.y = y;
    create.cx = cx;
    create.cy = cy;
    create.style = style;
    create.lpszName = windowName;
    create.lpszClass = className;
    const PointerParam createParam(&create);
    // An answer of -1 refuses the window; it is then destroyed in the normal way, WM_DESTROY
    // included.
    if (SendMessage(handle, WM_CREATE, 0, createParam.value()) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    // The procedure may have destroyed the window itself, after which `record` refers to nothing.
    if (!findWindow(handle)) return 0;
    if (!record.isChild() && (style & WS_THICKFRAME)) askTrackSize(handle);
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND window) {
    WindowRecord* record = findWindow(window);
    if (!record || record->destroying) return FALSE;
    // Raised first, so a procedure that calls DestroyWindow again while handling WM_DESTROY gets
    // FALSE instead of a second round. The window hears WM_DESTROY while its children still exist
    // and WM_NCDESTROY after they have been destroyed.
    record->destroying = true;
    if (record->frame) record->frame->hide();
    SendMessage(window, WM_DESTROY, 0, 0);
    for (HWND child : childrenOf(window)) DestroyWindow(child);
    SendMessage(window, WM_NCDESTROY, 0, 0);
    // Done after the last message, since the procedure can still set timers or post while handling
    // it, and before the handle leaves the table.
    killTimersOf(window);
    queue().forgetWindow(window);
    forgetDeviceContexts(window);
    forgetMenusOf(window);
    record = findWindow(window);
    if (!record) return TRUE;
    // Guarded, as Qt may have deleted the frame already together with its parent. Deletion waits
    // for the event loop because this call may come from one of the widget's own event handlers;
    // without the property, the waiting frame no longer leads windowOfWidget to the old handle.
    QPointer<QWidget> frame = record->frame;
    if (table().lastFocus == window) table().lastFocus = 0;
    table().windows.erase(window);
    if (frame) {
        frame->setProperty(kHandleProperty, QVariant());
        frame->deleteLater();
    }
    return TRUE;
}

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* record = findWindow(window);
    if (!record) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    // BeginPaint and EndPaint with nothing drawn between them validate the window; otherwise its
    // WM_PAINT would come again and again.
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return eraseBackground(HDC(wParam)) ? 1 : 0;
    case WM_SETTEXT: {
        const char* text = paramPointer<const char>(lParam);
        record->text = text ? text : "";
        applyWindowText(*record);
        return TRUE;
    }
    case WM_GETTEXT:
        return copyTextBounded(record->text, paramPointer<char>(lParam), int(wParam));
    case WM_GETTEXTLENGTH:
        return LRESULT(record->text.size());
    default:
        return 0;
    }
}

BOOL IsWindow(HWND window) {
    return findWindow(window) ? TRUE : FALSE;
}

// WS_MAXIMIZE counts only while the window has not been shown before and the command is SW_SHOW or
// SW_SHOWNORMAL. WM_SHOWWINDOW is sent only when WS_VISIBLE changed, so showing a window twice
// sends it once. The result tells whether the window was visible before, not whether the call
// worked.
BOOL ShowWindow(HWND window, int command) {
    WindowRecord* record = findWindow(window);
    if (!record) return FALSE;
    const bool wasVisible = record->style & WS_VISIBLE;
    if (command == SW_HIDE) {
        record->style &= ~WS_VISIBLE;
        record->frame->hide();
    } else {
        record->style |= WS_VISIBLE;
        QWidget* frame = record->frame;
        // A child is shown as it is whatever the command; a top-level window's other commands
        // end in the same show.
        if (record->isChild()) { // NOLINT(bugprone-branch-clone)
            frame->show();
        } else if (command == SW_SHOWMAXIMIZED ||
                   (!record->shownOnce && (record->style & WS_MAXIMIZE) &&
                    (command == SW_SHOW || command == SW_SHOWNORMAL))) {
            frame->showMaximized();
        } else if (command == SW_SHOWMINIMIZED || command == SW_MINIMIZE ||
                   command == SW_SHOWMINNOACTIVE) {
            frame->showMinimized();
        } else if (command == SW_SHOWNORMAL || command == SW_RESTORE) {
            frame->showNormal();
        } else {
            frame->show();
        }
        record->shownOnce = true;
        if (!wasVisible && !record->isControl()) invalidate(*record, nullptr, true);
    }
    const bool visible = record->style & WS_VISIBLE;
    if (visible != wasVisible) SendMessage(window, WM_SHOWWINDOW, visible ? 1 : 0, 0);
    return wasVisible ? TRUE : FALSE;
}

// A child is visible only when its own bit and those of all its ancestors up to the top-level
// window are set. Leaving the loop means an unknown handle or a parent that is gone.
BOOL IsWindowVisible(HWND window) {
    for (const WindowRecord* r = findWindow(window); r;
         r = r->isChild() ? findWindow(r->parent) : nullptr) {
        if (!(r->style & WS_VISIBLE)) return FALSE;
        if (!r->isChild()) return TRUE;
    }
    return FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable) {
    WindowRecord* record = findWindow(window);
    if (!record) return FALSE;
    const bool wasDisabled = record->style & WS_DISABLED;
    if (enable)
        record->style &= ~WS_DISABLED;
    else
        record->style |= WS_DISABLED;
    // A top-level window is kept from input by its modal dialogs, not greyed as Qt would grey it.
    if (record->isChild()) record->widget->setEnabled(enable != 0);
    // Equal means a change here, as one side says disabled and the other enable: for a disabled
    // window being enabled both are true, for an enabled one being disabled both are false.
    // Enabling an enabled window sends nothing.
    if (wasDisabled == bool(enable)) SendMessage(window, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
    const WindowRecord* record = findWindow(window);
    return record && !(record->style & WS_DISABLED) ? TRUE : FALSE;
}

void MoveWindow(HWND window, int x, int y, int cx, int cy, BOOL repaint) {
    WindowRecord* record = findWindow(window);
    if (!record) return;
    cx = std::max(cx, 0);
    if (record->isChild()) {
        const QSize size = controlSize(*record, cx, std::max(cy, 0));
        record->widget->setGeometry(x, y, size.width(), size.height());
        // A control has no backing image, so its size is only noted; other children go through
        // clientResized for a new image and WM_SIZE.
        if (record->isControl()) {
            record->clientWidth = size.width();
            record->clientHeight = size.height();
        } else {
            clientResized(window, size.width(), size.height());
        }
        if (repaint) record->widget->update();
    } else {
        sizeFrame(*record, cx, cy);
        record->frame->move(x, y);
        // The frame's size as the host gave it: not below the window's smallest tracking size.
        const QSize given = record->frame->size();
        clientResized(window, given.width(), std::max(given.height() - menuBarHeight(*record), 0));
    }
}

void SetWindowText(HWND window, LPCSTR text) {
    // Goes through the window procedure, so that a program can handle the text itself; null
    // becomes an empty text.
    SendMessage(window, WM_SETTEXT, 0, text ? text : "");
}

int GetWindowText(HWND window, LPSTR buffer, int maxCount) {
    if (!buffer || maxCount <= 0) return 0;
    buffer[0] = '\0';
    return int(SendMessage(window, WM_GETTEXT, WPARAM(std::min(maxCount, 0xFFFF)),
                           static_cast<void*>(buffer)));
}

int GetWindowTextLength(HWND window) {
    return int(SendMessage(window, WM_GETTEXTLENGTH, 0, 0));
}

void GetClientRect(HWND window, RECT* rect) {
    const WindowRecord* record = findWindow(window);
    if (!rect) return;
    *rect = record ? RECT{0, 0, record->clientWidth, record->clientHeight} : RECT{};
}

void GetWindowRect(HWND window, RECT* rect) {
    const WindowRecord* record = findWindow(window);
    if (!rect) return;
    if (!record || !record->frame) {
        *rect = RECT{};
        return;
    }
    // The right and bottom edges lie one past the last pixel, so they are added up from the size:
    // for a left edge of 10 and a width of 100, QRect's right() would give 109, not 110.
    QRect r = record->isChild()
                  ? QRect(record->widget->mapToGlobal(QPoint(0, 0)), record->widget->size())
                  : QRect(record->frame->pos(), record->frame->size()); // as MoveWindow takes it
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

WORD GetWindowWord(HWND window, int index) {
    const WindowRecord* record = findWindow(window);
    if (!record) return 0;
    switch (index) {
    case GWW_HINSTANCE:
        return record->instance;
    case GWW_HWNDPARENT:
        return record->parent;
    case GWW_ID:
        return record->id;
    default:
        return 0;
    }
}

HWND GetParent(HWND window) {
    const WindowRecord* record = findWindow(window);
    return record ? record->parent : 0;
}

int GetDlgCtrlID(HWND window) {
    const WindowRecord* record = findWindow(window);
    return record && record->isChild() ? int(record->id) : 0;
}

HWND SetFocus(HWND window) {
    const HWND previous = GetFocus();
    WindowRecord* record = findWindow(window);
    if (!record) return previous;
    record->widget->setFocus(Qt::OtherFocusReason);
    // Noted after Qt's own move, so that the window asked for is the last one recorded.
    noteFocus(window);
    return previous;
}

HWND GetFocus() {
    // The latest of the program's SetFocus, the dialog manager's moves and Qt's own focus changes
    // (noted as they happen): Qt carries out a move into a window that is still being activated
    // only later, where the platform's is done at once.
    if (IsWindow(table().lastFocus)) return table().lastFocus;
    if (QApplication::instance())
        if (QWidget* focus = QApplication::focusWidget()) return windowOfWidget(focus);
    return 0;
}

int GetSystemMetrics(int index) {
    ensureApplication();
    QScreen* screen = QApplication::primaryScreen();
    const QRect whole = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    const QRect available = screen ? screen->availableGeometry() : whole;
    QStyle* style = QApplication::style();
    const int caption = style->pixelMetric(QStyle::PM_TitleBarHeight);
    switch (index) {
    case SM_CXSCREEN:
        return whole.width();
    case SM_CYSCREEN:
        return whole.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return style->pixelMetric(QStyle::PM_ScrollBarExtent);
    case SM_CYCAPTION:
        return caption;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    // Measured on a throwaway bar, which needs an entry for its height to take in the menu font.
    case SM_CYMENU: {
        QMenuBar bar;
        bar.addMenu(QStringLiteral("&File"));
        return bar.sizeHint().height();
    }
    case SM_CXFULLSCREEN:
        return available.width();
    case SM_CYFULLSCREEN:
        return available.height() - caption;
    default:
        return 0;
    }
}

} // namespace win
