// The menu "PARV2" of the main window's class. The bar's entries are enabled and greyed by
// position (0 File, 1 Edit, 2 Settings, 3 About); every entry starts enabled. The command ids are
// the main window's. The File entries have the host desktop's usual shortcuts, shown beside their
// texts; greying the File menu (record mode) takes them away with it.
#include "platform/win/user/resources.h"
#include "program/program.h"

namespace resources {

void registerMainMenu() {
    using namespace app;
    using win::menu::item;
    using win::menu::popup;
    using win::menu::separator;
    using win::menu::withShortcut;
    win::MenuResource menu;
    menu.items = {
        popup("&File", {withShortcut(item("&Open", kCmdOpen), "Ctrl+O"),
                        withShortcut(item("&Save", kCmdSave), "Ctrl+S"),
                        withShortcut(item("Save &As", kCmdSaveAs), "Ctrl+Shift+S"), separator(),
                        withShortcut(item("&Exit", kCmdExit), "Ctrl+Q")}),
        popup("&Edit", {item("&Undo", kCmdUndo), separator(), item("Cu&t", kCmdCut),
                        item("&Copy", kCmdCopy), item("&Paste", kCmdPaste)}),
        popup("&Settings", {item("&Hardware", kCmdHardware), item("&Data File", kCmdDataFile)}),
        popup("&About...", {item("&About Parvane", kCmdAbout)}),
    };
    win::registerMenu("PARV2", std::move(menu));
}

} // namespace resources
