// The program's resources word for word and unit for unit, as the program's description gives
// them: the menu "PARV2" (pop-ups, entries, command ids, order, every entry enabled), the four
// dialog templates (caption, place, size, style, and each control's id, class, text, rectangle
// and style, in template order), and the icon "PARV2". The tables are written out here, not read
// from the code that registers the resources, so that a changed word or number fails.
//
// Keyboard bits are the one liberty: the program adds WS_GROUP and WS_TABSTOP where its dialogs
// need them for the arrow and Tab keys (a set of radio buttons is one group). Styles are compared
// without those two bits, and a control the description makes a tab stop must be one.
#include "platform/win/user/resources.h"
#include "platform/win/user/styles.h"
#include "resources/resources.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace win;

constexpr DWORD kKeyboardBits = WS_GROUP | WS_TABSTOP;
constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;

struct Control {
    int id;
    const char* className;
    std::optional<std::string> text; // none: the wording is the program's own choice
    int x, y, cx, cy;
    DWORD style; // with WS_TABSTOP where the control must be a tab stop
};

struct Template {
    const char* name; // as the program asks for it
    const char* caption;
    int x, y, cx, cy;
    DWORD style;
    std::vector<Control> controls;
};

// Controls by kind, as the description names them.
Control leftText(int id, const char* text, int x, int y, int cx, int cy) {
    return {id, "STATIC", text, x, y, cx, cy, kShown | SS_LEFT};
}
Control rightText(int id, const char* text, int x, int y, int cx, int cy) {
    return {id, "STATIC", text, x, y, cx, cy, kShown | SS_RIGHT};
}
Control centredText(int id, std::optional<std::string> text, int x, int y, int cx, int cy) {
    return {id, "STATIC", std::move(text), x, y, cx, cy, kShown | SS_CENTER};
}
Control push(int id, const char* text, int x, int y, int cx, int cy, DWORD extra = 0) {
    return {id, "BUTTON", text, x, y, cx, cy, kShown | BS_PUSHBUTTON | extra};
}
Control group(int id, const char* text, int x, int y, int cx, int cy) {
    return {id, "BUTTON", text, x, y, cx, cy, kShown | BS_GROUPBOX};
}
// A plain radio button, which the dialog procedure checks itself: not an automatic one.
Control radio(int id, const char* text, int x, int y, int cx, int cy) {
    return {id, "BUTTON", text, x, y, cx, cy, kShown | BS_RADIOBUTTON};
}

