/*
 * Fills a dialog's list box from a directory listing and turns the selected line back into a file
 * or directory text. The two calls are linked only by the item data stored with each line, which
 * records the entry's kind. Lines without that mark are judged by their brackets alone.
 */
#include "platform/win/user/dlg_dir.h"

#include "platform/win/user/controls.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/dir_listing.h"
#include "platform/win/user/message_loop.h"

#include <cstring>
#include <string>

namespace win {

namespace {

// Item data that marks a line DlgDirList wrote, with the entry's kind in the low byte, so that a
// file whose name has brackets is not taken for a directory.
constexpr DWORD kListedTag = 0x44490000;
constexpr DWORD kTagMask = 0xFFFF0000;

// The kind sits below the mask, so a directory (1) is stored as 0x44490001 and the tag can still
// be recognised.
DWORD tagFor(DirEntryKind kind) {
    return kListedTag | DWORD(kind);
}

DirEntry entryOf(const std::string& line, DWORD data) {
    if ((data & kTagMask) != kListedTag) return parseDirEntry(line);
    const auto kind = DirEntryKind(data & 0xFF);
    // A file's line is its bare name, so it is returned unparsed even when it looks like "[x]".
    if (kind == DirEntryKind::File) return {kind, line};
    DirEntry parsed = parseDirEntry(line);
    parsed.kind = kind;
    return parsed;
}

} // namespace

int DlgDirList(HWND dialog, LPSTR text, int listBoxId, int staticPathId, UINT attributes) {
    const DirListing listing = listDirectory(text ? text : "", attributes);
    // A refused text leaves the caller's buffer, the list box and the path control as they were.
    if (!listing.ok) return 0;
    if (text) std::memcpy(text, listing.pattern.c_str(), listing.pattern.size() + 1);
    if (const HWND list = listBoxId ? GetDlgItem(dialog, listBoxId) : 0) {
        SendMessage(list, LB_RESETCONTENT, 0, 0);
        for (const DirEntry& entry : listing.entries) {
            const std::string line = entry.displayText();
            const LRESULT index = SendMessage(list, LB_ADDSTRING, 0, line.c_str());
            // The index comes from the list box's reply, not from a counter, because a sorting
            // list box may insert the line anywhere.
            if (index >= 0)
                SendMessage(list, LB_SETITEMDATA, WPARAM(index), LPARAM(tagFor(entry.kind)));
        }
    }
    if (staticPathId) SetDlgItemText(dialog, staticPathId, listing.directory.c_str());
    return 1;
}

BOOL DlgDirSelect(HWND dialog, LPSTR text, int listBoxId, size_t size) {
    const HWND list = GetDlgItem(dialog, listBoxId);
    if (!list || !text || size == 0) return FALSE;
    const LRESULT selected = SendMessage(list, LB_GETCURSEL, 0, 0);
    if (selected < 0) return FALSE;
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, WPARAM(selected), 0);
    if (length < 0) return FALSE;
    // One byte more than the text length leaves room for the terminator that LB_GETTEXT writes;
    // the resize below drops it again.
    std::string line(size_t(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, WPARAM(selected), static_cast<void*>(line.data()));
    line.resize(size_t(length));
    const DWORD data = DWORD(SendMessage(list, LB_GETITEMDATA, WPARAM(selected), 0));
    const DirEntry entry = entryOf(line, data);
    const std::string out = entry.selectionText();
    // The added 1 counts the terminator. A text that does not fit is emptied, not cut short.
    if (out.size() + 1 > size) {
        text[0] = '\0';
        return FALSE;
    }
    std::memcpy(text, out.c_str(), out.size() + 1);
    // FALSE is also the answer for a file, whose name has been copied by then.
    return entry.kind == DirEntryKind::File ? FALSE : TRUE;
}

} // namespace win
