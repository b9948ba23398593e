/*
 * Both clock calls read one replaceable source, falling back to the host's steady clock while it
 * is empty.
 */
#include "current_time.h"

#include <chrono>

namespace win {

namespace {

uint32_t monotonicMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Being local to the function, the source is constructed on first use, whatever the order of
// static initialisation.
TimeSource& source() {
    static TimeSource s;
    return s;
}

} // namespace

void setCurrentTimeSource(TimeSource s) {
    source() = std::move(s);
}

DWORD GetCurrentTime() {
    return source() ? source()() : monotonicMilliseconds();
}

DWORD GetTickCount() {
    return GetCurrentTime();
}

} // namespace win
