// A mono sample-rate converter of our own for the live streams: a windowed sinc on a table of
// phases, to the contract of gliding_resampler.h (the step through the input glides from the old
// ratio to the new one), where the host's device plays or records in real time.
//
// The filter: a Kaiser-windowed sinc, flat (within 0.01 dB) to nine tenths of the lower rate's
// Nyquist frequency and down by over 70 dB from eleven tenths on, kKernelHalfWidth periods of the
// lower rate on either side. Its taps for 128 phases of one input period are worked out once for
// a ratio and interpolated between neighbouring phases; converting then costs two short dot
// products an output frame, where libsamplerate's fastest sinc works every tap out afresh and
// still falls by 20 dB at nine tenths of the band (bench/tools compares them). The table, 25 KB
// converting up, is read afresh after every wait between the machine's pumps: twice as many
// phases would add nothing measurable to the sound (a hundredth of a decibel and less) and
// double what has to come back into the processor's caches each time. Converting up, the taps
// are the same for every ratio; converting down they are widened to the output's band, and
// worked out again whenever the ratio changes (a few tens of microseconds).
#pragma once

#include "gliding_resampler.h"

#include <cstddef>
#include <vector>

namespace audio {

class SincResampler final : public GlidingResampler {
public:
    SincResampler() = default;

    Step convert(const float* in, size_t inCount, float* out, size_t outCount, double ratio,
                 bool endOfInput = false) override;
    void reset() override;
    static double clampRatio(double ratio);

    static constexpr int kKernelHalfWidth = 24; // periods of the lower rate
    static constexpr int kPhases = 128;         // per input period, converting up

private:
    // The taps for `ratio`, unless those in the table already serve it.
    void prepare(double ratio);
    // Room in front of the next frame's taps for `taps` of them (silence where there is no input).
    void keepHistory(size_t half);
    // Moves what the next frames still need to the front of the buffer.
    void compact();
    float frameAt(double position) const;

    // The table: phases_ + 1 rows of 2 * half_ taps. Row p holds the taps for an output frame
    // p / phases_ of a period past the input frame at the row's centre (tap half_ - 1).
    std::vector<float> taps_;
    double scale_ = 0; // min(1, ratio) the table is for; 0 before the first
    size_t half_ = 0;
    size_t phases_ = 0;

    std::vector<float> buffer_; // input frames, from the oldest that the next frame's taps reach
    size_t filled_ = 0;         // frames in buffer_
    double position_ = 0;       // the next output frame's time, in frames of buffer_
    double end_ = -1;           // where the input ended (in frames of buffer_), -1 while it goes on

    double step_ = 1;       // input frames per output frame, from here on
    double stepTarget_ = 1; // where a glide goes
    double stepFrom_ = 1;   // where it came from
    size_t glideLeft_ = 0;  // output frames until the glide is done
    double lastRatio_ = 0;
};

} // namespace audio
