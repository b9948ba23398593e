// The card's samples in order, stretch by stretch of one rate, converted to a FrameOutput's rate
// in segments that run side by side on worker threads, and handed on in order on the caller's
// thread.
//
// Each stretch is a stream of its own: it starts as if silence came before it and ends, when the
// rate changes or end() is called, as if silence followed (a stretch at the output's own rate
// passes through untouched). A render at another rate spends most of its time in the converter,
// and a stream at a fixed ratio can be cut where an input sample and an output frame fall on the
// same instant: every inRate / gcd(inRate, outRate) input samples. So each segment of a stretch
// is converted by a FixedRatioResampler of its own, which starts a whole number of such periods
// before it (at least kLeadIn samples, more than the filter's reach) and runs a little past it;
// what those extra samples give is dropped, and the segments join as the one stream would have
// come out. (Not to the last bit: over minutes the one converter's phase drifts from the shared
// grid, at some rates by a tenth of an 8-bit step in ten minutes, where each segment starts on it
// afresh.) Where the segments fall depends only on the stream, so the output does not depend on
// the workers or their timing.
//
// A stretch ends without waiting: the next one's segments go to the workers while its own are
// still under way, and what passes through waits behind them as the card's bytes. At most as
// many segments as there are workers are under way, and kMostWaiting pieces wait to be handed on.
// A short stretch, with nothing else under way, is converted on the caller's thread; with no
// workers, everything is.
#pragma once

#include "frame_stream.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <vector>

namespace audio {

class SegmentedResampler {
public:
    SegmentedResampler(FrameOutput& output, unsigned workers);
    // Waits for the segments under way; what has not been handed on is dropped.
    ~SegmentedResampler();
    SegmentedResampler(const SegmentedResampler&) = delete;
    SegmentedResampler& operator=(const SegmentedResampler&) = delete;

    // Samples at `rateHz`; another rate than the stretch's ends it first.
    void feed(const uint8_t* samples, size_t count, uint32_t rateHz);
    // The stretch ends here.
    void end();
    // Ends the stretch and hands everything on.
    void finish();

    // Workers for this machine: one fewer than its processors, at most eight.
    static unsigned defaultWorkers();

    static constexpr size_t kLeadIn = 1024;           // input samples, at least, before a segment
    static constexpr size_t kRunOn = 1024;            // input samples after it
    static constexpr size_t kSegmentFrames = 1 << 18; // output frames a segment gives, about
    static constexpr size_t kMostWaiting = 64;

private:
    // A piece of the output in the making: a segment to convert, or samples that pass through.
    struct Piece {
        bool converted = false;
        uint32_t inRate = 0;
        std::vector<uint8_t> input;
        size_t skip = 0;           // output frames of the lead-in
        size_t take = SIZE_MAX;    // output frames that are the segment's own (the last: all)
        std::vector<float> output; // what it gave, the lead-in's first, and room; reused
        size_t from = 0, to = 0;   // where the piece's own frames lie in it
    };
    struct Stretch {
        uint32_t rate = 0; // 0: none under way
        size_t period = 1; // input samples on the grid the segments are cut on
        size_t periodFrames = 1;
        size_t leadIn = 0;            // input samples, a whole number of periods
        size_t segment = 0;           // input samples, a whole number of periods
        std::vector<uint8_t> pending; // the segment being gathered, after its lead-in
        size_t pendingLeadIn = 0;
        bool cut = false; // a segment of it has gone
    };

    void start(uint32_t rateHz);
    static void convert(uint32_t outRate, Piece& piece);
    void queue(Piece piece, bool convertIt);
    void handOnFront();
    void handOn(Piece piece);
    Piece fresh();

    FrameOutput& output_;
    const unsigned workers_;
    Stretch stretch_;
    std::deque<std::future<Piece>> underWay_;
    size_t converting_ = 0;    // segments in underWay_
    std::vector<Piece> spare_; // handed on, their buffers' room kept
};

} // namespace audio
