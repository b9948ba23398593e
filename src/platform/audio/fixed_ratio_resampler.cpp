#include "fixed_ratio_resampler.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <soxr.h>

namespace audio {

FixedRatioResampler::FixedRatioResampler(double inRateHz, double outRateHz) : inRate_(inRateHz) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    // 16-bit precision is far past the card's 8 bits; soxr's 20-bit recipe is no faster on long
    // streams and takes three times as long to set up (which every segment does).
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_16_BITQ, 0);
    // One thread: the renders that need more run several converters side by side.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    state_ = soxr_create(inRateHz, outRateHz, 1, &error, &io, &quality, &runtime);
    if (state_ == nullptr) {
        // Only an allocation failure or a rate that is no rate gets here.
        std::fprintf(stderr, "parvane: sample-rate converter unavailable: %s\n",
                     error ? error : "unknown");
        std::abort();
    }
}

FixedRatioResampler::~FixedRatioResampler() {
    soxr_delete(state_);
}

FixedRatioResampler::Step FixedRatioResampler::convert(const float* in, size_t inCount, float* out,
                                                       size_t outCount) {
    Step step;
    if (inCount == 0) return step;
    const soxr_error_t error =
        soxr_process(state_, in, inCount, &step.used, out, outCount, &step.produced);
    assert(error == nullptr && "a converter that was set up does not fail");
    (void)error;
    return step;
}

size_t FixedRatioResampler::finish(float* out, size_t outCount) {
    size_t used = 0, produced = 0;
    const soxr_error_t error = soxr_process(state_, nullptr, 0, &used, out, outCount, &produced);
    assert(error == nullptr && "a converter that was set up does not fail");
    (void)error;
    return produced;
}

} // namespace audio