const std::vector<Template>& templates() {
    static const std::vector<Template> all = {
        {"OPENFILE",
         "Open/Save Voice File",
         10,
         10,
         202,
         124,
         WS_CAPTION | DS_MODALFRAME,
         {
             leftText(-1, "Open File Name:", 2, 4, 76, 10),
             // No automatic horizontal scrolling (ES_AUTOHSCROLL), as the description has it.
             {16, "EDIT", "", 2, 18, 144, 12, kShown | ES_LEFT | WS_BORDER | WS_TABSTOP},
             leftText(-1, "Files in", 2, 40, 38, 10),
             leftText(17, "", 44, 40, 98, 12),
             // Not sorted: no LBS_SORT.
             {18, "LISTBOX", "", 2, 54, 70, 58, kShown | WS_BORDER | WS_VSCROLL | LBS_NOTIFY},
             {1, "BUTTON", "OK", 158, 16, 35, 14, kShown | BS_DEFPUSHBUTTON | WS_TABSTOP},
             push(2, "Cancel", 157, 39, 35, 14, WS_TABSTOP),
             group(19, "File Type", 99, 62, 42, 49),
             radio(20, ".VOC", 106, 75, 25, 12),
             radio(21, ".SND", 105, 92, 32, 12),
         }},
        {"SettingsBox",
         "SoundBlaster Settings",
         10,
         35,
         181,
         95,
         WS_POPUP | WS_CAPTION | DS_MODALFRAME,
         {
             leftText(101, "Driver Version", 49, 6, 50, 9),
             group(103, "IRQ Number", 9, 45, 47, 42),
             radio(10, "2", 14, 54, 16, 13),
             radio(11, "3", 14, 69, 20, 13),
             radio(12, "5", 35, 54, 20, 13),
             radio(13, "7", 35, 69, 20, 13),
             // Neither push button is a default one.
             push(1, "OK", 38, 27, 32, 12, WS_TABSTOP),
             push(2, "Cancel", 102, 27, 40, 12, WS_TABSTOP),
             group(104, "I/O Address (Hex)", 70, 45, 109, 42),
             radio(20, "210", 74, 55, 22, 11),
             radio(23, "240", 74, 70, 28, 11),
             radio(21, "220", 114, 55, 28, 11),
             radio(24, "250", 114, 70, 28, 11),
             radio(22, "230", 152, 55, 23, 10),
             radio(25, "260", 152, 70, 23, 10),
             leftText(5, "0000", 103, 6, 20, 9),
         }},
        {"DATASETTINGS",
         "Record",
         65,
         34,
         156,
         97,
         WS_CAPTION | DS_MODALFRAME | DS_SYSMODAL,
         {
             rightText(101, "Sampling Rate", 18, 33, 66, 12),
             rightText(102, "Packing Format", 0, 51, 51, 12),
             push(1, "Ok", 23, 8, 33, 13, WS_TABSTOP),
             {2, "EDIT", "EDIT", 90, 31, 36, 12, kShown | ES_LEFT | WS_BORDER | WS_TABSTOP},
             push(4, "Cancel", 89, 8, 40, 13, WS_TABSTOP),
             // A drop-down list with strings, not sorted; its height counts the dropped list.
             {3, "COMBOBOX", "", 52, 49, 104, 48, kShown | CBS_DROPDOWNLIST | CBS_HASSTRINGS},
         }},
        {"AboutBox",
         "About Parvane",
         70,
         35,
         124,
         93,
         WS_POPUP | WS_CAPTION | DS_MODALFRAME,
         {
             rightText(101, "Parvane, Version 2.2", 28, 6, 94, 9),
             centredText(102, "VOC. File Recorder/Player for the Creative Labs SoundBlaster", 11,
                         22, 101, 26),
             centredText(103, std::nullopt, 21, 54, 78, 16),
             {104, "STATIC", "PARV2", 4, 3, 15, 16, kShown | SS_ICON},
             push(1, "OK", 44, 77, 32, 12),
         }},
    };
    return all;
}

std::string hex(DWORD v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
    return text;
}

class Resources : public ::testing::Test {
protected:
    void SetUp() override { resources::registerResources(); }
};

TEST_F(Resources, TheFourDialogTemplatesAreTheDescriptions) {
    for (const Template& want : templates()) {
        SCOPED_TRACE(want.name);
        const DialogTemplate* got = findDialogTemplate(want.name);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->caption, want.caption);
        EXPECT_EQ((std::vector<int>{got->x, got->y, got->cx, got->cy}),
                  (std::vector<int>{want.x, want.y, want.cx, want.cy}))
            << "place and size in dialog units";
        EXPECT_EQ(hex(got->style), hex(want.style));
        EXPECT_EQ(got->fontName, "") << "the system font";
        ASSERT_EQ(got->controls.size(), want.controls.size());
        for (size_t i = 0; i < want.controls.size(); ++i) {
            const Control& w = want.controls[i];
            const DialogControlTemplate& c = got->controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + ", id " + std::to_string(w.id));
            EXPECT_EQ(c.id & 0xFFFF, w.id & 0xFFFF);
            EXPECT_EQ(c.className, w.className);
            if (w.text) {
                EXPECT_EQ(c.text, *w.text);
            } else {
                EXPECT_FALSE(c.text.empty());
            }
            EXPECT_EQ((std::vector<int>{c.x, c.y, c.cx, c.cy}),
                      (std::vector<int>{w.x, w.y, w.cx, w.cy}));
            EXPECT_EQ(hex(c.style & ~kKeyboardBits), hex(w.style & ~kKeyboardBits));
            EXPECT_TRUE(!(w.style & WS_TABSTOP) || (c.style & WS_TABSTOP)) << "a tab stop";
        }
    }
    // The names are matched without regard to case: the stored names are upper case.
    for (const char* stored : {"OPENFILE", "SETTINGSBOX", "DATASETTINGS", "ABOUTBOX"})
        EXPECT_NE(findDialogTemplate(stored), nullptr) << stored;
}

