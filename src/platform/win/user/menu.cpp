#include "platform/win/user/menu.h"

#include "platform/win/user/handle_table.h"
#include "platform/win/user/message_loop.h"
#include "platform/win/user/resources.h"
#include "platform/win/user/user_internal.h"

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <map>
#include <utility>

namespace win {

namespace detail {

namespace {

constexpr HMENU kFirstMenu = 0x5000;
constexpr HMENU kLastMenu = 0xFFFF;
// The bits an entry's state takes from a resource's flags. Separator and pop-up are kept in fields
// of their own, and GetMenuState adds them back.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED;

struct MenuEntry {
    std::string text;
    UINT id = 0;
    UINT state = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED
    bool separator = false;
    HMENU popup = 0;
    std::string shortcut; // the host's notation, empty for none
    // Owned by Qt. It turns null when the bar is deleted, which showState tests, so a record can
    // outlive its widgets.
    QPointer<QAction> action;
};

struct MenuRecord {
    std::vector<MenuEntry> entries;
    HWND window = 0;        // the window whose bar this is
    QPointer<QMenuBar> bar; // set for a menu shown as a bar
};

struct MenuTable {
    HandleTable<HMENU, MenuRecord> menus{kFirstMenu, kLastMenu};
};

MenuTable& table() {
    static MenuTable t;
    return t;
}

MenuRecord* findMenuRecord(HMENU menu) {
    return table().menus.find(menu);
}

// A menu and its popups. Its handle is taken only once they are built: the popups' handles are
// handed out after it, so none of them can be the same.
HMENU build(const std::vector<MenuItemResource>& items) {
    const HMENU handle = table().menus.allocate();
    if (handle == 0) return 0;
    std::vector<MenuEntry> entries;
    for (const MenuItemResource& item : items) {
        MenuEntry entry;
        entry.text = item.text;
        entry.id = item.id;
        entry.state = item.flags & kStateBits;
        entry.separator = (item.flags & MF_SEPARATOR) != 0;
        entry.shortcut = item.shortcut;
        if ((item.flags & MF_POPUP) || !item.items.empty()) entry.popup = build(item.items);
        entries.push_back(std::move(entry));
    }
    table().menus.put(handle).entries = std::move(entries);
    return handle;
}

void destroy(HMENU menu) {
    MenuRecord* record = findMenuRecord(menu);
    if (!record) return;
    // Copied out before the erase below, which destroys the entries that hold these handles.
    std::vector<HMENU> popups;
    for (const MenuEntry& e : record->entries)
        if (e.popup) popups.push_back(e.popup);
    if (record->bar) record->bar->deleteLater();
    table().menus.erase(menu);
    for (HMENU p : popups) destroy(p);
}

// The entry `item` names: by position in `menu`, or by command id in it and its pop-ups.
MenuEntry* locate(HMENU menu, UINT item, UINT flags, MenuRecord** owner = nullptr) {
    MenuRecord* record = findMenuRecord(menu);
    if (!record) return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= record->entries.size()) return nullptr;
        if (owner) *owner = record;
        return &record->entries[item];
    }
    // Depth first in entry order, so of two entries with the same id the earlier one is found.
    // Pop-ups and separators can be reached by position only. `owner` receives the menu that holds
    // the entry, which may be a pop-up below `menu`.
    for (MenuEntry& e : record->entries) {
        if (!e.popup && !e.separator && e.id == item) {
            if (owner) *owner = record;
            return &e;
        }
        if (e.popup)
            if (MenuEntry* found = locate(e.popup, item, flags, owner)) return found;
    }
    return nullptr;
}

bool isAvailable(UINT state) {
    return !(state & (MF_GRAYED | MF_DISABLED));
}

// Whether command `id` can be chosen in `menu`: its entry and every pop-up above it are enabled.
// The states are the program's, whether or not DrawMenuBar has shown them yet.
bool canChoose(HMENU menu, UINT id) {
    const MenuRecord* record = findMenuRecord(menu);
    if (!record) return false;
    for (const MenuEntry& e : record->entries) {
        if (!e.popup && !e.separator && e.id == id) return isAvailable(e.state);
        if (e.popup && isAvailable(e.state) && canChoose(e.popup, id)) return true;
    }
    return false;
}

// A shortcut chooses its entry as the mouse does, but the mouse cannot reach an entry under a
// greyed pop-up, and Qt would still take its keys: the command goes only where it can be chosen.
void choose(HWND window, UINT id) {
    const WindowRecord* record = findWindow(window);
    if (!record || !canChoose(record->menu, id)) return;
    PostMessage(window, WM_COMMAND, WPARAM(id), 0);
}

void showState(MenuEntry& entry) {
    if (!entry.action) return;
    entry.action->setEnabled(!(entry.state & (MF_GRAYED | MF_DISABLED)));
    if (!entry.popup && !entry.separator) {
        // Checkable goes first, because Qt ignores setChecked(true) on an action that is not
        // checkable.
        entry.action->setCheckable(entry.state & MF_CHECKED);
        entry.action->setChecked(entry.state & MF_CHECKED);
    }
}

// Fills a Qt menu bar or menu (they share these calls) with a menu's entries.
template <class QtMenu>
void populate(QtMenu* target, HMENU menu, HWND window) {
    MenuRecord* record = findMenuRecord(menu);
    if (!record) return;
    for (size_t i = 0; i < record->entries.size(); ++i) {
        MenuEntry& entry = findMenuRecord(menu)->entries[i];
        const QString text = QString::fromStdString(entry.text);
        if (entry.popup) {
            QMenu* sub = target->addMenu(text);
            entry.action = sub->menuAction();
            populate(sub, entry.popup, window);
        } else if (entry.separator) {
            entry.action = target->addSeparator();
        } else {
            QAction* action = target->addAction(text);
            const UINT id = entry.id;
            if (!entry.shortcut.empty())
                action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut),
                                                 QKeySequence::PortableText));
            QObject::connect(action, &QAction::triggered, action,
                             [window, id] { choose(window, id); });
            entry.action = action;
        }
        showState(findMenuRecord(menu)->entries[i]);
    }
}

} // namespace

