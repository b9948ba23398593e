// The host side of a sink or source: mono float frames at one fixed rate.
//
// A FrameOutput takes what a sink produced (a WAV writer, the output device's ring); a FrameInput
// gives what a source consumes (a WAV reader, the input device's ring). Frames are counted from the
// stream's start; a position is a frame index on that count, so that a sink or source can tie
// emulated time to it.
#pragma once

#include "sample_convert.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace audio {

// How a sink or source lines the card's samples up with a FrameOutput or FrameInput: in order, as
// a file takes them, or on the emulated timeline, as a device plays them in real time.
enum class Placement { InOrder, OnTimeline };

class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    virtual uint32_t rateHz() const = 0;
    // Stores the frames; a full device ring drops what does not fit (and counts it).
    virtual void put(const float* frames, size_t count) = 0;
    // The card's samples as they are, at the output's rate: what put() would take after
    // toFloat(), which is what this does unless the output keeps such samples as they are.
    virtual void putSamples(const uint8_t* samples, size_t count);
    // Frame index at which the next put() will sound. A device that ran dry and played its held
    // sample meanwhile has moved it on; a file's is the count of frames written.
    virtual uint64_t cursor() const = 0;
};

inline void FrameOutput::putSamples(const uint8_t* samples, size_t count) {
    float frames[256];
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(count - done, sizeof frames / sizeof frames[0]);
        toFloat(samples + done, n, frames);
        put(frames, n);
        done += n;
    }
}

class FrameInput {
public:
    virtual ~FrameInput() = default;
    virtual uint32_t rateHz() const = 0;
    // Up to `count` frames; fewer when nothing more is there yet (a device) or ever (a file).
    virtual size_t take(float* frames, size_t count) = 0;
    // Drops up to `count` frames, returns how many.
    virtual size_t skip(size_t count) = 0;
    // Frame index of the next frame take() gives.
    virtual uint64_t position() const = 0;
    // True when no frame will ever come again (the end of a file).
    virtual bool exhausted() const = 0;
};

} // namespace audio
