// Menus from a resource: entries greyed by position, commands from the bar.
#include "user_test_support.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

namespace {

using namespace usertest;

// Checks a menu from two sides: the menu handle that the Win32 calls change, and the Qt actions
// the user sees. The fixture registers this resource, creates a window whose class names it, and
// finds the QMenuBar in the window's frame. Changes to top-level entries reach the bar only
// through DrawMenuBar, while entries inside a pop-up follow at once. A triggered action comes back
// as a posted WM_COMMAND, which is seen after the messages are pumped.
MenuResource mainMenu() {
    MenuResource m;
    using namespace win::menu;
    m.items = {
        popup("&File", {item("&Open", 12), item("&Save", 13), item("Save &As", 14), separator(),
                        item("&Exit", 15)}),
        popup("&Edit", {item("&Undo", 21), separator(), item("Cu&t", 22), item("&Copy", 23),
                        item("&Paste", 24)}),
        popup("&Settings", {item("&Hardware", 31), item("&Data File", 32)}),
        popup("&About...", {item("&About Parvane", 41)}),
    };
    return m;
}

class Menu : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        // The resource must be registered before the window that names it is created. The two
        // spellings differ in case, so the lookup has to ignore case.
        registerMenu("PARV2", mainMenu());
        main = makeWindow(640, 480, CS_HREDRAW | CS_VREDRAW, "parv2");
        bar = hostFrame(main)->findChild<QMenuBar*>();
        messageLog().clear();
    }
    HWND main = 0;
    QMenuBar* bar = nullptr;
};

TEST_F(Menu, TheClassMenuIsTheBarWithItsMnemonics) {
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(GetMenu(main), 0);
    std::vector<std::string> titles;
    for (QAction* a : bar->actions()) titles.push_back(a->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Edit", "&Settings", "&About..."}));
    EXPECT_EQ(GetMenuItemCount(GetMenu(main)), 4);
    // The separator counts as an entry: four commands and one separator make 5, and the separator
    // sits at position 3, counted from 0.
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetMenu(main), 0)), 5);
    EXPECT_EQ(GetMenuState(GetSubMenu(GetMenu(main), 0), 3, MF_BYPOSITION), MF_SEPARATOR);
    EXPECT_EQ(LoadMenu(1, "nothing"), 0);
}

TEST_F(Menu, AnEntryGreyedByPositionShowsAfterDrawMenuBar) {
    const HMENU menu = GetMenu(main);
    // EnableMenuItem returns the state before the change, so a first greying answers MF_ENABLED.
    EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_GRAYED), int(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(menu, 0, MF_BYPOSITION | MF_GRAYED), int(MF_ENABLED));
    EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(bar->actions()[1]->isEnabled()); // the bar is redrawn only on request
    DrawMenuBar(main);
    EXPECT_FALSE(bar->actions()[0]->isEnabled());
    EXPECT_FALSE(bar->actions()[1]->isEnabled());
    EXPECT_TRUE(bar->actions()[2]->isEnabled());
    EXPECT_TRUE(bar->actions()[3]->isEnabled());

    EXPECT_EQ(EnableMenuItem(menu, 1, MF_BYPOSITION | MF_ENABLED), int(MF_GRAYED));
    DrawMenuBar(main);
    EXPECT_TRUE(bar->actions()[1]->isEnabled());
    // The four titles have positions 0 to 3, so 4 is past the end and gives -1.
    EXPECT_EQ(EnableMenuItem(menu, 4, MF_BYPOSITION | MF_GRAYED), -1);
}

TEST_F(Menu, AChosenEntryPostsItsCommand) {
    QMenu* file = bar->actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    file->actions()[2]->trigger();       // "Save &As"
    EXPECT_TRUE(commands(main).empty()); // posted, not sent
    pumpMessages();
    const auto seen = messagesOf(WM_COMMAND);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].wParam, 14);
    // A zero lParam marks a command from a menu; one from a control would carry data there.
    EXPECT_EQ(seen[0].lParam, 0);
}

TEST_F(Menu, EntriesInsideAPopUpChangeAtOnceByCommand) {
    const HMENU menu = GetMenu(main);
    // Position 4 counts the separator: Undo, separator, Cut, Copy, Paste.
    QAction* paste = bar->actions()[1]->menu()->actions()[4];
    // With MF_BYCOMMAND the id is searched for inside the pop-ups as well, so the bar's handle is
    // enough.
    EXPECT_EQ(EnableMenuItem(menu, 24, MF_BYCOMMAND | MF_GRAYED), int(MF_ENABLED));
    EXPECT_FALSE(paste->isEnabled());
    EXPECT_EQ(CheckMenuItem(menu, 24, MF_BYCOMMAND | MF_CHECKED), int(MF_UNCHECKED));
    EXPECT_TRUE(paste->isChecked());
    EXPECT_EQ(EnableMenuItem(menu, 99, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(GetMenuState(menu, 99, MF_BYCOMMAND), UINT(-1));
}

} // namespace
