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
    case Resampler::Quality::Linear:
        return SRC_LINEAR;
    case Resampler::Quality::SincFastest:
        return SRC_SINC_FASTEST;
    case Resampler::Quality::SincMedium:
        return SRC_SINC_MEDIUM_QUALITY;
    case Resampler::Quality::SincBest:
        return SRC_SINC_BEST_QUALITY;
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
        std::fprintf(stderr, "parvane: sample-rate converter unavailable: %s\n",
                     src_strerror(error));
        std::abort();
    }
}

Resampler::~Resampler() {
    src_delete(state_);
}

double Resampler::clampRatio(double ratio) {
    return std::clamp(ratio, kMinimumRatio, kMaximumRatio);
}

Resampler::Step Resampler::convert(const float* in, size_t inCount, float* out, size_t outCount,
                                   double ratio, bool endOfInput) {
    ratio = clampRatio(ratio);
    Step step;
    // The library glides across the output room it is given. A change of ratio starts a glide of
    // kGlideFrames; until it is done every call gets only the glide's remaining frames as room, so
    // that it lasts that long however the input comes in.
    if (holdsInput_ && ratio != lastRatio_) glideLeft_ = kGlideFrames;
    if (glideLeft_ > 0) {
        step = process(in, inCount, out, std::min(outCount, glideLeft_), ratio, endOfInput);
        glideLeft_ -= std::min(glideLeft_, step.produced);
        if (glideLeft_ > 0) { // the input or the room ran out mid-glide
            if (endOfInput && step.produced == 0 && step.used == inCount) reset();
            return step;
        }
        // The library stops a hair short of the target; from here on it is the target exactly.
        src_set_ratio(state_, ratio);
    }
    const Step rest = process(in + step.used, inCount - step.used, out + step.produced,
                              outCount - step.produced, ratio, endOfInput);
    step.used += rest.used;
    step.produced += rest.produced;
    if (endOfInput && rest.produced == 0 && step.used == inCount) reset();
    return step;
}

Resampler::Step Resampler::process(const float* in, size_t inCount, float* out, size_t outCount,
                                   double ratio, bool endOfInput) {
    SRC_DATA data{};
    data.data_in = in;
    data.data_out = out;
    data.input_frames = long(inCount);
    data.output_frames = long(outCount);
    data.end_of_input = endOfInput ? 1 : 0;
    data.src_ratio = ratio;
    const int error = src_process(state_, &data);
    assert(error == 0 && "a clamped ratio and sane counts never fail");
    (void)error;
    if (data.input_frames_used > 0) holdsInput_ = true;
    lastRatio_ = ratio;
    return Step{size_t(data.input_frames_used), size_t(data.output_frames_gen)};
}

void Resampler::reset() {
    src_reset(state_);
    holdsInput_ = false;
    glideLeft_ = 0;
}

} // namespace audio