struct Entry {
    const char* text; // null: a separator
    UINT id;
};
struct Popup {
    const char* text;
    std::vector<Entry> entries;
};

TEST_F(Resources, TheMenuHasItsEntriesInOrderAllEnabled) {
    const std::vector<Popup> bar = {
        {"&File", {{"&Open", 12}, {"&Save", 13}, {"Save &As", 14}, {nullptr, 0}, {"&Exit", 15}}},
        {"&Edit", {{"&Undo", 21}, {nullptr, 0}, {"Cu&t", 22}, {"&Copy", 23}, {"&Paste", 24}}},
        {"&Settings", {{"&Hardware", 31}, {"&Data File", 32}}},
        {"&About...", {{"&About Parvane", 41}}},
    };
    const MenuResource* menu = findMenu("PARV2");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), bar.size());
    constexpr UINT kNotEnabled = MF_GRAYED | MF_DISABLED;
    for (size_t p = 0; p < bar.size(); ++p) {
        const MenuItemResource& got = menu->items[p];
        SCOPED_TRACE(bar[p].text);
        EXPECT_EQ(got.text, bar[p].text);
        EXPECT_TRUE(got.flags & MF_POPUP);
        EXPECT_EQ(got.flags & kNotEnabled, 0u) << "enabled at first";
        ASSERT_EQ(got.items.size(), bar[p].entries.size());
        for (size_t i = 0; i < bar[p].entries.size(); ++i) {
            const Entry& want = bar[p].entries[i];
            const MenuItemResource& item = got.items[i];
            SCOPED_TRACE(i);
            if (!want.text) {
                EXPECT_TRUE(item.flags & MF_SEPARATOR);
                continue;
            }
            EXPECT_EQ(item.text, want.text);
            EXPECT_EQ(item.id, want.id);
            EXPECT_EQ(item.flags & (kNotEnabled | MF_POPUP | MF_SEPARATOR | MF_CHECKED), 0u);
        }
    }
}

// A reel-to-reel tape recorder in 32 x 32 pixels of the 16-colour palette: white reels with
// black spokes above a cyan body with grey in it, on a transparent background.
TEST_F(Resources, TheIconIsATapeRecorderOfThirtyTwoPixelsInSixteenColours) {
    const IconResource* icon = findIcon("PARV2");
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(icon->rows.size(), 32u);
    for (const std::string& row : icon->rows) EXPECT_EQ(row.size(), 32u);
    const std::vector<uint32_t> sixteen = {0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000,
                                           0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
                                           0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00,
                                           0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF};
    std::vector<uint32_t> used;
    for (const IconColor& c : icon->palette) {
        EXPECT_NE(std::find(sixteen.begin(), sixteen.end(), c.argb), sixteen.end()) << hex(c.argb);
        used.push_back(c.argb);
    }
    for (const uint32_t needed : {0xFFFFFFFFu, 0xFF000000u, 0xFF00FFFFu, 0xFF808080u})
        EXPECT_NE(std::find(used.begin(), used.end(), needed), used.end()) << hex(needed);
    const auto transparent = [&](char key) {
        for (const IconColor& c : icon->palette)
            if (c.key == key) return false;
        return true;
    };
    EXPECT_TRUE(transparent(icon->rows.front().front()));
    EXPECT_TRUE(transparent(icon->rows.back().back()));
    // The reels stand in the upper half, the cyan body in the lower.
    const auto countIn = [&](size_t from, size_t to, uint32_t argb) {
        size_t n = 0;
        for (size_t r = from; r < to; ++r)
            for (char k : icon->rows[r])
                for (const IconColor& c : icon->palette)
                    if (c.key == k && c.argb == argb) ++n;
        return n;
    };
    EXPECT_GT(countIn(0, 16, 0xFFFFFFFF), countIn(16, 32, 0xFFFFFFFF));
    EXPECT_GT(countIn(16, 32, 0xFF00FFFF), countIn(0, 16, 0xFF00FFFF));
}

} // namespace
