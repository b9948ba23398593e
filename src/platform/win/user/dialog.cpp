/*
 * Builds a modal dialog from a template, runs it until it is ended, and gives dialog procedures
 * their calls for reaching controls by id. DialogBoxParam creates the frame, attaches a
 * DialogState to its window record, adds the controls, sends WM_INITDIALOG and waits in a modal
 * loop. Meanwhile dialogWindowProc offers messages to the procedure before the defaults, and
 * DialogKeys, a filter on the whole application, turns keys into commands and focus moves.
 * EndDialog leaves a mark and a result in the DialogState, where the loop's test finds them.
 */
#include "platform/win/user/dialog.h"

#include "platform/win/messagebox.h"
#include "platform/win/user/dialog_navigation.h"
#include "platform/win/user/gdi.h"
#include "platform/win/user/message_loop.h"
#include "platform/win/user/resources.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user_internal.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <memory>
#include <vector>

namespace win {

namespace detail {

namespace {

struct DialogHook {
    std::string name;
    std::function<void(HWND)> hook;
};

std::vector<DialogHook>& hooks() {
    static std::vector<DialogHook> list;
    return list;
}

// The pointer leads into the list and dies with the next change to it, so a caller that runs the
// hook must copy it first.
const std::function<void(HWND)>* hookFor(std::string_view name) {
    for (const DialogHook& h : hooks())
        if (sameResourceName(h.name, name)) return &h.hook;
    return nullptr;
}

// Works from the record's style bits, not from what is on screen, so the answer is the same while
// the dialog is still hidden. The button kind is read for every control but used for buttons
// alone, because the same low bits mean other things in other classes.
DialogItem itemOf(const WindowRecord& r) {
    DialogItem item;
    item.id = r.id;
    item.style = r.style;
    item.enabled = !(r.style & WS_DISABLED);
    item.visible = (r.style & WS_VISIBLE) != 0;
    const DWORD buttonKind = r.style & BS_KINDMASK;
    switch (r.kind) {
    case ControlKind::Button:
        item.takesFocus = buttonKind != BS_GROUPBOX;
        item.isPushButton = buttonKind == BS_PUSHBUTTON || buttonKind == BS_DEFPUSHBUTTON;
        item.isDefaultPushButton = buttonKind == BS_DEFPUSHBUTTON;
        item.isRadioButton = buttonKind == BS_RADIOBUTTON || buttonKind == BS_AUTORADIOBUTTON;
        item.checked = r.control.check != 0;
        break;
    case ControlKind::Edit:
    case ControlKind::ListBox:
    case ControlKind::ComboBox:
        item.wantsArrows = true;
        break;
    // Unlike an edit or a list, a scroll bar is a focus candidate here only when it has
    // WS_TABSTOP.
    case ControlKind::ScrollBar:
        item.wantsArrows = true;
        item.takesFocus = (r.style & WS_TABSTOP) != 0;
        break;
    default:
        item.takesFocus = false;
        break;
    }
    return item;
}

// The two lists run in parallel: an index that the navigation functions return for items is also
// the index of its handle.
struct DialogControls {
    std::vector<HWND> handles;
    std::vector<DialogItem> items;
};

// A snapshot. Enabling, hiding or checking a control does not reach it, so it is taken again for
// each key and again after WM_INITDIALOG.
DialogControls controlsOf(HWND dialog) {
    DialogControls c;
    c.handles = childrenOf(dialog);
    for (HWND h : c.handles) c.items.push_back(itemOf(*findWindow(h)));
    return c;
}

// The dialog manager's focus moves (the first control, Tab, arrows) select the whole text of an
// edit, so that what the user types next replaces it; a click puts the caret where it falls.
void focusControl(HWND control, Qt::FocusReason reason) {
    WindowRecord* r = findWindow(control);
    if (!r || !r->widget) return;
    r->widget->setFocus(reason);
    noteFocus(control);
    if (auto* edit = qobject_cast<QLineEdit*>(r->widget.data())) edit->selectAll();
}

bool isPushButton(const WindowRecord& r) {
    const DWORD kind = r.style & BS_KINDMASK;
    return r.kind == ControlKind::Button && (kind == BS_PUSHBUTTON || kind == BS_DEFPUSHBUTTON);
}

// The default button's heavy frame goes with the focus: a focused push button is the one Enter
// presses, so it wears the frame; elsewhere the template's default push button does.
void showDefaultButton(HWND dialog, HWND focused) {
    const WindowRecord* focusedRecord = findWindow(focused);
    // A focus outside this dialog, or on anything but a push button, falls back to the template's
    // default. With OK as default, focus on Cancel gives Cancel the frame and takes it from OK;
    // focus on an edit gives it back to OK.
    const bool onPushButton =
        focusedRecord && focusedRecord->parent == dialog && isPushButton(*focusedRecord);
    for (HWND h : childrenOf(dialog)) {
        const WindowRecord* r = findWindow(h);
        auto* button = r ? qobject_cast<QPushButton*>(r->widget.data()) : nullptr;
        if (!button || !isPushButton(*r)) continue;
        button->setDefault(onPushButton ? h == focused
                                        : (r->style & BS_KINDMASK) == BS_DEFPUSHBUTTON);
    }
}

bool isRadioButton(HWND h) {
    const WindowRecord* r = findWindow(h);
    const DWORD kind = r ? r->style & BS_KINDMASK : 0;
    return r && r->kind == ControlKind::Button &&
           (kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON);
}

// The high word 0 equals BN_CLICKED, so the procedure handles a key just as it handles a click on
// the button.
void sendCommand(HWND dialog, WORD id, HWND control) {
    SendMessage(dialog, WM_COMMAND, id, LPARAM(MAKELONG(control, 0)));
}

// The dialog manager's keys, for key presses that reach any widget of one dialog.
class DialogKeys : public QObject {
public:
    explicit DialogKeys(HWND dialog) : dialog_(dialog) {}

protected:
    // Returning true swallows the event, false lets the widget have it. The filter sees the events
    // of the whole application, so the window test confines it to its own dialog; with nested
    // dialogs each filter leaves the other's keys alone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::FocusIn) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        const WindowRecord* dialog = findWindow(dialog_);
        if (!widget || !dialog || !dialog->frame || widget->window() != dialog->frame) return false;
        if (event->type() == QEvent::FocusIn) {
            // The platform always marks the focused control, not only after a Tab.
            dialog->frame->setAttribute(Qt::WA_KeyboardFocusChange);
            showDefaultButton(dialog_, windowOfWidget(widget));
            return false;
        }
        if (QApplication::activePopupWidget()) return false; // an open combo box list has the keys
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is left out of the mask, since Shift+Tab must get through to arrive as
        // Key_Backtab.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        return handle(key->key());
    }

private:
    bool handle(int key) {
        const DialogControls controls = controlsOf(dialog_);
        const HWND focused = GetFocus();
        // Stays -1 when no control of the dialog has the focus; the navigation functions accept
        // that as a start.
        int current = -1;
        for (size_t i = 0; i < controls.handles.size(); ++i)
            if (controls.handles[i] == focused) current = int(i);
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const WORD id = enterCommand(controls.items, current);
            const HWND button = GetDlgItem(dialog_, id);
            // An id that no control carries is still sent, with handle 0: a dialog without an OK
            // button gets IDOK on Enter. Only a button that exists and is disabled stops the
            // command.
            if (button && !IsWindowEnabled(button)) {
                MessageBeep(0);
                return true;
            }
            sendCommand(dialog_, id, button);
            return true;
        }
        case Qt::Key_Escape:
            sendCommand(dialog_, WORD(IDCANCEL), GetDlgItem(dialog_, IDCANCEL));
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: {
            const int next = nextTabItem(controls.items, current, key == Qt::Key_Backtab);
            // With no tab stop to go to, the key is swallowed all the same, so that Qt's own focus
            // chain does not move the focus.
            if (next >= 0)
                focusControl(controls.handles[size_t(next)],
                             key == Qt::Key_Tab ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        case Qt::Key_Up:
        case Qt::Key_Left:
        case Qt::Key_Down:
        case Qt::Key_Right: {
            // Must come before nextGroupItem, which also answers -1 for such a control: the key
            // would then be swallowed and the caret or selection would not move.
            if (current >= 0 && controls.items[size_t(current)].wantsArrows) return false;
            const int next =
                nextGroupItem(controls.items, current, key == Qt::Key_Up || key == Qt::Key_Left);
            if (next < 0) return true;
            const HWND target = controls.handles[size_t(next)];
            focusControl(target, Qt::OtherFocusReason);
            // The focus moves first, so the procedure finds it on the button when the click
            // arrives. In a group of radio buttons 10, 11 and 12, Down on 12 wraps to 10, focuses
            // it and clicks it.
            if (isRadioButton(target)) clickButton(target);
            return true;
        }
        default:
            return false;
        }
    }

