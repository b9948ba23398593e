#include "platform/win/user/dialog_navigation.h"

#include "platform/win/user/styles.h"

#include <utility>

namespace win {

namespace {

constexpr WORD kIdOk = 1;

bool isCandidate(const DialogItem& item) {
    return item.visible && item.enabled && item.takesFocus;
}

// Steps from `current` through [first, last) with wrap-around until `accept` holds; -1 if never.
template <class Accept>
int step(int first, int last, int current, bool backwards, Accept accept) {
    const int size = last - first;
    if (size <= 0) return -1;
    int at = current < first || current >= last ? (backwards ? first : last - 1) : current;
    for (int i = 0; i < size; ++i) {
        at = first + ((at - first + (backwards ? size - 1 : 1)) % size);
        if (accept(at)) return at;
    }
    return -1;
}

// The group of item `at`: [first, last).
std::pair<int, int> groupOf(std::span<const DialogItem> items, int at) {
    int first = at;
    while (first > 0 && !(items[size_t(first)].style & WS_GROUP)) --first;
    int last = at + 1;
    while (last < int(items.size()) && !(items[size_t(last)].style & WS_GROUP)) ++last;
    return {first, last};
}

// Where a tab stop sends the focus: to the checked button of a radio button's group.
int tabTarget(std::span<const DialogItem> items, int at) {
    if (!items[size_t(at)].isRadioButton) return at;
    const auto [first, last] = groupOf(items, at);
    for (int i = first; i < last; ++i) {
        const DialogItem& item = items[size_t(i)];
        if (item.isRadioButton && item.checked && isCandidate(item)) return i;
    }
    return at;
}

} // namespace

int nextTabItem(std::span<const DialogItem> items, int current, bool backwards) {
    const int found = step(0, int(items.size()), current, backwards, [&](int i) {
        // A set's tab stop leads back to the checked button it is left from: not a move.
        return isCandidate(items[size_t(i)]) && (items[size_t(i)].style & WS_TABSTOP) &&
               (i == current || tabTarget(items, i) != current);
    });
    return found < 0 ? -1 : tabTarget(items, found);
}

int nextGroupItem(std::span<const DialogItem> items, int current, bool backwards) {
    if (current < 0 || current >= int(items.size())) return -1;
    if (items[size_t(current)].wantsArrows) return -1;
    const auto [first, last] = groupOf(items, current);
    const int found =
        step(first, last, current, backwards, [&](int i) { return isCandidate(items[size_t(i)]); });
    return found == current ? -1 : found;
}

WORD enterCommand(std::span<const DialogItem> items, int focused) {
    if (focused >= 0 && focused < int(items.size()) && items[size_t(focused)].isPushButton)
        return items[size_t(focused)].id;
    for (const DialogItem& item : items)
        if (item.isDefaultPushButton) return item.id;
    return kIdOk;
}

} // namespace win
