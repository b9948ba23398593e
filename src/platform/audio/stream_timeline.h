// Ties a host stream's frame count to the machine's emulated time.
//
// Once anchored, frame `originFrame` of the stream and emulated time `originTime` are the same
// instant, and both run on at the stream's rate. A device sink places the card's samples by it,
// a device source finds the input the card asks for by it, and the pacer reads from it how far
// the device has got in emulated time.
#pragma once

#include "platform/pc/clock.h"

#include <cmath>
#include <cstdint>

namespace audio {

struct StreamTimeline {
    bool anchored = false;
    pc::Nanoseconds originTime = 0;
    uint64_t originFrame = 0;
    uint32_t rateHz = 0;

    void anchor(pc::Nanoseconds time, uint64_t frame, uint32_t rate) {
        anchored = true;
        originTime = time;
        originFrame = frame;
        rateHz = rate;
    }

    // The frame that sounds (or was captured) at emulated time `time`; may be negative before
    // the origin.
    int64_t frameAt(pc::Nanoseconds time) const {
        return int64_t(originFrame) + int64_t(std::llround(double(time - originTime) *
                                                           double(rateHz) / double(pc::kSecond)));
    }

    pc::Nanoseconds timeAt(uint64_t frame) const {
        const double frames = double(int64_t(frame - originFrame));
        return originTime +
               pc::Nanoseconds(std::llround(frames * double(pc::kSecond) / double(rateHz)));
    }
};

// The card's rates lie between 3906 Hz and 1 MHz; a rate from beyond these limits is taken as the
// nearest of them, so that a run's length in time and in frames stays within reason.
inline constexpr uint32_t kLowestCardRate = 1000;
inline constexpr uint32_t kHighestCardRate = 1'000'000;
inline uint32_t saneCardRate(uint32_t rateHz) {
    return rateHz < kLowestCardRate    ? kLowestCardRate
           : rateHz > kHighestCardRate ? kHighestCardRate
                                       : rateHz;
}

// Length of `count` samples at `rateHz`, and the number of samples in `duration` (rounded).
inline pc::Nanoseconds samplesToTime(uint64_t count, uint32_t rateHz) {
    return pc::Nanoseconds(std::llround(double(count) * double(pc::kSecond) / double(rateHz)));
}
inline int64_t timeToSamples(pc::Nanoseconds duration, uint32_t rateHz) {
    return int64_t(std::llround(double(duration) * double(rateHz) / double(pc::kSecond)));
}

} // namespace audio
