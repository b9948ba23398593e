// The card's rate clock: a time constant tc (0 to 255) stands for the sampling rate
// 1000000 div (256 - tc) Hz, with integer division, and a rate goes back to a time constant as
// (256 - 1000000 div rate) mod 256. The driver forms the time constant of a recording this way;
// the VOC image, the window and the tools read and write time constants through the same two
// routines.
#pragma once

#include <cstdint>

namespace driver {

inline constexpr uint32_t kRateClock = 1'000'000; // Hz times (256 - time constant)

// The rate of a time constant, in Hz: 3906 for 0, 8000 for 131, 1000000 for 255.
constexpr uint32_t rateForTimeConstant(uint8_t timeConstant) {
    return kRateClock / (256u - timeConstant);
}

// The time constant of a rate in Hz, as the driver forms it. Rates from 3906 Hz up read back at
// or a little above the rate asked for. A rate of 0 has no time constant; 0 is returned for it.
constexpr uint8_t timeConstantForRate(uint32_t rate) {
    return rate == 0 ? uint8_t(0) : uint8_t(256u - kRateClock / rate);
}

// The lowest rate the card has, that of time constant 0; below it the time constant would wrap.
inline constexpr uint32_t kLowestRate = rateForTimeConstant(0); // 3906

} // namespace driver
