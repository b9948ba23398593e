// What the parts of the USER and GDI stand-in need of each other. Internal to platform/win/user.
#pragma once

#include "platform/win/user/window_table.h"

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QIcon>
#include <functional>

namespace win::detail {

// controls.cpp: the built-in classes.
void registerSystemClasses();
QWidget* createControlWidget(WindowRecord& record, QWidget* parent);
void applyControlText(WindowRecord& record);
// A click on a button as the user's: automatic kinds change their check, the parent hears
// BN_CLICKED.
void clickButton(HWND button);
// The size a control really takes for a requested one (a combo box's list is not counted, an
// icon is shown whole).
QSize controlSize(const WindowRecord& record, int width, int height);

// dialog.cpp: the dialog class, whose procedure calls the dialog procedure first.
inline constexpr const char* kDialogClassName = "#32770";
LRESULT dialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// menu.cpp: the Qt menu bar of a top-level window with a menu; 0 when it has none.
int attachMenuBar(WindowRecord& record);
void forgetMenusOf(HWND window);
void resetMenus();

// gdi.cpp
// The colour WM_ERASEBKGND fills a window with; false when its class has no (or the null) brush.
bool windowBackground(const WindowRecord& record, QColor& colour);
int lettersAdvance(const QFontMetrics& metrics);   // the advance of a-z and A-Z, all 52
int averageCharWidth(const QFontMetrics& metrics); // the mean advance of a-z and A-Z, rounded
QFont systemFont();
void invalidate(WindowRecord& record, const RECT* rect, bool erase);
bool eraseBackground(HDC dc); // fills the context's area with the class brush; false for none
void forgetDeviceContexts(HWND window);
void resetGdi();

// message_loop.cpp
DWORD hostTime(); // GetCurrentTime, the KERNEL stand-in's settable clock
void killTimersOf(HWND window);
void resetTimers();
// Runs the queue and Qt's events until `done` holds; false when WM_QUIT ended it (the quit is
// posted again for the outer loop).
bool runModalLoop(const std::function<bool()>& done);
// How many modal loops are running now, one inside the other (0: the program's own loop).
int modalDepth();

// drop_files.cpp
void resetDrops();

// window.cpp
void clientResized(HWND window, int width, int height);
void noteFocus(HWND window);

// icons.cpp
QIcon iconFor(HICON icon);
QPixmap iconPixmap(HICON icon);
Qt::CursorShape cursorShape(HCURSOR cursor);

// dialog.cpp
void resetDialogs();

// accessibility.cpp: the name a control's widget is given now that it shows `shownText`.
void applyAccessibleName(QWidget* widget, const QString& shownText);

} // namespace win::detail
