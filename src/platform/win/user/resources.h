// The program's resources as data: menus, dialog templates and icons, registered by name.
//
// Names are matched without regard to the case of a to z, as the platform matches resource names,
// so a template registered as "SETTINGSBOX" is found for "SettingsBox". Registering a name again
// replaces the earlier entry. Lookups return null for an unknown name.
//
// Dialog templates give positions and sizes in dialog units (a quarter of the dialog font's
// average character width across, an eighth of its height down); x/y is the top left of the
// dialog's client area relative to the owner's client area, cx/cy the client area's size. A
// control's style is used as written, with WS_CHILD added: write WS_VISIBLE for a visible control.
// The helpers in namespace `dlg` build the usual controls the way a resource script's statements
// do (visible, the class's kind bits), adding only what the statement itself implies.
//
// Icons are small pictures in text form: one string per row, one character per pixel, each
// character looked up in the palette; a character missing from it is transparent.
//
// Left out: accelerator tables (a menu entry's shortcut stands for its accelerator), string
// tables, bitmaps, cursors of the program's own.
#pragma once

#include "platform/win/user/styles.h"
#include "platform/win/win_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

struct MenuItemResource {
    std::string text; // with '&' before the mnemonic; empty for a separator
    UINT id = 0;      // the command id sent with WM_COMMAND; unused for a pop-up
    UINT flags = 0;   // MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED
    std::vector<MenuItemResource> items; // a pop-up's entries
    // Keys that choose the entry without opening the menu, in the host's notation ("Ctrl+O",
    // "Ctrl+Shift+S"); empty for none. They are shown beside the entry's text, which stays as
    // written, and choose it only while it and every pop-up above it are enabled.
    std::string shortcut;
};

struct MenuResource {
    std::vector<MenuItemResource> items; // the menu bar, left to right
};

struct DialogControlTemplate {
    std::string className; // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX", "SCROLLBAR", ...
    std::string text;      // window text; an icon's resource name for SS_ICON
    int id = 0;            // -1 is kept as 0xFFFF, as the platform's 16-bit ids
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    DWORD style = 0;
};

struct DialogTemplate {
    std::string caption;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    DWORD style = 0;
    std::string fontName; // empty: the system font
    int fontPointSize = 0;
    std::vector<DialogControlTemplate> controls;
};

struct IconColor {
    char key = ' ';
    uint32_t argb = 0xFF000000;
};

struct IconResource {
    std::vector<std::string> rows; // top row first; all rows as wide as the first
    std::vector<IconColor> palette;
};

void registerMenu(std::string_view name, MenuResource menu);
void registerDialogTemplate(std::string_view name, DialogTemplate tmpl);
void registerIcon(std::string_view name, IconResource icon);

const MenuResource* findMenu(std::string_view name);
const DialogTemplate* findDialogTemplate(std::string_view name);
const IconResource* findIcon(std::string_view name);

// Equal names by the platform's rule: the same bytes once a to z are folded to upper case.
bool sameResourceName(std::string_view a, std::string_view b);

// Builders for menu entries, so that data lists only what matters.
namespace menu {
MenuItemResource item(std::string text, UINT id, UINT flags = 0);
MenuItemResource separator();
MenuItemResource popup(std::string text, std::vector<MenuItemResource> items, UINT flags = 0);
MenuItemResource withShortcut(MenuItemResource entry, std::string keys);
} // namespace menu

// Resource-script style builders for template controls.
namespace dlg {
DialogControlTemplate pushButton(std::string text, int id, int x, int y, int cx, int cy,
                                 DWORD extra = 0);
DialogControlTemplate defPushButton(std::string text, int id, int x, int y, int cx, int cy,
                                    DWORD extra = 0);
DialogControlTemplate radioButton(std::string text, int id, int x, int y, int cx, int cy,
                                  DWORD extra = 0);
DialogControlTemplate checkBox(std::string text, int id, int x, int y, int cx, int cy,
                               DWORD extra = 0);
DialogControlTemplate groupBox(std::string text, int id, int x, int y, int cx, int cy,
                               DWORD extra = 0);
DialogControlTemplate leftText(std::string text, int id, int x, int y, int cx, int cy,
                               DWORD extra = 0);
DialogControlTemplate rightText(std::string text, int id, int x, int y, int cx, int cy,
                                DWORD extra = 0);
DialogControlTemplate centredText(std::string text, int id, int x, int y, int cx, int cy,
                                  DWORD extra = 0);
DialogControlTemplate icon(std::string iconName, int id, int x, int y, int cx, int cy,
                           DWORD extra = 0);
DialogControlTemplate editText(int id, int x, int y, int cx, int cy, DWORD extra = 0);
DialogControlTemplate listBox(int id, int x, int y, int cx, int cy, DWORD extra = 0);
DialogControlTemplate comboBox(int id, int x, int y, int cx, int cy, DWORD extra = 0);
DialogControlTemplate scrollBar(int id, int x, int y, int cx, int cy, DWORD extra = 0);
} // namespace dlg

} // namespace win
