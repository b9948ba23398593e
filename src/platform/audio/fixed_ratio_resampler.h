// A mono sample-rate converter on libsoxr for a stream at one ratio, from its start (as if silence
// came before it) to its end (as if silence followed).
//
// The converter of the file renders, where every run of the card's samples keeps one rate and is
// converted whole. Measured against libsamplerate (bench/tools), from one of the card's rates to
// another: over ten times as fast as the fastest sinc converter there, and flat up to nine
// tenths of the input's Nyquist frequency, where that one has fallen by 20 dB, with what it adds
// below -100 dB. It cannot follow a ratio that changes while it runs, which is what the devices
// need (SincResampler).
//
// The output lines up with the input: output frame k stands at input time k / ratio, and a whole
// stream of n frames comes out as about n * ratio frames. Setting a converter up designs its
// filter (a fraction of a millisecond), so one serves one stream (or one segment of one).
#pragma once

#include <cstddef>

struct soxr;

namespace audio {

class FixedRatioResampler {
public:
    FixedRatioResampler(double inRateHz, double outRateHz);
    FixedRatioResampler(const FixedRatioResampler&) = delete;
    FixedRatioResampler& operator=(const FixedRatioResampler&) = delete;
    ~FixedRatioResampler();

    struct Step {
        size_t used = 0;     // input frames consumed
        size_t produced = 0; // output frames written
    };

    // Converts from `in` into `out`; consumes input only as far as the output has room for.
    Step convert(const float* in, size_t inCount, float* out, size_t outCount);

    // After the stream's last frame: writes what the filter still holds into `out`, as many
    // frames as fit; 0 once all of it is out. The converter takes no more input after this.
    size_t finish(float* out, size_t outCount);

    double inRateHz() const { return inRate_; }

private:
    soxr* state_ = nullptr;
    double inRate_ = 0;
};

} // namespace audio
