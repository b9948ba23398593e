// The program's resources, registered with the USER stand-in by name before the main window's
// class is registered: the menu and the icon "PARV2" and the dialog templates.
//
// registerResources() registers every one of them; calling it again registers them afresh.
#pragma once

namespace resources {

void registerResources();

} // namespace resources
