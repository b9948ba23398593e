// DlgDirList and DlgDirSelect: a dialog's list box as a view of the host's file system.
//
// DlgDirList(dialog, text, listBox, staticPath, attributes) lists the text (see dir_listing.h for
// the pattern, the directory part and the entries): on success the working directory has changed
// to the directory part, the list box (if listBox is not 0) holds the entries, the static (if
// staticPath is not 0) shows the working directory, and the text is rewritten to the pattern in
// upper case; the result is nonzero. A text that cannot be listed (a plain file name, a directory
// that does not exist) gives 0 and changes nothing. The text buffer must hold at least 4 bytes:
// the rewritten text is never longer than the text was, or than "*.*".
//
// DlgDirSelect(dialog, text, listBox, size) copies the list box's selected entry into the text:
// a file's name (result 0), a directory's name followed by '/' (result nonzero; ".." for the
// parent), or a drive letter and ':' (nonzero). An entry that does not fit in `size` bytes leaves
// the text empty and gives 0; with nothing selected the text is left as it is and the result is
// 0. The platform's form has no size; the overloads for arrays take it from the array.
#pragma once

#include "platform/win/user/window.h"

#include <array>
#include <cstddef>

namespace win {

int DlgDirList(HWND dialog, LPSTR text, int listBoxId, int staticPathId, UINT attributes);
template <size_t N>
requires(N >= 4) int DlgDirList(HWND dialog, std::array<char, N>& text, int listBoxId,
                                int staticPathId, UINT attributes) {
    return DlgDirList(dialog, text.data(), listBoxId, staticPathId, attributes);
}
BOOL DlgDirSelect(HWND dialog, LPSTR text, int listBoxId, size_t size);

template <size_t N>
BOOL DlgDirSelect(HWND dialog, char (&text)[N], int listBoxId) {
    return DlgDirSelect(dialog, text, listBoxId, N);
}
template <size_t N>
BOOL DlgDirSelect(HWND dialog, std::array<char, N>& text, int listBoxId) {
    return DlgDirSelect(dialog, text.data(), listBoxId, N);
}

} // namespace win
