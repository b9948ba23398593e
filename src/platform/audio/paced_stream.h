// What the pacer follows: a stream whose position runs in real time.
//
// A device sink or source (or the null sink's wall clock) reports, as emulated time, how far the
// device has got: the samples it has taken to play, or the samples it has captured. The pacer
// anchors it to the machine's time when pacing starts and keeps the machine a little ahead of an
// output (so that what the card plays next is always queued) or a little behind an input (so that
// what the card records has always arrived).
#pragma once

#include "platform/pc/clock.h"

namespace audio {

enum class Direction { Output, Input };

class PacedStream {
public:
    virtual ~PacedStream() = default;
    virtual Direction direction() const = 0;
    // The device's present position is emulated time `now` from here on.
    virtual void anchor(pc::Nanoseconds now) = 0;
    // Emulated time the device has reached (after anchor()).
    virtual pc::Nanoseconds deviceTime() const = 0;
    // Emulated time of this very instant by the clock the stream runs on: for an input, the time
    // up to which a source that delivered at once would have delivered. deviceTime() by default.
    virtual pc::Nanoseconds presentTime() const { return deviceTime(); }
    // The machine has run to `now`.
    virtual void advancedTo(pc::Nanoseconds /*now*/) {}
};

} // namespace audio
