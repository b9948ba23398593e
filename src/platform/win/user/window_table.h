// The USER stand-in's own records: classes, windows and the state of built-in controls.
//
// Internal to platform/win/user. A WindowRecord is the truth about a window (style, text, id,
// control state, invalid area); its Qt widget mirrors it. Records are found by handle; a record
// lives from CreateWindow until DestroyWindow has sent WM_NCDESTROY. Children are kept in
// creation order, which is the dialog manager's order too.
#pragma once

#include "platform/win/user/dialog.h"
#include "platform/win/user/dialog_units.h"
#include "platform/win/user/message_queue.h"
#include "platform/win/user/window.h"

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace win {

class DrawingRecorder;

namespace detail {

enum class ControlKind : uint8_t {
    None,
    Dialog,
    Button,
    Static,
    Edit,
    ListBox,
    ComboBox,
    ScrollBar
};

struct ClassRecord {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    std::string menuName;
    ControlKind kind = ControlKind::None;
};

struct ListItem {
    std::string text;
    DWORD data = 0;
};

// Built-in controls' state; each kind uses its own fields.
struct ControlState {
    WORD check = 0;                                  // buttons: BM_GETCHECK
    std::vector<ListItem> items;                     // list and combo boxes
    int selection = -1;                              // list and combo boxes; -1 none
    int textLimit = 0;                               // edits: 0 is the default limit
    int scrollMin = 0, scrollMax = 0, scrollPos = 0; // scroll bars
};

struct UpdateState {
    bool pending = false;
    RECT rect{}; // client coordinates; the bounding rectangle of everything invalidated
    bool erase = false;
};

struct DialogState {
    DLGPROC proc = nullptr;
    std::string templateName;
    BaseUnits units{};
    bool ended = false;
    int result = 0;
    HWND owner = 0;
};

struct WindowRecord {
    HWND handle = 0;
    HWND parent = 0; // a child's parent, or a top-level window's owner
    uint64_t sequence = 0;
    const ClassRecord* windowClass = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    WORD id = 0;
    HINSTANCE instance = 0;
    std::string text;
    HMENU menu = 0;
    ControlKind kind = ControlKind::None;
    ControlState control{};
    UpdateState update{};
    std::unique_ptr<DialogState> dialog;
    QPointer<QWidget> widget; // the client area (children live in it), or the control
    QPointer<QWidget> frame;  // a top-level window's frame; the widget itself for a child
    QImage backing;           // client-area image of a window that is not a control
    int clientWidth = 0, clientHeight = 0;
    DrawingRecorder* recorder = nullptr;
    bool destroying = false;
    bool shownOnce = false;
    bool acceptsFiles = false; // DragAcceptFiles: drops of files become WM_DROPFILES

    bool isChild() const { return style & WS_CHILD; }
    bool isControl() const { return kind != ControlKind::None && kind != ControlKind::Dialog; }
};

WindowRecord* findWindow(HWND window);
std::vector<HWND> childrenOf(HWND parent); // creation order
std::vector<HWND> allWindows();
const ClassRecord* findClass(std::string_view name);
void addClass(ClassRecord record);
MessageQueue& queue();
HWND windowOfWidget(const QWidget* widget); // the window a widget (or one of its ancestors) shows

// Drops every window, class of the program's and queued message (test isolation).
void resetWindows();

} // namespace detail
} // namespace win
