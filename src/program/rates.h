// The rates the program works in, in Hz, and the time constants that stand for them
// (driver/rate_clock.h holds the relation).
//
// The rate scroll bar and the record format dialog set time constants 0 to 211, that is 3906 to
// 22222 Hz; the Start command records at 12000 Hz at the most, whatever rate is set; a raw file
// plays at 8000 Hz (time constant 131) until its rate is changed.
#pragma once

#include "driver/rate_clock.h"

#include <cstdint>

namespace app {

inline constexpr int kLowestTimeConstant = 0;
inline constexpr int kHighestTimeConstant = 211;
inline constexpr int32_t kLowestSettableRate =
    int32_t(driver::rateForTimeConstant(kLowestTimeConstant)); // 3906
inline constexpr int32_t kHighestSettableRate =
    int32_t(driver::rateForTimeConstant(kHighestTimeConstant)); // 22222

// A higher `sampleRate` is cut to this when a recording starts.
inline constexpr int32_t kHighestStartRate = 12000;

inline constexpr uint8_t kRawTimeConstant = 131;
inline constexpr int32_t kRawRate = int32_t(driver::rateForTimeConstant(kRawTimeConstant)); // 8000

} // namespace app
