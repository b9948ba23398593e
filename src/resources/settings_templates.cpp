// The two templates of the Settings menu, "SETTINGSBOX" (asked for as "SettingsBox") and
// "DATASETTINGS", control by control in template order, in dialog units.
//
// "SETTINGSBOX": the port buttons stand in two rows (210 220 230 above 240 250 260) while their
// ids follow the port; the template lists them column by column, the upper one first.
// All radio buttons are plain ones, which the dialog procedure checks itself; neither push button
// is a default one, so Enter gives OK (1) from anywhere but a focused button. Each set of radio
// buttons is a group of its own that Tab reaches at its first button (WS_GROUP and WS_TABSTOP
// there, WS_GROUP on the control after it), so that the arrow keys move among the set's buttons
// only, not on into the push buttons or the other set.
//
// "DATASETTINGS": the Cancel button has id 4, because 2 is the rate field; the packing list is
// not sorted, so its entries keep the order in which the procedure adds them. Its height counts
// the dropped list. It is a tab stop, as the rate field is, so that the keyboard reaches it.
#include "platform/win/user/resources.h"
#include "platform/win/user/styles.h"

namespace resources {

namespace {

using namespace win;

// clang-format off: one control a line, as a resource script lists them.
DialogTemplate settingsBoxTemplate() {
    return DialogTemplate{
        .caption = "SoundBlaster Settings",
        .x = 10,
        .y = 35,
        .cx = 181,
        .cy = 95,
        .style = WS_POPUP | WS_CAPTION | DS_MODALFRAME,
        .fontName = {},
        .fontPointSize = 0, // the system font
        .controls = {
            dlg::leftText("Driver Version", 101, 49, 6, 50, 9),
            dlg::groupBox("IRQ Number", 103, 9, 45, 47, 42),
            dlg::radioButton("2", 10, 14, 54, 16, 13, WS_GROUP | WS_TABSTOP),
            dlg::radioButton("3", 11, 14, 69, 20, 13), dlg::radioButton("5", 12, 35, 54, 20, 13),
            dlg::radioButton("7", 13, 35, 69, 20, 13),
            dlg::pushButton("OK", 1, 38, 27, 32, 12, WS_GROUP | WS_TABSTOP),
            dlg::pushButton("Cancel", 2, 102, 27, 40, 12, WS_TABSTOP),
            dlg::groupBox("I/O Address (Hex)", 104, 70, 45, 109, 42),
            dlg::radioButton("210", 20, 74, 55, 22, 11, WS_GROUP | WS_TABSTOP),
            dlg::radioButton("240", 23, 74, 70, 28, 11),
            dlg::radioButton("220", 21, 114, 55, 28, 11),
            dlg::radioButton("250", 24, 114, 70, 28, 11),
            dlg::radioButton("230", 22, 152, 55, 23, 10),
            dlg::radioButton("260", 25, 152, 70, 23, 10),
            dlg::leftText("0000", 5, 103, 6, 20, 9, WS_GROUP), // the driver's version goes here
        }};
}

DialogTemplate dataSettingsTemplate() {
    DialogTemplate t{
        .caption = "Record",
        .x = 65,
        .y = 34,
        .cx = 156,
        .cy = 97,
        .style = WS_CAPTION | DS_MODALFRAME | DS_SYSMODAL,
        .fontName = {},
        .fontPointSize = 0, // the system font
        .controls = {
            dlg::rightText("Sampling Rate", 101, 18, 33, 66, 12),
            dlg::rightText("Packing Format", 102, 0, 51, 51, 12),
            dlg::pushButton("Ok", 1, 23, 8, 33, 13, WS_TABSTOP),
            dlg::editText(2, 90, 31, 36, 12, WS_BORDER | WS_TABSTOP),
            dlg::pushButton("Cancel", 4, 89, 8, 40, 13, WS_TABSTOP),
            dlg::comboBox(3, 52, 49, 104, 48, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_TABSTOP),
        }};
    t.controls[3].text = "EDIT"; // replaced by the rate when the dialog opens
    return t;
}
// clang-format on

} // namespace

void registerSettingsTemplates() {
    win::registerDialogTemplate("SETTINGSBOX", settingsBoxTemplate());
    win::registerDialogTemplate("DATASETTINGS", dataSettingsTemplate());
}

} // namespace resources
