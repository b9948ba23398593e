// The card's analogue side, as streams of unsigned 8-bit samples.
//
// The DAC produces one sample per sample period of every timer-driven mode (8-bit and ADPCM
// output, and silence, during which it repeats the value it holds; 0x80 while the speaker is off)
// and nothing while the DSP is idle. A SampleSink takes them in runs that share one rate; the
// emulated time is that of the first sample of the run. The ADC asks a SampleSource for one
// sample per period of a recording.
//
// Sinks and sources run on the machine's thread; one that feeds a host device hands the samples
// on through a lock-free ring (platform/audio).
#pragma once

#include "platform/pc/clock.h"

#include <cstddef>
#include <cstdint>

namespace card {

class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void write(const uint8_t* samples, size_t count, uint32_t rateHz,
                       pc::Nanoseconds time) = 0;
    // The DSP went idle: no samples follow until the next write (a sink may flush).
    virtual void idle(pc::Nanoseconds /*time*/) {}
};

class SampleSource {
public:
    virtual ~SampleSource() = default;
    // Fills `out` with `count` samples at `rateHz`; a source that has run dry gives 0x80.
    virtual void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) = 0;
};

} // namespace card
