// One registration routine per resource file, called in this list.
#include "resources/resources.h"

namespace resources {

void registerMainMenu();          // main_menu.cpp: menu "PARV2"
void registerProgramIcon();       // program_icon.cpp: icon "PARV2"
void registerAboutBox();          // about_box.cpp: template "ABOUTBOX"
void registerOpenFileTemplate();  // openfile_template.cpp: template "OPENFILE"
void registerSettingsTemplates(); // settings_templates.cpp: "SETTINGSBOX" and "DATASETTINGS"

void registerResources() {
    registerMainMenu();
    registerProgramIcon();
    registerAboutBox();
    registerOpenFileTemplate();
    registerSettingsTemplates();
}

} // namespace resources
