/*
 * Keeps the path lists of file drops in one process-wide table, keyed by handle. postDroppedFiles
 * stores a list and posts its handle; DragQueryFile reads from it by that handle until DragFinish
 * erases the entry. A handle that is not finished keeps its list until resetDrops.
 */
#include "platform/win/user/drop_files.h"

#include "platform/win/user/message_loop.h"
#include "platform/win/user/user_internal.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace win {

namespace {

struct DropTable {
    std::map<HDROP, std::vector<std::string>> drops;
    HDROP next = 1;
};

DropTable& drops() {
    static DropTable table;
    return table;
}

} // namespace

namespace detail {

void resetDrops() {
    drops() = DropTable{};
}

} // namespace detail

void DragAcceptFiles(HWND window, BOOL accept) {
    detail::WindowRecord* record = detail::findWindow(window);
    if (!record || record->isChild()) return;
    record->acceptsFiles = accept != 0;
    if (record->frame) record->frame->setAcceptDrops(record->acceptsFiles);
}

UINT DragQueryFile(HDROP drop, UINT index, LPSTR buffer, UINT size) {
    const auto it = drops().drops.find(drop);
    if (it == drops().drops.end()) return 0;
    const std::vector<std::string>& paths = it->second;
    // Tested before the range check, which would turn this index into 0 for an ordinary list.
    if (index == kDragQueryCount) return UINT(paths.size());
    if (index >= paths.size()) return 0;
    const std::string& path = paths[index];
    if (!buffer) return UINT(path.size());
    if (size == 0) return 0;
    // One byte is kept for the zero: a 6-byte path with size 5 copies 4 bytes and returns 4.
    const size_t count = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), count);
    buffer[count] = '\0';
    return UINT(count);
}

void DragFinish(HDROP drop) {
    drops().drops.erase(drop);
}

bool postDroppedFiles(HWND window, std::vector<std::string> paths) {
    const detail::WindowRecord* record = detail::findWindow(window);
    if (!record || !record->acceptsFiles || paths.empty()) return false;
    DropTable& table = drops();
    HDROP handle = table.next;
    while (handle == 0 || table.drops.contains(handle)) ++handle;
    table.next = HDROP(handle + 1);
    table.drops.emplace(handle, std::move(paths));
    // The list is stored before the message is posted, so the handler can find it. If posting
    // fails, nobody will receive the handle to finish it, so the entry is removed here.
    if (!PostMessage(window, WM_DROPFILES, WPARAM(handle), 0)) {
        table.drops.erase(handle);
        return false;
    }
    return true;
}

bool takesDropsNow(HWND window) {
    const detail::WindowRecord* record = detail::findWindow(window);
    return record && record->acceptsFiles && IsWindowEnabled(window) && detail::modalDepth() == 0;
}

} // namespace win
