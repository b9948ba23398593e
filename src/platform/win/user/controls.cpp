/*
 * Builds the platform's standard controls out of Qt widgets and keeps the two in step. The
 * WindowRecord holds what a program can ask for (check, list, selection, scroll position), and the
 * widget shows it. A message goes through the class's procedure, which changes the record and then
 * the widget; check, list and scroll changes are shown with Qt's signals blocked, so they are not
 * taken for the user's. A user's action comes the other way, as a signal or callback that ends in
 * a message to the parent. createControlWidget makes the widget, and applyControlText then fills
 * it from the record.
 */
#include "platform/win/user/controls.h"

#include "platform/win/user/host_widgets.h"
#include "platform/win/user/icons.h"
#include "platform/win/user/message_loop.h"
#include "platform/win/user/user_internal.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>
#include <cstring>
#include <span>

namespace win {

namespace detail {

namespace {

constexpr int kIconPixels = 32;

// Sent, not posted: the parent's handler has run by the time this returns and may have destroyed
// the window. Callers therefore bring the record up to date first and do not touch it afterwards.
void notify(const WindowRecord& record, WORD code) {
    SendMessage(record.parent, WM_COMMAND, WPARAM(record.id),
                LPARAM(MAKELONG(record.handle, code)));
}

DWORD buttonKind(const WindowRecord& r) {
    return r.style & BS_KINDMASK;
}
DWORD staticKind(const WindowRecord& r) {
    return r.style & SS_KINDMASK;
}

bool isRadio(DWORD kind) {
    return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON;
}
bool isCheckBox(DWORD kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE ||
           kind == BS_AUTO3STATE;
}

QString qText(const std::string& text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A static's text as shown: '&' marks a mnemonic (not drawn), "&&" is one '&'.
QString staticText(const WindowRecord& r) {
    if (r.style & SS_NOPREFIX) return qText(r.text);
    std::string shown;
    for (size_t i = 0; i < r.text.size(); ++i) {
        // The character after a '&' is copied without being looked at, which is what turns "&&"
        // into one '&': "A&&B &C" becomes "A&B C". A '&' at the very end has nothing to mark and
        // is dropped.
        if (r.text[i] == '&' && i + 1 < r.text.size())
            ++i;
        else if (r.text[i] == '&')
            continue;
        shown += r.text[i];
    }
    return qText(shown);
}

void showCheck(WindowRecord& r) {
    auto* button = qobject_cast<QAbstractButton*>(r.widget.data());
    if (!button || !button->isCheckable()) return;
    // Without the blocker, a check set by the program would give out Qt's toggled signals as if
    // the user had made it.
    const QSignalBlocker blocker(button);
    // The value 2 is a third state only for a tristate box; any other button shows it as plainly
    // checked.
    if (auto* box = qobject_cast<QCheckBox*>(button); box && box->isTristate())
        box->setCheckState(r.control.check == 2 ? Qt::PartiallyChecked
                           : r.control.check    ? Qt::Checked
                                                : Qt::Unchecked);
    else
        button->setChecked(r.control.check != 0);
}

// An automatic radio button's click: it is checked, the other automatic ones of its group cleared.
void checkWithinGroup(WindowRecord& clicked) {
    const std::vector<HWND> siblings = childrenOf(clicked.parent);
    auto self = std::find(siblings.begin(), siblings.end(), clicked.handle);
    auto first = self;
    while (first != siblings.begin() && !(findWindow(*first)->style & WS_GROUP)) --first;
    // The group runs from the nearest WS_GROUP control at or before the clicked one up to the next
    // WS_GROUP. With siblings A (group), B, C, D (group), a click on C walks back to A, then
    // visits A, B and C and stops at D. A's own WS_GROUP must not end the walk, hence the test
    // against `first`.
    for (auto it = first; it != siblings.end(); ++it) {
        WindowRecord* r = findWindow(*it);
        if (it != first && (r->style & WS_GROUP)) break;
        if (r->kind == ControlKind::Button && buttonKind(*r) == BS_AUTORADIOBUTTON) {
            r->control.check = r == &clicked ? 1 : 0;
            showCheck(*r);
        }
    }
}

void buttonClicked(HWND h) {
    WindowRecord* r = findWindow(h);
    if (!r) return;
    const DWORD kind = buttonKind(*r);
    if (kind == BS_AUTORADIOBUTTON) checkWithinGroup(*r);
    // The kinds that are not automatic change nothing here: showCheck puts the recorded state back
    // on the widget, and the program decides in its BN_CLICKED handler whether to send
    // BM_SETCHECK.
    if (kind == BS_AUTOCHECKBOX) r->control.check = r->control.check ? 0 : 1;
    // Goes round 0, 1, 2 and back to 0: unchecked, checked, partially checked.
    if (kind == BS_AUTO3STATE) r->control.check = WORD((r->control.check + 1) % 3);
    showCheck(*r);
    // Comes last, so that a handler asking BM_GETCHECK gets the new state.
    notify(*r, BN_CLICKED);
}

QWidget* makeButton(WindowRecord& r, QWidget* parent) {
    const HWND h = r.handle;
    const DWORD kind = buttonKind(r);
    QAbstractButton* button = nullptr;
    // A group box returns before the click is connected, so it sends no BN_CLICKED. Mouse events
    // pass through it, since the frame may lie over the controls it surrounds.
    if (kind == BS_GROUPBOX) {
        auto* box = new GroupFrame(qText(r.text), parent);
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    if (isRadio(kind)) {
        auto* radio = new ProgramCheckedButton<QRadioButton>(false, parent);
        // Qt's own exclusion covers all radio buttons with the same parent and knows nothing of
        // WS_GROUP; checkWithinGroup does that work instead.
        radio->setAutoExclusive(false);
        button = radio;
    } else if (isCheckBox(kind)) {
        auto* box = new ProgramCheckedButton<QCheckBox>(false, parent);
        box->setTristate(kind == BS_3STATE || kind == BS_AUTO3STATE);
        button = box;
    } else {
        auto* push = new QPushButton(parent);
        // An auto-default button in a QDialog takes over the default role when it gains the focus;
        // here the style alone decides which button is the default.
        push->setAutoDefault(false);
        push->setDefault(kind == BS_DEFPUSHBUTTON);
        button = push;
    }
    if (r.style & BS_LEFTTEXT) button->setLayoutDirection(Qt::RightToLeft);
    button->setText(qText(r.text));
    // The lambda holds the handle, not the record: the record is looked up at each click and may
    // be gone by then. The other controls' callbacks do the same.
    QObject::connect(button, &QAbstractButton::clicked, button, [h] { buttonClicked(h); });
    return button;
}

QWidget* makeStatic(WindowRecord& r, QWidget* parent) {
    const DWORD kind = staticKind(r);
    auto* label = new StaticText(kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT, parent);
    // Qt would otherwise guess the format, and a text such as "<b>" could be taken for markup
    // instead of being shown.
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (kind == SS_CENTER) horizontal = Qt::AlignHCenter;
    if (kind == SS_RIGHT) horizontal = Qt::AlignRight;
    label->setAlignment(horizontal | Qt::AlignTop);
    return label;
}

QWidget* makeEdit(WindowRecord& r, QWidget* parent) {
    const HWND h = r.handle;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(r.style & WS_BORDER);
    edit->setValidator(new TypedLengthLimit(h, edit));
    const DWORD align = r.style & ES_ALIGNMASK;
    edit->setAlignment(align == ES_CENTER  ? Qt::AlignHCenter
                       : align == ES_RIGHT ? Qt::AlignRight
                                           : Qt::AlignLeft);
    if (r.style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    // textEdited is given out for the user's edits and not for setText, so texts set by the
    // program do not come through here; editProc sends their EN_CHANGE.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [h](const QString& text) {
        WindowRecord* record = findWindow(h);
        if (!record) return;
        // Stored before the notification, so that a parent reading the text in its EN_CHANGE
        // handler gets what was just typed.
        record->text = text.toStdString();
        notify(*record, EN_CHANGE);
    });
    return edit;
}

QWidget* makeListBox(WindowRecord& r, QWidget* parent) {
    const HWND h = r.handle;
    auto* list = new ListBoxWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy((r.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                            : Qt::ScrollBarAlwaysOff);
    // The platform's box clips a line that is too long; Qt's would end it in dots. Host file names
    // are far longer than the names the file dialog's box was sized for, so neither would show
    // which file a line is: the line is shown whole, with a bar to bring its end into view.
    list->setTextElideMode(Qt::ElideNone);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (!(r.style & WS_BORDER)) list->setFrameShape(QFrame::NoFrame);
    // The selection, not Qt's current row: a view that gains the focus moves its current row
    // without selecting anything, and the platform's list box says nothing then.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [h, list] {
        WindowRecord* record = findWindow(h);
        if (!record) return;
        const QList<QListWidgetItem*> selected = list->selectedItems();
        const int row = selected.isEmpty() ? -1 : list->row(selected.front());
        // Nothing is sent when the record already has this row. A selection that was cleared is
        // recorded as -1, also without a message.
        if (row == record->control.selection) return;
        record->control.selection = row;
        if (row >= 0 && (record->style & LBS_NOTIFY)) notify(*record, LBN_SELCHANGE);
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, list, [h](QListWidgetItem*) {
        const WindowRecord* record = findWindow(h);
        if (record && (record->style & LBS_NOTIFY)) notify(*record, LBN_DBLCLK);
    });
    return list;
}

QWidget* makeComboBox(WindowRecord& r, QWidget* parent) {
    const HWND h = r.handle;
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    QObject::connect(combo, &QComboBox::activated, combo, [h](int index) {
        WindowRecord* record = findWindow(h);
        // Qt gives out activated even when the user picks the item that was already chosen; the
        // parent hears only of a change.
        if (!record || index == record->control.selection) return;
        record->control.selection = index;
        notify(*record, CBN_SELCHANGE);
    });
    return combo;
}

void showScrollState(WindowRecord& r) {
    auto* bar = qobject_cast<QScrollBar*>(r.widget.data());
    if (!bar) return;
    const QSignalBlocker blocker(bar);
    const ControlState& c = r.control;
    // The program may give the range either way round, while Qt wants the smaller end first. The
    // range is set before the value because Qt clamps a value to the range in force.
    bar->setRange(std::min(c.scrollMin, c.scrollMax), std::max(c.scrollMin, c.scrollMax));
    bar->setSingleStep(1);
    // A page is a tenth of the range, at least 1: a range of 0 to 255 gives 25, and 0 to 5 would
    // give 0 and is raised to 1.
    bar->setPageStep(std::max(1, std::abs(c.scrollMax - c.scrollMin) / 10));
    bar->setValue(c.scrollPos);
}

QWidget* makeScrollBar(WindowRecord& r, QWidget* parent) {
    const HWND h = r.handle;
    const bool vertical = r.style & SBS_VERT;
    auto* bar = new ScrollBarWidget(vertical ? Qt::Vertical : Qt::Horizontal, parent);
    bar->setFocusPolicy((r.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
    // The callback reports and stores nothing: scrollPos changes when the program calls
    // SetScrollPos or SetScrollRange, often in answer to this very message.
    bar->onScroll = [h, vertical](WPARAM code, int position) {
        const WindowRecord* record = findWindow(h);
        if (!record) return;
        // Only the two thumb codes carry a position, cut to 16 bits in the low word; the others
        // send 0 there. The control's handle is in the high word.
        const bool carriesPosition = code == SB_THUMBPOSITION || code == SB_THUMBTRACK;
        SendMessage(record->parent, vertical ? WM_VSCROLL : WM_HSCROLL, code,
                    LPARAM(MAKELONG(WORD(carriesPosition ? position : 0), h)));
    };
    bar->programPosition = [h] {
        const WindowRecord* record = findWindow(h);
        return record ? record->control.scrollPos : 0;
    };
    return bar;
}

// List and combo boxes keep the same list under different message numbers.
enum class ListOp : uint8_t {
    Add,
    Insert,
    Delete,
    Reset,
    SetSelection,
    GetSelection,
    GetText,
    GetTextLength,
    Count,
    Find,
    GetData,
    SetData
};

struct ListMessage {
    UINT message;
    ListOp op;
};

constexpr ListMessage kListBoxMessages[] = {
    {LB_ADDSTRING, ListOp::Add},          {LB_INSERTSTRING, ListOp::Insert},
    {LB_DELETESTRING, ListOp::Delete},    {LB_RESETCONTENT, ListOp::Reset},
    {LB_SETCURSEL, ListOp::SetSelection}, {LB_GETCURSEL, ListOp::GetSelection},
    {LB_GETTEXT, ListOp::GetText},        {LB_GETTEXTLEN, ListOp::GetTextLength},
    {LB_GETCOUNT, ListOp::Count},         {LB_FINDSTRING, ListOp::Find},
    {LB_GETITEMDATA, ListOp::GetData},    {LB_SETITEMDATA, ListOp::SetData},
};

// A combo box has no entries for finding or for item data; those messages go on to DefWindowProc.
constexpr ListMessage kComboBoxMessages[] = {
    {CB_ADDSTRING, ListOp::Add},          {CB_INSERTSTRING, ListOp::Insert},
    {CB_DELETESTRING, ListOp::Delete},    {CB_RESETCONTENT, ListOp::Reset},
    {CB_SETCURSEL, ListOp::SetSelection}, {CB_GETCURSEL, ListOp::GetSelection},
    {CB_GETLBTEXT, ListOp::GetText},      {CB_GETLBTEXTLEN, ListOp::GetTextLength},
    {CB_GETCOUNT, ListOp::Count},
};

bool findListOp(std::span<const ListMessage> table, UINT message, ListOp& op) {
    for (const ListMessage& m : table)
        if (m.message == message) {
            op = m.op;
            return true;
        }
    return false;
}

// Folds ASCII letters only; the bytes of other UTF-8 characters stay as they are, so "é" and "É"
// remain different. Folding to capitals also settles the order: "_" (95) sorts after "a", which is
// compared as "A" (65).
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return out;
}

// The widget side of list changes, for a list box or a combo box.
void viewInsert(WindowRecord& r, int index, const std::string& text) {
    if (auto* list = qobject_cast<QListWidget*>(r.widget.data())) {
        const QSignalBlocker blocker(list);
        list->insertItem(index, qText(text));
    } else if (auto* combo = qobject_cast<QComboBox*>(r.widget.data())) {
        const QSignalBlocker blocker(combo);
        combo->insertItem(index, qText(text));
    }
}

void viewRemove(WindowRecord& r, int index) {
    if (auto* list = qobject_cast<QListWidget*>(r.widget.data())) {
        const QSignalBlocker blocker(list);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete list->takeItem(index);
    } else if (auto* combo = qobject_cast<QComboBox*>(r.widget.data())) {
        const QSignalBlocker blocker(combo);
        combo->removeItem(index);
    }
}

void viewClear(WindowRecord& r) {
    if (auto* list = qobject_cast<QListWidget*>(r.widget.data())) {
        const QSignalBlocker blocker(list);
        list->clear();
    } else if (auto* combo = qobject_cast<QComboBox*>(r.widget.data())) {
        const QSignalBlocker blocker(combo);
        combo->clear();
    }
}

// Makes the widget show the recorded selection. It follows each insertion and removal because Qt
// picks a current item of its own: a combo box selects the first item put into an empty list, even
// where the record says -1.
void viewSelect(WindowRecord& r) {
    const int index = r.control.selection;
    if (auto* list = qobject_cast<QListWidget*>(r.widget.data())) {
        const QSignalBlocker blocker(list);
        if (index < 0) {
            list->clearSelection();
            list->setCurrentRow(-1);
        } else {
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        }
    } else if (auto* combo = qobject_cast<QComboBox*>(r.widget.data())) {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
}

// Changes the record first, then the widget, so both hold the same lines under the same indexes.
// `error` is the class's own failure value, returned for a bad index or a null text.
LRESULT listMessage(WindowRecord& r, ListOp op, WPARAM wParam, LPARAM lParam, bool sorted,
                    LRESULT error) {
    std::vector<ListItem>& items = r.control.items;
    int& selection = r.control.selection;
    const int count = int(items.size());
    // The index is read as a signed 16-bit number, so 0xFFFF means -1 however wide WPARAM is.
    const int index = int16_t(wParam);
    const bool valid = index >= 0 && index < count;
    switch (op) {
    case ListOp::Add:
    case ListOp::Insert: {
        const char* text = paramPointer<const char>(lParam);
        if (!text) return error;
        int at = count;
        // Insert at -1 appends; an index equal to the count is allowed too and does the same. The
        // sort style plays no part in an Insert.
        if (op == ListOp::Insert && index != -1) {
            if (index < 0 || index > count) return error;
            at = index;
        } else if (op == ListOp::Add && sorted) {
            const std::string key = folded(text);
            // upper_bound puts a new line after those equal to it: adding "beta" to "Alpha",
            // "Beta" gives position 2. It relies on the lines already being in folded order.
            at = int(std::upper_bound(items.begin(), items.end(), key,
                                      [](const std::string& k, const ListItem& item) {
                                          return k < folded(item.text);
                                      }) -
                     items.begin());
        }
        items.insert(items.begin() + at, ListItem{text, 0});
        if (selection >= at) ++selection;
        viewInsert(r, at, items[size_t(at)].text);
        viewSelect(r);
        return at;
    }
    case ListOp::Delete:
        if (!valid) return error;
        items.erase(items.begin() + index);
        if (selection == index)
            selection = -1;
        else if (selection > index)
            --selection;
        viewRemove(r, index);
        viewSelect(r);
        return LRESULT(items.size());
    case ListOp::Reset:
        items.clear();
        selection = -1;
        viewClear(r);
        return 0;
    case ListOp::SetSelection:
        // An index out of range, -1 included, clears the selection and returns the error value.
        // The parent is not told in either case.
        selection = valid ? index : -1;
        viewSelect(r);
        return valid ? index : error;
    case ListOp::GetSelection:
        return selection >= 0 ? selection : error;
    case ListOp::GetText: {
        char* buffer = paramPointer<char>(lParam);
        if (!valid || !buffer) return error;
        const std::string& text = items[size_t(index)].text;
        // The message carries no buffer size: the caller must have room for the text and its
        // closing zero, one byte more than GetTextLength returns.
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    case ListOp::GetTextLength:
        return valid ? LRESULT(items[size_t(index)].text.size()) : error;
    case ListOp::Count:
        return count;
    case ListOp::Find: {
        const char* prefix = paramPointer<const char>(lParam);
        if (!prefix || count == 0) return error;
        const std::string key = folded(prefix);
        const int start = index >= 0 && index < count ? index + 1 : 0;
        for (int i = 0; i < count; ++i) {
            const int at = (start + i) % count;
            if (folded(items[size_t(at)].text).compare(0, key.size(), key) == 0) return at;
        }
        return error;
    }
    case ListOp::GetData:
        return valid ? LRESULT(items[size_t(index)].data) : error;
    case ListOp::SetData:
        if (!valid) return error;
        items[size_t(index)].data = DWORD(lParam);
        return 0;
    }
    return error;
}

LRESULT buttonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* r = findWindow(h);
    if (!r) return 0;
    switch (message) {
    case BM_GETCHECK:
        return r->control.check;
    // Sets this button alone: the others of a radio group keep their checks, and the parent gets
    // no BN_CLICKED.
    case BM_SETCHECK:
        r->control.check = WORD(wParam);
        showCheck(*r);
        return 0;
    case BM_GETSTATE: {
        auto* button = qobject_cast<QAbstractButton*>(r->widget.data());
        // The check value, with the bit 0x0004 added while the button is held down. Only the
        // widget knows that part; BM_SETSTATE sets it there and leaves the check alone.
        return r->control.check | (button && button->isDown() ? 0x0004 : 0);
    }
    case BM_SETSTATE:
        if (auto* button = qobject_cast<QAbstractButton*>(r->widget.data()))
            button->setDown(wParam != 0);
        return 0;
    default:
        return DefWindowProc(h, message, wParam, lParam);
    }
}

LRESULT staticProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(h, message, wParam, lParam);
}

LRESULT editProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* r = findWindow(h);
    if (!r) return 0;
    auto* edit = qobject_cast<QLineEdit*>(r->widget.data());
    switch (message) {
    case EM_LIMITTEXT:
        // Only the number is stored, 0 standing for the default; a text already longer is not cut.
        r->control.textLimit = wParam ? int(wParam) : kDefaultEditLimit;
        return 0;
    case EM_GETSEL: {
        if (!edit) return 0;
        // Without a selection both ends are the cursor position. A selection from 2 to 5 returns 2
        // in the low word and 5 in the high word.
        const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
        const int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
        return LPARAM(MAKELONG(WORD(start), WORD(end)));
    }
    case EM_SETSEL:
        if (edit) {
            // Both ends are signed 16-bit values. A negative start removes the selection and a
            // negative end means the end of the text, so 0 and -1 select everything; 2 and 5
            // select three characters.
            const int start = int16_t(LOWORD(DWORD(lParam))), end = int16_t(HIWORD(DWORD(lParam)));
            if (start < 0)
                edit->deselect();
            else
                edit->setSelection(start, (end < 0 ? int(edit->text().size()) : end) - start);
        }
        return 0;
    case WM_SETTEXT: {
        const LRESULT result = DefWindowProc(h, message, wParam, lParam);
        // Qt's textEdited does not report a text set by the program, so the notification is sent
        // here. The window is looked up again in case it went away while the text was being set.
        if (WindowRecord* still = findWindow(h)) notify(*still, EN_CHANGE);
        return result;
    }
    default:
        return DefWindowProc(h, message, wParam, lParam);
    }
}

// A list box or combo box message: its class's table names the list operation.
LRESULT listControlProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam,
                        std::span<const ListMessage> table, DWORD sortStyle, LRESULT error) {
    WindowRecord* r = findWindow(h);
    if (!r) return 0;
    ListOp op;
    if (findListOp(table, message, op))
        return listMessage(*r, op, wParam, lParam, r->style & sortStyle, error);
    return DefWindowProc(h, message, wParam, lParam);
}

LRESULT listBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    return listControlProc(h, message, wParam, lParam, kListBoxMessages, LBS_SORT, LB_ERR);
}

LRESULT comboBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    return listControlProc(h, message, wParam, lParam, kComboBoxMessages, CBS_SORT, CB_ERR);
}

LRESULT scrollBarProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(h, message, wParam, lParam);
}

