/*
 * Holds the program's menus, dialog templates and icons in memory, each kind in its own table
 * keyed by name. The register functions move a resource into its table and the find functions
 * return a pointer to it, or null for an unknown name. The menu and dlg helpers only build values
 * for such resources; nothing is registered until the finished menu or template is passed on.
 */
#include "platform/win/user/resources.h"

#include <map>
#include <memory>

namespace win {

namespace {

// Folds a to z only, whatever the locale; other bytes, accented letters included, must match
// exactly.
char foldAsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Makes the table key: "MainMenu" and "MAINMENU" both become "MAINMENU". Registering and looking
// up must both go through it, or names would be missed.
std::string foldedName(std::string_view name) {
    std::string key(name);
    for (char& c : key) c = foldAsciiUpper(c);
    return key;
}

// One table per kind of resource. Entries are held by pointer so that a pointer handed out by a
// lookup stays valid until the same name is registered again.
template <class T>
struct ResourceTable {
    std::map<std::string, std::unique_ptr<T>> entries;

    void put(std::string_view name, T value) {
        // Registering a name again destroys the earlier resource, so pointers to it from a find
        // function must be dropped first.
        entries[foldedName(name)] = std::make_unique<T>(std::move(value));
    }
    const T* find(std::string_view name) const {
        auto it = entries.find(foldedName(name));
        return it == entries.end() ? nullptr : it->second.get();
    }
};

// The table is made on first use, so a static initialiser in another source file can register
// resources whatever the order of initialisation.
ResourceTable<MenuResource>& menus() {
    static ResourceTable<MenuResource> table;
    return table;
}
ResourceTable<DialogTemplate>& templates() {
    static ResourceTable<DialogTemplate> table;
    return table;
}
ResourceTable<IconResource>& icons() {
    static ResourceTable<IconResource> table;
    return table;
}

// Common to all the dlg helpers: every control is a visible child window, and a caller's extra
// style can add bits but not take these away. The values are matched to the template's fields by
// position, so their order must follow its declaration.
DialogControlTemplate control(std::string className, std::string text, int id, int x, int y, int cx,
                              int cy, DWORD style) {
    return {std::move(className), std::move(text), id, x, y, cx, cy, WS_CHILD | WS_VISIBLE | style};
}

} // namespace

// Has to fold letters just as foldedName does, so that two names are equal here exactly when they
// share a table entry.
bool sameResourceName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldAsciiUpper(a[i]) != foldAsciiUpper(b[i])) return false;
    return true;
}

void registerMenu(std::string_view name, MenuResource menu) {
    menus().put(name, std::move(menu));
}
void registerDialogTemplate(std::string_view name, DialogTemplate tmpl) {
    templates().put(name, std::move(tmpl));
}
void registerIcon(std::string_view name, IconResource icon) {
    icons().put(name, std::move(icon));
}

const MenuResource* findMenu(std::string_view name) {
    return menus().find(name);
}
const DialogTemplate* findDialogTemplate(std::string_view name) {
    return templates().find(name);
}
const IconResource* findIcon(std::string_view name) {
    return icons().find(name);
}

namespace menu {

MenuItemResource item(std::string text, UINT id, UINT flags) {
    return {std::move(text), id, flags, {}, {}};
}
MenuItemResource separator() {
    return {"", 0, MF_SEPARATOR, {}, {}};
}
// MF_POPUP is added here, so callers pass only state flags such as MF_GRAYED. The id is 0, so a
// pop-up is told apart by its flag and not by a command id.
MenuItemResource popup(std::string text, std::vector<MenuItemResource> items, UINT flags) {
    return {std::move(text), 0, UINT(MF_POPUP | flags), std::move(items), {}};
}
// Takes a finished entry and returns it with the keys added, so it can wrap a call to item()
// inside a list. The text is stored as given and not checked.
MenuItemResource withShortcut(MenuItemResource entry, std::string keys) {
    entry.shortcut = std::move(keys);
    return entry;
}

} // namespace menu

namespace dlg {

// The button kind is a number in the low bits of the style, not a flag. Extra must not carry a
// second kind: in the platform's numbering BS_DEFPUSHBUTTON (1) with BS_CHECKBOX (2) gives 3,
// which is another kind of button.
DialogControlTemplate pushButton(std::string text, int id, int x, int y, int cx, int cy,
                                 DWORD extra) {
    return control("BUTTON", std::move(text), id, x, y, cx, cy, BS_PUSHBUTTON | extra);
}
DialogControlTemplate defPushButton(std::string text, int id, int x, int y, int cx, int cy,
                                    DWORD extra) {
    return control("BUTTON", std::move(text), id, x, y, cx, cy, BS_DEFPUSHBUTTON | extra);
}
DialogControlTemplate radioButton(std::string text, int id, int x, int y, int cx, int cy,
                                  DWORD extra) {
    return control("BUTTON", std::move(text), id, x, y, cx, cy, BS_RADIOBUTTON | extra);
}
DialogControlTemplate checkBox(std::string text, int id, int x, int y, int cx, int cy,
                               DWORD extra) {
    return control("BUTTON", std::move(text), id, x, y, cx, cy, BS_CHECKBOX | extra);
}
DialogControlTemplate groupBox(std::string text, int id, int x, int y, int cx, int cy,
                               DWORD extra) {
    return control("BUTTON", std::move(text), id, x, y, cx, cy, BS_GROUPBOX | extra);
}
// Alignment is likewise a number: SS_CENTER (1) or'ed with SS_RIGHT (2) would give 3, which is
// SS_ICON.
DialogControlTemplate leftText(std::string text, int id, int x, int y, int cx, int cy,
                               DWORD extra) {
    return control("STATIC", std::move(text), id, x, y, cx, cy, SS_LEFT | extra);
}
DialogControlTemplate rightText(std::string text, int id, int x, int y, int cx, int cy,
                                DWORD extra) {
    return control("STATIC", std::move(text), id, x, y, cx, cy, SS_RIGHT | extra);
}
DialogControlTemplate centredText(std::string text, int id, int x, int y, int cx, int cy,
                                  DWORD extra) {
    return control("STATIC", std::move(text), id, x, y, cx, cy, SS_CENTER | extra);
}
// The text field carries the name of an icon resource here, not words to show.
DialogControlTemplate icon(std::string iconName, int id, int x, int y, int cx, int cy,
                           DWORD extra) {
    return control("STATIC", std::move(iconName), id, x, y, cx, cy, SS_ICON | extra);
}
DialogControlTemplate editText(int id, int x, int y, int cx, int cy, DWORD extra) {
    return control("EDIT", "", id, x, y, cx, cy, ES_LEFT | extra);
}
// No style of its own is added: anything beyond child and visible, such as a border or
// notifications, has to come in extra. The same holds for comboBox and scrollBar.
DialogControlTemplate listBox(int id, int x, int y, int cx, int cy, DWORD extra) {
    return control("LISTBOX", "", id, x, y, cx, cy, extra);
}
DialogControlTemplate comboBox(int id, int x, int y, int cx, int cy, DWORD extra) {
    return control("COMBOBOX", "", id, x, y, cx, cy, extra);
}
DialogControlTemplate scrollBar(int id, int x, int y, int cx, int cy, DWORD extra) {
    return control("SCROLLBAR", "", id, x, y, cx, cy, extra);
}

} // namespace dlg

} // namespace win
