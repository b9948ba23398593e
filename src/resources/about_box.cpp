// The template "ABOUTBOX" of the About box (asked for as "AboutBox"), in dialog units.
#include "platform/win/user/resources.h"
#include "platform/win/user/styles.h"

namespace resources {

void registerAboutBox() {
    using namespace win::dlg;
    win::DialogTemplate box;
    box.caption = "About Parvane";
    box.x = 70;
    box.y = 35;
    box.cx = 124;
    box.cy = 93;
    box.style = win::WS_POPUP | win::WS_CAPTION | win::DS_MODALFRAME;
    box.controls = {
        rightText("Parvane, Version 2.2", 101, 28, 6, 94, 9),
        centredText("VOC. File Recorder/Player for the Creative Labs SoundBlaster", 102, 11, 22,
                    101, 26),
        centredText("See the manual:\nman parvane", 103, 21, 54, 78, 16), // the command unbroken
        icon("PARV2", 104, 4, 3, 15, 16),
        pushButton("OK", 1, 44, 77, 32, 12, win::WS_TABSTOP),
    };
    win::registerDialogTemplate("ABOUTBOX", std::move(box));
}

} // namespace resources