    HWND dialog_;
};

// Without a font name the template's point size is ignored too; with a name but no positive size,
// Qt's default size stays.
QFont fontOfTemplate(const DialogTemplate& t) {
    if (t.fontName.empty()) return systemFont();
    QFont font(QString::fromStdString(t.fontName));
    if (t.fontPointSize > 0) font.setPointSize(t.fontPointSize);
    return font;
}

// A dialog placed past the screen's edge is moved back onto it, so that it can be reached.
QPoint keptOnScreen(QPoint position, QSize size) {
    const QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return position;
    const QRect area = screen->availableGeometry();
    // QRect::right() is the last pixel inside, hence the + 1. On an area from 0 to 1919, a dialog
    // 400 wide at 1800 moves to 1520. The left and top limits are applied last, so a dialog larger
    // than the screen keeps its top left corner in view.
    const int x = std::max(area.left(), std::min(position.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(position.y(), area.bottom() + 1 - size.height()));
    return QPoint(x, y);
}

BaseUnits unitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    return baseUnitsOf(lettersAdvance(metrics), metrics.height());
}

} // namespace

// Messages that arrive while CreateWindow is still running find no DialogState and go to the
// defaults, so the procedure does not see them.
LRESULT dialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const WindowRecord* r = findWindow(window);
    if (r && r->dialog && r->dialog->proc) {
        const DLGPROC proc = r->dialog->proc;
        // A nonzero answer becomes the result of the message. The record is not touched after this
        // call, as the procedure may have destroyed the window.
        if (const BOOL handled = proc(window, message, wParam, lParam)) return handled;
    }
    switch (message) {
    case WM_CLOSE:
        // Posted, not sent: the close handling returns before the procedure sees the command, and
        // the dialog stays open unless the procedure ends it.
        PostMessage(window, WM_COMMAND, WPARAM(IDCANCEL),
                    LPARAM(MAKELONG(GetDlgItem(window, IDCANCEL), 0)));
        return 0;
    case WM_INITDIALOG:
        return FALSE;
    default:
        return DefWindowProc(window, message, wParam, lParam);
    }
}

