/*
 * Describes the Open/Save dialog as data and registers it under the name by which it is opened.
 * Building is separate from registering, so the template can also be had on its own.
 */
#include "resources/openfile_template.h"

#include "platform/win/messagebox.h"
#include "platform/win/user/styles.h"
#include "platform/win/win_types.h"

namespace resources {

using namespace win;

DialogTemplate openFileTemplate() {
    DialogTemplate t;
    t.caption = "Open/Save Voice File";
    t.x = 10;
    t.y = 10;
    t.cx = 202;
    t.cy = 124;
    t.style = WS_CAPTION | DS_MODALFRAME;
    // Tab follows this order: name, list, OK, Cancel, then the type buttons. "Files in" shares id
    // -1 with the label above it, and a search by id finds the earlier control, so "Open File
    // Name:" must stay first.
    t.controls = {
        dlg::leftText("Open File Name:", kOpenFileLabel, 2, 4, 76, 10),
        dlg::editText(kOpenFileName, 2, 18, 144, 12, WS_BORDER | WS_TABSTOP),
        dlg::leftText("Files in", -1, 2, 40, 38, 10),
        dlg::leftText("", kOpenFileDirectory, 44, 40, 98, 12),
        dlg::listBox(kOpenFileList, 2, 54, 70, 58,
                     WS_BORDER | WS_VSCROLL | LBS_NOTIFY | WS_TABSTOP),
        dlg::defPushButton("OK", IDOK, 158, 16, 35, 14, WS_TABSTOP),
        dlg::pushButton("Cancel", IDCANCEL, 157, 39, 35, 14, WS_TABSTOP),
        dlg::groupBox("File Type", kOpenFileTypeGroup, 99, 62, 42, 49),
        dlg::radioButton(".VOC", kOpenFileVocButton, 106, 75, 25, 12, WS_GROUP | WS_TABSTOP),
        dlg::radioButton(".SND", kOpenFileSndButton, 105, 92, 32, 12),
    };
    return t;
}

void registerOpenFileTemplate() {
    registerDialogTemplate(kOpenFileTemplate, openFileTemplate());
}

} // namespace resources
