// Icons and cursors: the program's icons from the resource table, the platform's stock icons and
// cursors as the host's own.
//
// Handles are 16-bit and stay valid for the run; loading the same name again gives the same
// handle. A stock icon (IDI_*) is the host style's picture for the same meaning: IDI_HAND the
// critical sign, IDI_EXCLAMATION the warning sign, IDI_QUESTION and IDI_ASTERISK their own. Cursors
// are the host's shapes (IDC_ARROW the arrow).
#pragma once

#include "platform/win/user/styles.h"
#include "platform/win/win_types.h"

namespace win {

HICON LoadIcon(HINSTANCE instance, LPCSTR name);     // a registered icon or IDI_*; 0 if unknown
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name); // IDC_*; 0 if unknown

} // namespace win