void resetDialogs() {
    hooks().clear();
}

} // namespace detail

using namespace detail;

// Removing the old entry first keeps at most one hook per name, case ignored. An empty function
// therefore just removes the hook.
void setDialogHook(std::string_view templateName, std::function<void(HWND)> hook) {
    auto& list = hooks();
    std::erase_if(list, [templateName](const DialogHook& h) {
        return sameResourceName(h.name, templateName);
    });
    if (hook) list.push_back({std::string(templateName), std::move(hook)});
}

void clearDialogHooks() {
    hooks().clear();
}

int DialogBox(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc) {
    return DialogBoxParam(instance, templateName, owner, proc, 0);
}

int DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                   LPARAM initParam) {
    ensureApplication();
    // An integer resource id is no readable string, so it is refused before the lookup by name.
    if (!templateName || IS_INTRESOURCE(templateName)) return -1;
    const DialogTemplate* found = findDialogTemplate(templateName);
    if (!found) return -1;
    const DialogTemplate tmpl = *found; // the procedure may register templates while it runs
    // Checked before anything is created, so an unknown class leaves no half-built dialog and no
    // disabled owner behind.
    for (const DialogControlTemplate& c : tmpl.controls)
        if (!findClass(c.className)) return -1;

    const QFont font = fontOfTemplate(tmpl);
    const BaseUnits units = unitsOf(font);
    const PixelRect place = dialogUnitsToPixels(units, tmpl.x, tmpl.y, tmpl.cx, tmpl.cy);
    // Without WS_VISIBLE the dialog stays hidden while WM_INITDIALOG fills its controls;
    // ShowWindow brings it up afterwards.
    const DWORD style = (tmpl.style | WS_POPUP) & ~(WS_CHILD | WS_VISIBLE);
    const HWND dialog =
        CreateWindow(kDialogClassName, tmpl.caption.c_str(), style, CW_USEDEFAULT, 0, place.width,
                     place.height, IsWindow(owner) ? owner : 0, 0, instance, nullptr);
    if (!dialog) return -1;
    {
        WindowRecord* r = findWindow(dialog);
        r->dialog = std::make_unique<DialogState>();
        r->dialog->proc = proc;
        r->dialog->templateName = templateName;
        r->dialog->units = units;
        r->dialog->owner = owner;
        r->frame->setFont(font);
        r->frame->setWindowModality(Qt::ApplicationModal);
        const WindowRecord* o = findWindow(owner);
        // Without an owner, or with DS_ABSALIGN, the position counts from the screen's origin. For
        // an owner whose client area starts at (300, 200), a place of (20, 10) gives (320, 210).
        const QPoint origin = o && o->widget && !(tmpl.style & DS_ABSALIGN)
                                  ? o->widget->mapToGlobal(QPoint(0, 0))
                                  : QPoint(0, 0);
        r->frame->move(
            keptOnScreen(origin + QPoint(place.x, place.y), QSize(place.width, place.height)));
    }
    // Template order matters, as Tab, the arrow groups and GetDlgItem follow the order of the
    // children.
    for (const DialogControlTemplate& c : tmpl.controls) {
        const PixelRect p = dialogUnitsToPixels(units, c.x, c.y, c.cx, c.cy);
        CreateWindow(c.className.c_str(), c.text.c_str(), (c.style | WS_CHILD) & ~WS_POPUP, p.x,
                     p.y, p.width, p.height, dialog, HMENU(WORD(c.id)), instance, nullptr);
    }

    DialogKeys keys(dialog);
    QApplication::instance()->installEventFilter(&keys);
    // An owner that was already disabled, for example by an outer dialog, must stay disabled when
    // this one ends.
    const bool ownerWasEnabled = IsWindowEnabled(owner);
    if (ownerWasEnabled) EnableWindow(owner, FALSE);

    const DialogControls controls = controlsOf(dialog);
    // Starting from -1 tries the first control first.
    const int first = nextTabItem(controls.items, -1, false);
    const HWND firstControl = first >= 0 ? controls.handles[size_t(first)] : 0;
    const LRESULT setFocus = SendMessage(dialog, WM_INITDIALOG, WPARAM(firstControl), initParam);
    // The procedure may already have called EndDialog or destroyed the window; then the dialog is
    // never shown.
    if (WindowRecord* r = findWindow(dialog); r && !r->dialog->ended) {
        ShowWindow(dialog, SW_SHOW);
        if (QGuiApplication::platformName() != QLatin1String("offscreen")) r->frame->raise();
        r->frame->activateWindow();
        // The first tab stop, or the checked button of its group now that the procedure has
        // checked one.
        const DialogControls initialised = controlsOf(dialog);
        const int target = nextTabItem(initialised.items, -1, false);
        // An answer of FALSE means that the procedure has placed the focus itself, so it is left
        // alone.
        if (setFocus && target >= 0)
            focusControl(initialised.handles[size_t(target)], Qt::TabFocusReason);
    }
    if (const auto* hook = hookFor(templateName); hook && IsWindow(dialog)) {
        // Copied because the hook may set or clear hooks, which would destroy the function while
        // it runs.
        const std::function<void(HWND)> run = *hook;
        run(dialog);
    }
    // The test also stops the loop when the window is destroyed without EndDialog; the result is
    // then -1.
    runModalLoop([dialog] {
        const WindowRecord* r = findWindow(dialog);
        return !r || !r->dialog || r->dialog->ended;
    });

    QApplication::instance()->removeEventFilter(&keys);
    const WindowRecord* r = findWindow(dialog);
    // Read before DestroyWindow, since the result lives in the dialog's record.
    const int result = r && r->dialog && r->dialog->ended ? r->dialog->result : -1;
    // Enabled before the dialog goes, so that the owner is able to take the activation.
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    if (const WindowRecord* o = findWindow(owner); o && o->frame) o->frame->activateWindow();
    return result;
}

