#include "resampler.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <samplerate.h>

namespace audio {

namespace {

int converterType(Resampler::Quality quality) {
    switch (quality) {
    case Resampler::Quality::Linear: return SRC_LINEAR;
    case Resampler::Quality::SincFastest: return SRC_SINC_FASTEST;
    case Resampler::Quality::SincMedium: return SRC_SINC_MEDIUM_QUALITY;
    case Resampler::Quality::SincBest: return SRC_SINC_BEST_QUALITY;
    }
    return SRC_SINC_FASTEST;
}

// The library's own limits, with a hair of margin against its floating-point compare.
constexpr double kMinimumRatio = 1.0 / 256.0 * 1.000001;
constexpr double kMaximumRatio = 256.0 / 1.000001;

} // namespace

Resampler::Resampler(Quality quality) {
    int error = 0;
    state_ = src_new(converterType(quality), 1, &error);
    if (state_ == nullptr) {
        // Only an allocation failure or a library without this converter gets here.
        std::fprintf(stderr, "parvane: sample-rate converter unavailable: %s\n", src_strerror(error));
        std::abort();
    }
}

Resampler::~Resampler() { src_delete(state_); }

double Resampler::clampRatio(double ratio) { return std::clamp(ratio, kMinimumRatio, kMaximumRatio); }

Resampler::Step Resampler::convert(const float* in, size_t inCount, float* out, size_t outCount,
                                   double ratio, bool endOfInput) {
    SRC_DATA data{};
    data.data_in = in;
    data.data_out = out;
    data.input_frames = long(inCount);
    data.output_frames = long(outCount);
    data.end_of_input = endOfInput ? 1 : 0;
    data.src_ratio = clampRatio(ratio);
    const int error = src_process(state_, &data);
    assert(error == 0 && "a clamped ratio and sane counts never fail");
    (void)error;
    const Step step{size_t(data.input_frames_used), size_t(data.output_frames_gen)};
    if (step.used > 0) holdsInput_ = true;
    if (endOfInput && step.produced == 0 && step.used == inCount) reset();
    return step;
}

void Resampler::reset() {
    src_reset(state_);
    holdsInput_ = false;
}

} // namespace audio