// The scroll functions work on scroll bar controls only, with `window` being the control itself.
// Any other bar or window gives null, which the setters ignore and the getters answer with zeros.
WindowRecord* scrollBarControl(HWND window, int bar) {
    WindowRecord* r = findWindow(window);
    return r && bar == SB_CTL && r->kind == ControlKind::ScrollBar ? r : nullptr;
}

// A dialog's Tab stops are its template's WS_TABSTOP controls, walked by the dialog manager
// (dialog.cpp); the rest of its buttons and fields take the focus only when clicked. A window
// without a dialog manager (the program's main window) would give its controls no keyboard way in
// at all, where the host's desktop expects Tab to reach every control: there each one that can
// take the focus is a Tab stop, in creation order (Qt's focus chain), whatever its style.
Qt::FocusPolicy focusPolicyOf(const WindowRecord& record, Qt::FocusPolicy made) {
    const bool focusable = record.kind == ControlKind::Button || record.kind == ControlKind::Edit ||
                           record.kind == ControlKind::ListBox ||
                           record.kind == ControlKind::ComboBox ||
                           record.kind == ControlKind::ScrollBar;
    if (!focusable) return made;
    // A scroll bar without WS_TABSTOP is also made with NoFocus, so it is let past this test;
    // outside a dialog it still becomes a Tab stop.
    if (record.kind != ControlKind::ScrollBar && made == Qt::NoFocus) return made; // a group box
    const WindowRecord* parent = findWindow(record.parent);
    if (!parent || parent->kind != ControlKind::Dialog) return Qt::StrongFocus;
    if (record.kind == ControlKind::ScrollBar) return made;
    return (record.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

} // namespace

// Takes the same path as a user's click, check change and BN_CLICKED included. A handle with no
// window is ignored, but the kind of window is not checked.
void clickButton(HWND button) {
    buttonClicked(button);
}

void registerSystemClasses() {
    const struct {
        const char* name;
        WNDPROC proc;
        ControlKind kind;
    } classes[] = {
        {"BUTTON", buttonProc, ControlKind::Button},
        {"STATIC", staticProc, ControlKind::Static},
        {"EDIT", editProc, ControlKind::Edit},
        {"LISTBOX", listBoxProc, ControlKind::ListBox},
        {"COMBOBOX", comboBoxProc, ControlKind::ComboBox},
        {"SCROLLBAR", scrollBarProc, ControlKind::ScrollBar},
        {kDialogClassName, dialogWindowProc, ControlKind::Dialog},
    };
    for (const auto& c : classes) {
        ClassRecord record;
        record.name = c.name;
        record.proc = c.proc;
        record.kind = c.kind;
        addClass(std::move(record));
    }
}

QWidget* createControlWidget(WindowRecord& record, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (record.kind) {
    case ControlKind::Button:
        widget = makeButton(record, parent);
        break;
    case ControlKind::Static:
        widget = makeStatic(record, parent);
        break;
    case ControlKind::Edit:
        widget = makeEdit(record, parent);
        break;
    case ControlKind::ListBox:
        widget = makeListBox(record, parent);
        break;
    case ControlKind::ComboBox:
        widget = makeComboBox(record, parent);
        break;
    case ControlKind::ScrollBar:
        widget = makeScrollBar(record, parent);
        break;
    default:
        widget = new QWidget(parent);
        break;
    }
    // Comes after the widget is made, because focusPolicyOf starts from the policy the make
    // function gave it.
    widget->setFocusPolicy(focusPolicyOf(record, widget->focusPolicy()));
    // Must be set before applyControlText, which finds the widget through the record.
    record.widget = widget;
    applyControlText(record);
    return widget;
}

// Shows the record's text on the widget, at creation or after a change. List boxes, combo boxes,
// scroll bars and plain windows match no branch and show none.
void applyControlText(WindowRecord& r) {
    QWidget* widget = r.widget.data();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        box->setTitle(qText(r.text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(qText(r.text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        // For an icon static the text is the icon's name, not something to display.
        if (staticKind(r) == SS_ICON)
            label->setPixmap(iconPixmap(LoadIcon(r.instance, r.text.c_str())));
        else
            label->setText(staticText(r));
        // The accessible name contains the shown text, so it is made anew here. A label with a
        // pixmap has an empty text() and keeps the bare label as its name.
        applyAccessibleName(label, label->text());
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        const QSignalBlocker blocker(edit);
        edit->setText(qText(r.text)); // whole: the limit is on typing only
        // A text put into the field the user is typing in (the pattern after a directory change)
        // is selected, so that the next name typed replaces it rather than joins it.
        if (edit->hasFocus()) edit->selectAll();
    }
}

// Gives the size a control really gets for the size asked for. The size hints can be used only
// once the widget exists.
QSize controlSize(const WindowRecord& record, int width, int height) {
    // On the platform a combo box's height takes in its dropped list, while Qt's widget is the
    // closed box alone, so the asked height is not used.
    if (record.kind == ControlKind::ComboBox && record.widget)
        return QSize(width, record.widget->sizeHint().height());
    // The host's check marks are wider than the platform's: a label sized for those is widened
    // rather than cut off.
    if (record.kind == ControlKind::Button && record.widget &&
        (isRadio(buttonKind(record)) || isCheckBox(buttonKind(record))))
        return QSize(std::max(width, record.widget->sizeHint().width()), height);
    // An icon static may be asked for with no size at all; each side is raised to 32 by itself, so
    // 40 by 20 becomes 40 by 32.
    if (record.kind == ControlKind::Static && staticKind(record) == SS_ICON)
        return QSize(std::max(width, kIconPixels), std::max(height, kIconPixels));
    return QSize(width, height);
}

} // namespace detail

using namespace detail;

void SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL) {
    WindowRecord* r = scrollBarControl(window, bar);
    if (!r) return;
    r->control.scrollMin = minimum;
    r->control.scrollMax = maximum;
    // A position outside the new range moves to its nearer end: 80 becomes 50 when the range
    // shrinks to 0 to 50. std::clamp needs its lower bound first, hence min and max for a range
    // given in reverse.
    r->control.scrollPos =
        std::clamp(r->control.scrollPos, std::min(minimum, maximum), std::max(minimum, maximum));
    showScrollState(*r);
}

// Returns the position before the call. The new one is clamped to the range, so the range has to
// be set first for a position beyond the old one to hold.
int SetScrollPos(HWND window, int bar, int position, BOOL) {
    WindowRecord* r = scrollBarControl(window, bar);
    if (!r) return 0;
    const int previous = r->control.scrollPos;
    const ControlState& c = r->control;
    r->control.scrollPos = std::clamp(position, std::min(c.scrollMin, c.scrollMax),
                                      std::max(c.scrollMin, c.scrollMax));
    showScrollState(*r);
    return previous;
}

// Answers from the record, not the widget: while the user drags the thumb this is still the
// position the program last set.
int GetScrollPos(HWND window, int bar) {
    const WindowRecord* r = scrollBarControl(window, bar);
    return r ? r->control.scrollPos : 0;
}

// Either pointer may be null when the caller wants one end only. The ends come back as they were
// given, in reverse order if they were set so.
void GetScrollRange(HWND window, int bar, int* minimum, int* maximum) {
    const WindowRecord* r = scrollBarControl(window, bar);
    if (minimum) *minimum = r ? r->control.scrollMin : 0;
    if (maximum) *maximum = r ? r->control.scrollMax : 0;
}

} // namespace win
