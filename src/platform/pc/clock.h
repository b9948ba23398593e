// Emulated time of the PC.
//
// Time is kept in nanoseconds from the machine's power-on and only ever moves forward. It
// advances in four ways: every port access costs one ISA cycle, a busy-wait step of driver code
// costs a small fixed amount, driver code that only works on memory costs what its caller says it
// takes the processor, and a caller (the pacer, a test) runs the machine until a given time.
// Devices are lazy: they compute their state up to "now" when the machine asks them to catch up,
// and tell the machine when their next externally visible event (a line rising) falls.
#pragma once

#include <cstdint>
#include <limits>

namespace pc {

using Nanoseconds = int64_t;

inline constexpr Nanoseconds kNever = std::numeric_limits<Nanoseconds>::max();
inline constexpr Nanoseconds kMicrosecond = 1'000;
inline constexpr Nanoseconds kMillisecond = 1'000'000;
inline constexpr Nanoseconds kSecond = 1'000'000'000;

// One 8-bit ISA I/O cycle, in or out.
inline constexpr Nanoseconds kPortAccessCost = 1 * kMicrosecond;
// One iteration of a driver's empty busy-wait loop or memory poll (a few instructions).
inline constexpr Nanoseconds kIdleStepCost = 200;

// A device whose state depends on time. catchUp(now) brings it to `now` (never earlier than the
// previous call); nextEvent() is the earliest time at which it will next change something the
// rest of the machine can see without asking (an interrupt line, typically), or kNever.
class TimedDevice {
public:
    virtual ~TimedDevice() = default;
    virtual void catchUp(Nanoseconds now) = 0;
    virtual Nanoseconds nextEvent() const = 0;
};

} // namespace pc