// The window lives on until the modal loop notices the mark, so the procedure can still read its
// controls after this call. A second call before then replaces the result.
BOOL EndDialog(HWND dialog, int result) {
    WindowRecord* r = findWindow(dialog);
    if (!r || !r->dialog) return FALSE;
    r->dialog->ended = true;
    r->dialog->result = result;
    return TRUE;
}

// Ids are compared as 16-bit words, the form in which the controls were created, so -1 finds a
// control made with -1 (65535).
HWND GetDlgItem(HWND dialog, int id) {
    for (HWND h : childrenOf(dialog))
        if (findWindow(h)->id == WORD(id)) return h;
    return 0;
}

void SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    SetWindowText(GetDlgItem(dialog, id), text);
}

int GetDlgItemText(HWND dialog, int id, LPSTR buffer, int maxCount) {
    const HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // The caller gets an empty string rather than its old buffer contents, provided there is
        // room for the terminator.
        if (buffer && maxCount > 0) buffer[0] = '\0';
        return 0;
    }
    return GetWindowText(control, buffer, maxCount);
}

// A missing control answers 0, which looks like a real 0: IsDlgButtonChecked reports it as
// unchecked.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND control = GetDlgItem(dialog, id);
    return control ? SendMessage(control, message, wParam, lParam) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, const void* pointer) {
    const HWND control = GetDlgItem(dialog, id);
    return control ? SendMessage(control, message, wParam, pointer) : 0;
}

