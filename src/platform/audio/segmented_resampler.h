// One stream of the card's samples at one rate, converted to a FrameOutput's rate in segments
// that run side by side on worker threads, and handed on in order on the caller's thread.
//
// A long render at another rate spends most of its time in the converter, and a stream at a fixed
// ratio can be cut where an input sample and an output frame fall on the same instant: every
// inRate / gcd(inRate, outRate) input samples. Each segment of the stream is converted by a
// FixedRatioResampler of its own, which starts a whole number of such periods before it (at
// least kLeadIn samples, more than the filter's reach) and runs a little past it; what those
// extra samples give is dropped, so the segments join as the one stream would have come out. (Not
// to the last bit: over minutes the one converter's phase drifts from the shared grid, at some
// rates by a tenth of an 8-bit step in ten minutes, where each segment starts on it afresh.)
// Where the segments fall depends only on the stream, so the output does not depend on the
// workers or their timing.
//
// A stream shorter than one segment is converted on the caller's thread. With no workers,
// everything is. At most twice as many segments as workers are under way at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <vector>

#include "frame_stream.h"

namespace audio {

class SegmentedResampler {
public:
    SegmentedResampler(uint32_t inRateHz, FrameOutput& output, unsigned workers);
    // Waits for the segments under way; what has not been handed on is dropped.
    ~SegmentedResampler();
    SegmentedResampler(const SegmentedResampler&) = delete;
    SegmentedResampler& operator=(const SegmentedResampler&) = delete;

    void feed(const uint8_t* samples, size_t count);
    // The stream's end: converts the rest, as if silence followed, and hands all of it on.
    void finish();

    uint32_t inRateHz() const { return inRate_; }

    // Workers for this machine: one fewer than its processors, at most eight.
    static unsigned defaultWorkers();

    static constexpr size_t kLeadIn = 1024;     // input samples, at least, before a segment
    static constexpr size_t kRunOn = 1024;      // input samples after it
    static constexpr size_t kSegmentFrames = 1 << 18; // output frames a segment gives, about

private:
    struct Segment {
        std::vector<uint8_t> input;
        size_t skip = 0;          // output frames of the lead-in
        size_t take = SIZE_MAX;   // output frames that are the segment's own (the last: all)
        std::vector<float> output; // all it gave, the lead-in's first; its room is reused
        size_t from = 0, to = 0;  // where the segment's own frames lie in it
    };
    // Converts the segment's input into its output.
    static void convert(uint32_t inRate, uint32_t outRate, Segment& segment);
    void dispatch(Segment segment);
    // Hands the segment's own frames on and keeps its buffers for a later segment.
    void handOn(Segment segment);
    Segment fresh();

    const uint32_t inRate_;
    FrameOutput& output_;
    const unsigned workers_;
    size_t period_ = 1;          // input samples on the shared grid
    size_t periodFrames_ = 1;    // output frames in a period
    size_t leadIn_ = 0;          // input samples, a whole number of periods
    size_t segment_ = 0;         // input samples, a whole number of periods
    // The input not yet sent off: the lead-in of the segment being gathered (none before the
    // first), then the segment's own samples.
    std::vector<uint8_t> pending_;
    size_t pendingLeadIn_ = 0;
    bool dispatched_ = false;
    std::deque<std::future<Segment>> underWay_;
    std::vector<Segment> spare_; // done with, their buffers' room kept
};

} // namespace audio
