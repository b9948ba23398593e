// A mono sample-rate converter on libsamplerate, to the contract of gliding_resampler.h. The live
// streams use our own, cheaper SincResampler; this one serves where the choice of libsamplerate's
// converters counts (test signals at its best quality).
//
// A glide, or a step, applies the new ratio to input the filter still holds, so a stream's length
// after a change is off by a few frames; where the length must be exact, flush before the change.
// Ratios are clamped to the library's own limits (1/256 to 256, with a hair of margin).
#pragma once

#include "gliding_resampler.h"

#include <cstddef>

struct SRC_STATE_tag;

namespace audio {

class Resampler final : public GlidingResampler {
public:
    enum class Quality { Linear, SincFastest, SincMedium, SincBest };

    explicit Resampler(Quality quality = Quality::SincFastest);
    ~Resampler() override;

    Step convert(const float* in, size_t inCount, float* out, size_t outCount, double ratio,
                 bool endOfInput = false) override;
    void reset() override;
    static double clampRatio(double ratio);

private:
    Step process(const float* in, size_t inCount, float* out, size_t outCount, double ratio,
                 bool endOfInput);

    SRC_STATE_tag* state_ = nullptr;
    double lastRatio_ = 1.0;
    size_t glideLeft_ = 0; // output frames until the glide to lastRatio_ is done
};

} // namespace audio
