// The shell's file drops: DragAcceptFiles, WM_DROPFILES, DragQueryFile and DragFinish, over Qt's
// drag and drop.
//
// A top-level window that has called DragAcceptFiles(window, TRUE) takes drops of the host's local
// files anywhere on its frame (client area, children, menu bar). A drop posts WM_DROPFILES to the
// window with an HDROP in wParam (lParam 0) that lists the files in the order they came, as whole
// host paths; the procedure reads them with DragQueryFile and gives the handle back with
// DragFinish. Other data, and links to files that are not local, are not taken.
//
// While the window is kept from input (disabled, or a modal dialog or message box is open) a drag
// is refused, as the shell does not drop on such a window. A WM_DROPFILES that is already queued
// waits for the outermost message loop: modal loops leave it in the queue (message_loop.h), so
// that its handler never runs under a dialog.
//
// postDroppedFiles is the same delivery for files that come from elsewhere than a drag.
//
// Left out: DragQueryPoint, and drops on child windows of their own.
#pragma once

#include "platform/win/win_types.h"

#include <string>
#include <vector>

namespace win {

using HDROP = HANDLE;

inline constexpr UINT WM_DROPFILES = 0x0233;
inline constexpr UINT kDragQueryCount = 0xFFFF; // DragQueryFile's index that asks for the count

void DragAcceptFiles(HWND window, BOOL accept);
// With index kDragQueryCount: the number of files. With a null buffer: the length of file
// `index`'s path without its zero. Otherwise copies at most size - 1 bytes of it and a zero and
// returns the bytes copied; a caller that must not cut a path asks for the length first. 0 for an
// index or handle that is not there.
UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size);
void DragFinish(HDROP drop);

// Posts WM_DROPFILES with `paths` to `window`, as a drop on it does; false when the window does
// not exist or takes no files.
bool postDroppedFiles(HWND window, std::vector<std::string> paths);

// Whether `window` takes a drop now: it accepts files and nothing keeps it from input.
bool takesDropsNow(HWND window);

} // namespace win
