// The dialog manager's focus and Enter rules over a table of controls.
#include "platform/win/user/dialog_navigation.h"
#include "platform/win/user/styles.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using namespace win;

DialogItem push(WORD id, DWORD style = WS_TABSTOP, bool isDefault = false) {
    DialogItem item;
    item.id = id;
    item.style = style;
    item.isPushButton = true;
    item.isDefaultPushButton = isDefault;
    return item;
}
DialogItem radio(WORD id, DWORD style = 0) {
    DialogItem item;
    item.id = id;
    item.style = style;
    return item;
}
DialogItem edit(WORD id) {
    DialogItem item;
    item.id = id;
    item.style = WS_TABSTOP;
    item.wantsArrows = true;
    return item;
}
DialogItem label(WORD id, DWORD style = 0) {
    DialogItem item;
    item.id = id;
    item.style = style;
    item.takesFocus = false;
    return item;
}

// Like the file dialog: a label, the name field, OK, Cancel, a group box and two radio buttons.
std::vector<DialogItem> fileDialog() {
    DialogItem group = label(19, WS_GROUP);
    return {label(0xFFFF), edit(16), push(1, WS_TABSTOP, true), push(2), group,
            radio(20),     radio(21)};
}

TEST(DialogNavigation, TabVisitsTabStopsInOrderAndWraps) {
    const auto items = fileDialog();
    EXPECT_EQ(nextTabItem(items, -1, false), 1);
    EXPECT_EQ(nextTabItem(items, 1, false), 2);
    EXPECT_EQ(nextTabItem(items, 3, false), 1); // radio buttons have no tab stop
    EXPECT_EQ(nextTabItem(items, 1, true), 3);
    EXPECT_EQ(nextTabItem(items, 5, false), 1);
}

TEST(DialogNavigation, TabSkipsDisabledAndHidden) {
    auto items = fileDialog();
    items[2].enabled = false;
    items[3].visible = false;
    EXPECT_EQ(nextTabItem(items, 1, false), 1);
    const std::vector<DialogItem> none = {label(1), label(2)};
    EXPECT_EQ(nextTabItem(none, -1, false), -1);
}

// Two sets of radio buttons with a tab stop at each set's first button: Tab goes to the checked
// button of a set, or to its first when none is checked, and on out of the set.
TEST(DialogNavigation, TabEntersARadioGroupAtItsCheckedButton) {
    auto set = [](WORD id, DWORD style = 0, bool checked = false) {
        DialogItem item = radio(id, style);
        item.isRadioButton = true;
        item.checked = checked;
        return item;
    };
    const std::vector<DialogItem> items = {
        set(10, WS_GROUP | WS_TABSTOP), set(11, 0, true), set(12), push(1, WS_GROUP | WS_TABSTOP),
        set(20, WS_GROUP | WS_TABSTOP), set(21)};
    EXPECT_EQ(nextTabItem(items, -1, false), 1); // the checked one, not the tab stop
    EXPECT_EQ(nextTabItem(items, 1, false), 3);
    EXPECT_EQ(nextTabItem(items, 3, false), 4); // nothing checked: the tab stop itself
    EXPECT_EQ(nextTabItem(items, 4, false), 1);
    EXPECT_EQ(nextTabItem(items, 1, true), 4); // backwards out of the set, not onto itself
    EXPECT_EQ(nextTabItem(items, 3, true), 1);
}

TEST(DialogNavigation, ArrowsStayInTheGroup) {
    const auto items = fileDialog();
    EXPECT_EQ(nextGroupItem(items, 5, false), 6);
    EXPECT_EQ(nextGroupItem(items, 6, false), 5); // wraps inside the group, skipping the box
    EXPECT_EQ(nextGroupItem(items, 5, true), 6);
    EXPECT_EQ(nextGroupItem(items, 2, false), 3);  // OK to Cancel: the first group
    EXPECT_EQ(nextGroupItem(items, 3, false), 1);  // and round to the name field
    EXPECT_EQ(nextGroupItem(items, 1, false), -1); // an edit keeps its arrows
}

TEST(DialogNavigation, EnterCommand) {
    auto items = fileDialog();
    EXPECT_EQ(enterCommand(items, 1), 1); // the default push button
    EXPECT_EQ(enterCommand(items, 3), 2); // a focused push button takes Enter
    EXPECT_EQ(enterCommand(items, 5), 1);
    items[2].isDefaultPushButton = false;
    items[3].isDefaultPushButton = true;
    EXPECT_EQ(enterCommand(items, 1), 2);
    items[3].isDefaultPushButton = false;
    EXPECT_EQ(enterCommand(items, 1), 1); // no default button: IDOK
    EXPECT_EQ(enterCommand({}, -1), 1);
}

} // namespace
