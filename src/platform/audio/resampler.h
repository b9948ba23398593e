// A mono sample-rate converter on libsamplerate whose ratio may change from one call to the next.
// The live streams use our own, cheaper SincResampler to the same contract; this one serves
// where the choice of libsamplerate's converters counts (test signals at its best quality).
//
// The ratio is output rate / input rate. When a call asks for a ratio other than the previous
// call's, the converter moves from the old ratio to the new one across the first kGlideFrames of
// output (under 3 ms at 48 kHz), so a rate change is a short glide rather than a jump in the
// filter's phase, and the new rate has taken hold by the end of it. (A glide, or a step, applies
// the new ratio to input the filter still holds, so a stream's length after a change is off by a
// few frames; where the length must be exact, flush before the change.)
//
// The filter keeps some input back until it has seen what follows; convert() with endOfInput
// pushes the rest out (as if silence followed) and leaves the converter fresh. Ratios outside what
// the library accepts are clamped to its limits (1/256 to 256).
#pragma once

#include <cstddef>

struct SRC_STATE_tag;

namespace audio {

class Resampler {
public:
    enum class Quality { Linear, SincFastest, SincMedium, SincBest };

    explicit Resampler(Quality quality = Quality::SincFastest);
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler();

    struct Step {
        size_t used = 0;     // input frames consumed
        size_t produced = 0; // output frames written
    };

    // One conversion step from `in` into `out` at `ratio`. Consumes input only as far as the
    // output has room for.
    Step convert(const float* in, size_t inCount, float* out, size_t outCount, double ratio,
                 bool endOfInput = false);

    // Forgets all held input: the next call starts a new stream.
    void reset();

    // True once input went in since the converter was fresh: a flush may still have output.
    bool holdsInput() const { return holdsInput_; }

    static double clampRatio(double ratio);

    static constexpr size_t kGlideFrames = 128;

private:
    Step process(const float* in, size_t inCount, float* out, size_t outCount, double ratio,
                 bool endOfInput);

    SRC_STATE_tag* state_ = nullptr;
    bool holdsInput_ = false;
    double lastRatio_ = 1.0;
    size_t glideLeft_ = 0; // output frames until the glide to lastRatio_ is done
};

} // namespace audio
