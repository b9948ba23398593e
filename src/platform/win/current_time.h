// GetCurrentTime: milliseconds of system time, 32 bits, wrapping about every 49.7 days.
//
// The time comes from a source that tests can set (a counter they step); the default source is
// the host's monotonic clock, so the value never jumps when the wall clock is changed.
#pragma once

#include "win_types.h"

#include <cstdint>
#include <functional>

namespace win {

using TimeSource = std::function<uint32_t()>;

// Installs the source of GetCurrentTime; an empty function restores the monotonic clock.
void setCurrentTimeSource(TimeSource source);

DWORD GetCurrentTime();
DWORD GetTickCount(); // the same clock, under its other name

} // namespace win
