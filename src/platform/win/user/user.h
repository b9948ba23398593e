// The USER and GDI stand-in over Qt 6 Widgets: everything the program calls, in one include.
//
// Usage: the program registers its class, creates its window and runs GetMessage /
// TranslateMessage / DispatchMessage as on the platform; the Qt application object is made on
// first use. Install the Qt message-box presenter at start-up
// (`static win::QtMessageBoxPresenter p; win::setMessageBoxPresenter(&p);`) and, for the emulated
// machine, an idle hook (message_loop.h). Resources (menus, dialog templates, icons) are
// registered as data before they are used (resources.h).
#pragma once

#include "platform/win/user/accessibility.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/dlg_dir.h"
#include "platform/win/user/drop_files.h"
#include "platform/win/user/gdi.h"
#include "platform/win/user/hand_over.h"
#include "platform/win/user/icons.h"
#include "platform/win/user/menu.h"
#include "platform/win/user/message_loop.h"
#include "platform/win/user/messages.h"
#include "platform/win/user/qt_presenter.h"
#include "platform/win/user/resources.h"
#include "platform/win/user/styles.h"
#include "platform/win/user/user_text.h"
#include "platform/win/user/window.h"
