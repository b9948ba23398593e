// The contract of a mono sample-rate converter whose ratio may change from one call to the next,
// as the card's rate does between blocks and under the rate scroll bar. SincResampler, our own,
// keeps it for the live streams; Resampler, on libsamplerate, for the sample generator's test
// signals.
//
// The ratio is output rate / input rate. When a call asks for a ratio other than the previous
// call's, the converter moves from the old ratio to the new one across the first kGlideFrames of
// output (under 3 ms at 48 kHz), whatever the sizes of the calls, so a rate change is a short
// glide rather than a jump in the filter's phase, and the new rate has taken hold by the end of
// it. Output frame k stands at input time k / ratio. The filter keeps some input back until it
// has seen what follows; convert() with endOfInput pushes the rest out (as if silence followed)
// and leaves the converter fresh. Ratios are clamped to 1/256 .. 256 (each converter's
// clampRatio).
#pragma once

#include <cstddef>

namespace audio {

class GlidingResampler {
public:
    struct Step {
        size_t used = 0;     // input frames consumed
        size_t produced = 0; // output frames written
    };

    static constexpr size_t kGlideFrames = 128;

    GlidingResampler(const GlidingResampler&) = delete;
    GlidingResampler& operator=(const GlidingResampler&) = delete;
    virtual ~GlidingResampler() = default;

    // One conversion step from `in` into `out` at `ratio`. Consumes input only as far as the
    // output has room for (and the filter's width beyond).
    virtual Step convert(const float* in, size_t inCount, float* out, size_t outCount, double ratio,
                         bool endOfInput = false) = 0;

    // Forgets all held input: the next call starts a new stream.
    virtual void reset() = 0;

    // True once input went in since the converter was fresh: a flush may still have output.
    bool holdsInput() const { return holdsInput_; }

protected:
    GlidingResampler() = default;

    bool holdsInput_ = false;
};

} // namespace audio
