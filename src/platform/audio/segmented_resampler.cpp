/*
 * Converts runs of 8-bit samples to the output's rate in overlapping segments and writes the
 * results in their original order. feed() gathers and cuts, queue() starts a task per segment and
 * keeps its future in underWay_, and handOnFront() takes futures from the front only, which keeps
 * the order. Worker threads run convert() on a Piece of their own; the other state, the output
 * included, belongs to the caller's thread. finish() has to come last for the remaining pieces to
 * reach the output.
 */
#include "segmented_resampler.h"

#include "fixed_ratio_resampler.h"
#include "sample_convert.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

namespace audio {

namespace {
constexpr size_t kPiece = 4096;        // input samples per converter call
constexpr size_t kRoom = 16384;        // output frames of room, at least, per converter call
constexpr size_t kPassPiece = 1 << 16; // samples per piece that passes through
constexpr unsigned kMostWorkers = 8;
} // namespace

SegmentedResampler::SegmentedResampler(FrameOutput& output, unsigned workers)
    : output_(output), workers_(workers) {}

// The wait lies in the futures: destroying one from std::async blocks until its task has ended.
SegmentedResampler::~SegmentedResampler() = default;

unsigned SegmentedResampler::defaultWorkers() {
    // May be 0 when the count is unknown, which is treated like one processor: no workers. 4
    // processors give 3 workers, 16 give 8.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors <= 1 ? 0 : std::min(processors - 1, kMostWorkers);
}

// The old output stays in a reused piece at its full size; only [from, to), set by convert(), is
// valid.
SegmentedResampler::Piece SegmentedResampler::fresh() {
    if (spare_.empty()) return {};
    Piece p = std::move(spare_.back());
    spare_.pop_back();
    p.input.clear();
    p.skip = 0;
    p.take = SIZE_MAX;
    p.from = p.to = 0;
    p.converted = false;
    return p;
}

// Example, 22050 to 48000 Hz: the gcd is 150, so 147 samples match 320 frames. The lead-in rounds
// 1024 up to 7 periods, 1029 samples; a segment is 819 periods, 120393 samples giving 262080
// frames.
void SegmentedResampler::start(uint32_t rateHz) {
    Stretch& s = stretch_;
    s = Stretch{};
    s.rate = rateHz;
    const uint32_t outRate = output_.rateHz();
    const uint32_t shared = std::gcd(rateHz, outRate);
    s.period = rateHz / shared;
    s.periodFrames = outRate / shared;
    s.leadIn = (kLeadIn + s.period - 1) / s.period * s.period;
    // In 64 bits, since the product passes 32 bits at ordinary rates.
    const uint64_t wanted = uint64_t(kSegmentFrames) * rateHz / outRate;
    // At least one period, and no shorter than the lead-in: feed() keeps that much of a segment's
    // end back, and the first segment has no lead-in of its own to draw on.
    s.segment =
        std::max<size_t>(size_t(std::max<uint64_t>(1, wanted / s.period)) * s.period, s.leadIn);
}

void SegmentedResampler::feed(const uint8_t* samples, size_t count, uint32_t rateHz) {
    if (count == 0) return;
    if (rateHz != stretch_.rate) {
        end();
        start(rateHz);
    }
    Stretch& s = stretch_;
    if (rateHz == output_.rateHz()) {
        // With nothing waiting the samples go out without a copy; otherwise they must queue behind
        // the earlier pieces.
        if (underWay_.empty()) return output_.putSamples(samples, count);
        for (size_t done = 0; done < count;) {
            const size_t n = std::min(kPassPiece, count - done);
            Piece p = fresh();
            p.input.assign(samples + done, samples + done + n);
            queue(std::move(p), false);
            done += n;
        }
        return;
    }
    s.pending.insert(s.pending.end(), samples, samples + count);
    // A segment goes once its own samples and the run-on after them are here; the last lead-in
    // samples of it stay as the next one's lead-in.
    while (s.pending.size() >= s.pendingLeadIn + s.segment + kRunOn) {
        Piece p = fresh();
        p.inRate = s.rate;
        p.input.assign(s.pending.begin(),
                       s.pending.begin() + ptrdiff_t(s.pendingLeadIn + s.segment + kRunOn));
        // Whole periods make this exact: 1029 / 147 * 320 = 2240 frames. A stretch's first segment
        // has no lead-in and skips nothing.
        p.skip = s.pendingLeadIn / s.period * s.periodFrames;
        p.take = s.segment / s.period * s.periodFrames;
        // In the example the first cut removes 120393 - 1029 = 119364 samples. What stays is the
        // next lead-in, then the run-on, which is also the start of the next segment.
        s.pending.erase(s.pending.begin(),
                        s.pending.begin() + ptrdiff_t(s.pendingLeadIn + s.segment - s.leadIn));
        s.pendingLeadIn = s.leadIn;
        s.cut = true;
        queue(std::move(p), true);
    }
}

// The remainder becomes the last piece; its `take` stays SIZE_MAX, so the converter's tail is kept
// too. Does nothing when no stretch is under way.
void SegmentedResampler::end() {
    Stretch& s = stretch_;
    if (s.rate != 0 && s.rate != output_.rateHz()) {
        Piece last = fresh();
        last.inRate = s.rate;
        last.input.swap(s.pending);
        last.skip = s.pendingLeadIn / s.period * s.periodFrames;
        if (!s.cut && underWay_.empty()) {
            convert(output_.rateHz(), last); // short, and nothing to wait for: not worth a thread
            handOn(std::move(last));
        } else {
            queue(std::move(last), true);
        }
    }
    // Rate 0 makes the next feed() start a new stretch, even at the same rate.
    s = Stretch{};
}

void SegmentedResampler::finish() {
    end();
    while (!underWay_.empty()) handOnFront();
}

// Static, and touches nothing but the piece, so it can run on any thread.
void SegmentedResampler::convert(uint32_t outRate, Piece& piece) {
    FixedRatioResampler converter(piece.inRate, outRate);
    std::vector<float> in(kPiece);
    std::vector<float>& out = piece.output;
    // Straight into the output, which grows when the converter gives more than was reckoned (and
    // keeps its size from one segment to the next, so that the room is not cleared each time).
    size_t made = 0;
    // Growing may move the buffer, so out.data() is read anew after each call.
    auto room = [&] {
        if (out.size() - made < kRoom) out.resize(made + kRoom);
        return out.size() - made;
    };
    const size_t reckoned = size_t(double(piece.input.size()) * outRate / piece.inRate) + kRoom;
    if (out.size() < reckoned) out.resize(reckoned);
    for (size_t done = 0; done < piece.input.size();) {
        const size_t n = std::min(kPiece, piece.input.size() - done);
        toFloat(piece.input.data() + done, n, in.data());
        for (size_t used = 0; used < n;) {
            const size_t space = room();
            const FixedRatioResampler::Step step =
                converter.convert(in.data() + used, n - used, out.data() + made, space);
            made += step.produced;
            used += step.used;
            if (step.used == 0 && step.produced == 0) break; // cannot happen with room to spare
        }
        done += n;
    }
    // Draws out the frames the converter still holds, until it gives none.
    for (;;) {
        const size_t space = room();
        const size_t n = converter.finish(out.data() + made, space);
        if (n == 0) break;
        made += n;
    }
    piece.converted = true;
    // Both ends are held to what was made, so the length cannot go below zero. In the example a
    // middle segment keeps frames 2240 to 264320.
    piece.from = std::min(piece.skip, made);
    // SIZE_MAX is tested first because adding `from` to it would wrap around.
    piece.to = piece.take == SIZE_MAX ? made : std::min(made, piece.from + piece.take);
}

void SegmentedResampler::queue(Piece piece, bool convertIt) {
    // Writing directly keeps the order here: without workers nothing ever waits, and otherwise the
    // queue is empty.
    if (workers_ == 0 || (!convertIt && underWay_.empty())) {
        if (convertIt) convert(output_.rateHz(), piece);
        handOn(std::move(piece));
        return;
    }
    // Waits for the oldest piece even if a later one is done. A segment counts in converting_
    // until it is handed on, not just until it is converted.
    while (underWay_.size() >= kMostWaiting || (convertIt && converting_ >= workers_))
        handOnFront();
    if (!convertIt) {
        // A future that is ready at once lets untouched samples wait in the same queue as
        // segments.
        std::promise<Piece> ready;
        ready.set_value(std::move(piece));
        underWay_.push_back(ready.get_future());
    } else {
        ++converting_;
        // Shared, so that the piece is still here for the catch below if the thread cannot be
        // started.
        const auto shared = std::make_shared<Piece>(std::move(piece));
        try {
            // launch::async is needed: a deferred task would never show as ready in the loop
            // below. The output's rate is read here, so the worker does not touch output_.
            underWay_.push_back(std::async(std::launch::async, [out = output_.rateHz(), shared] {
                convert(out, *shared);
                return std::move(*shared);
            }));
        } catch (const std::system_error&) {
            convert(output_.rateHz(), *shared); // no thread to be had: this one does it
            std::promise<Piece> ready;
            ready.set_value(std::move(*shared));
            underWay_.push_back(ready.get_future());
        }
    }
    // What is done already goes on now, in order.
    while (!underWay_.empty() &&
           underWay_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        handOnFront();
}

void SegmentedResampler::handOnFront() {
    // Blocks until the piece is done, and rethrows what its conversion threw.
    Piece p = underWay_.front().get();
    underWay_.pop_front();
    // Pieces that pass through were never counted; a segment converted in the fallback was, and
    // has the flag set too.
    if (p.converted) --converting_;
    handOn(std::move(p));
}

void SegmentedResampler::handOn(Piece piece) {
    if (piece.converted)
        output_.put(piece.output.data() + piece.from, piece.to - piece.from);
    else
        output_.putSamples(piece.input.data(), piece.input.size());
    // Kept for fresh(), so later segments reuse the buffers instead of allocating and clearing new
    // ones.
    spare_.push_back(std::move(piece));
}

} // namespace audio