// Returns the bar's preferred height, or 0 when there is no such menu or no frame layout to hold
// it. Setting record->window is what lets forgetMenusOf find this menu when the window goes.
int attachMenuBar(WindowRecord& window) {
    MenuRecord* record = findMenuRecord(window.menu);
    if (!record || !window.frame || !window.frame->layout()) return 0;
    auto* bar = new QMenuBar(window.frame);
    window.frame->layout()->setMenuBar(bar);
    record->window = window.handle;
    record->bar = bar;
    populate(bar, window.menu, window.handle);
    return bar->sizeHint().height();
}

void forgetMenusOf(HWND window) {
    std::vector<HMENU> owned;
    for (const auto& [handle, record] : table().menus.records())
        if (record.window == window) owned.push_back(handle);
    for (HMENU h : owned) destroy(h);
}

void resetMenus() {
    for (auto& [handle, record] : table().menus.records())
        if (record.bar) record.bar->deleteLater();
    table() = MenuTable{};
}

} // namespace detail

using namespace detail;

HMENU LoadMenu(HINSTANCE, LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) return 0;
    const MenuResource* resource = findMenu(name);
    return resource ? build(resource->items) : 0;
}

BOOL SetMenu(HWND window, HMENU menu) {
    WindowRecord* record = findWindow(window);
    // Menu 0 is accepted and just removes the present bar; an unknown handle is refused before
    // anything changes.
    if (!record || record->isChild() || (menu && !findMenuRecord(menu))) return FALSE;
    // The old menu loses its bar but is not destroyed, so its handle can be set again. With its
    // window cleared, forgetMenusOf no longer takes it along with this window.
    if (MenuRecord* old = findMenuRecord(record->menu)) {
        if (old->bar) old->bar->deleteLater();
        old->bar = nullptr;
        old->window = 0;
        if (record->frame && record->frame->layout()) record->frame->layout()->setMenuBar(nullptr);
    }
    record->menu = menu;
    attachMenuBar(*record);
    return TRUE;
}

HMENU GetMenu(HWND window) {
    const WindowRecord* record = findWindow(window);
    return record && !record->isChild() ? record->menu : 0;
}

HMENU GetSubMenu(HMENU menu, int position) {
    const MenuEntry* entry = position < 0 ? nullptr : locate(menu, UINT(position), MF_BYPOSITION);
    return entry ? entry->popup : 0;
}

int GetMenuItemCount(HMENU menu) {
    const MenuRecord* record = findMenuRecord(menu);
    return record ? int(record->entries.size()) : -1;
}

BOOL DestroyMenu(HMENU menu) {
    if (!findMenuRecord(menu)) return FALSE;
    destroy(menu);
    return TRUE;
}

BOOL DrawMenuBar(HWND window) {
    const WindowRecord* record = findWindow(window);
    MenuRecord* menu = record ? findMenuRecord(record->menu) : nullptr;
    if (!menu) return FALSE;
    // Covers the bar's own entries only; changes inside pop-ups were shown when they were made.
    for (MenuEntry& entry : menu->entries) showState(entry);
    return TRUE;
}

int EnableMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuRecord* owner = nullptr;
    MenuEntry* entry = locate(menu, item, flags, &owner);
    if (!entry) return -1;
    const UINT previous = entry->state & (MF_GRAYED | MF_DISABLED);
    entry->state =
        (entry->state & UINT(~(MF_GRAYED | MF_DISABLED))) | (flags & (MF_GRAYED | MF_DISABLED));
    if (!owner->bar) showState(*entry); // the bar's own entries wait for DrawMenuBar
    return int(previous);
}

int CheckMenuItem(HMENU menu, UINT item, UINT flags) {
    MenuRecord* owner = nullptr;
    MenuEntry* entry = locate(menu, item, flags, &owner);
    if (!entry) return -1;
    const UINT previous = entry->state & MF_CHECKED;
    entry->state = (entry->state & UINT(~MF_CHECKED)) | (flags & MF_CHECKED);
    if (!owner->bar) showState(*entry);
    return int(previous);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    const MenuEntry* entry = locate(menu, item, flags);
    // This value has all bits set, so a caller must compare against it before testing single bits.
    if (!entry) return UINT(-1);
    return entry->state | (entry->popup ? MF_POPUP : 0) | (entry->separator ? MF_SEPARATOR : 0);
}

} // namespace win