// Both ends are included and missing ids are skipped. For 10 to 12 with checkId 11 the buttons get
// 0, 1, 0; a checkId outside the range clears them all.
void CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id)
        if (const HWND button = GetDlgItem(dialog, id))
            SendMessage(button, BM_SETCHECK, id == checkId ? 1 : 0, 0);
}

void CheckDlgButton(HWND dialog, int id, UINT check) {
    SendDlgItemMessage(dialog, id, BM_SETCHECK, WPARAM(check), 0);
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return UINT(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

DWORD GetDialogBaseUnits() {
    // Qt needs the application object before fonts can be measured.
    ensureApplication();
    const BaseUnits units = unitsOf(systemFont());
    return MAKELONG(WORD(units.x), WORD(units.y));
}

BaseUnits dialogBaseUnits(HWND dialog) {
    const WindowRecord* r = findWindow(dialog);
    // An existing dialog keeps the units it was laid out with, so later conversions match its
    // controls.
    if (r && r->dialog) return r->dialog->units;
    ensureApplication();
    return unitsOf(systemFont());
}

void MapDialogRect(HWND dialog, RECT* rect) {
    if (!rect) return;
    // Each edge on its own, as the platform converts them.
    const PixelRect topLeft =
        dialogUnitsToPixels(dialogBaseUnits(dialog), rect->left, rect->top, 0, 0);
    const PixelRect bottomRight =
        dialogUnitsToPixels(dialogBaseUnits(dialog), rect->right, rect->bottom, 0, 0);
    *rect = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

} // namespace win
