// The menu "PARV2" of the main window's class. The bar's entries are enabled and greyed by
// position (0 File, 1 Edit, 2 Settings, 3 About); every entry starts enabled. The command ids are
// the main window's.
#include "platform/win/user/resources.h"
#include "program/program.h"

namespace resources {

void registerMainMenu() {
    using namespace app;
    using win::menu::item;
    using win::menu::popup;
    using win::menu::separator;
    win::MenuResource menu;
    menu.items = {
        popup("&File", {item("&Open", kCmdOpen), item("&Save", kCmdSave),
                        item("Save &As", kCmdSaveAs), separator(), item("&Exit", kCmdExit)}),
        popup("&Edit", {item("&Undo", kCmdUndo), separator(), item("Cu&t", kCmdCut),
                        item("&Copy", kCmdCopy), item("&Paste", kCmdPaste)}),
        popup("&Settings", {item("&Hardware", kCmdHardware), item("&Data File", kCmdDataFile)}),
        popup("&About...", {item("&About Parvane", kCmdAbout)}),
    };
    win::registerMenu("PARV2", std::move(menu));
}

} // namespace resources
