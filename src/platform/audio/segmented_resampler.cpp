#include "segmented_resampler.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <system_error>
#include <thread>

#include "fixed_ratio_resampler.h"
#include "sample_convert.h"

namespace audio {

namespace {
constexpr size_t kPiece = 4096;       // input samples per converter call
constexpr size_t kRoom = 16384;       // output frames of room, at least, per converter call
constexpr unsigned kMostWorkers = 8;
} // namespace

SegmentedResampler::SegmentedResampler(uint32_t inRateHz, FrameOutput& output, unsigned workers)
    : inRate_(inRateHz), output_(output), workers_(workers) {
    const uint32_t outRate = output.rateHz();
    const uint32_t shared = std::gcd(inRateHz, outRate);
    period_ = inRateHz / shared;
    periodFrames_ = outRate / shared;
    leadIn_ = (kLeadIn + period_ - 1) / period_ * period_;
    const uint64_t wanted = uint64_t(kSegmentFrames) * inRateHz / outRate;
    segment_ = std::max<size_t>(size_t(std::max<uint64_t>(1, wanted / period_)) * period_, leadIn_);
}

SegmentedResampler::~SegmentedResampler() = default;

unsigned SegmentedResampler::defaultWorkers() {
    const unsigned processors = std::thread::hardware_concurrency();
    return processors <= 1 ? 0 : std::min(processors - 1, kMostWorkers);
}

SegmentedResampler::Segment SegmentedResampler::fresh() {
    if (spare_.empty()) return {};
    Segment s = std::move(spare_.back());
    spare_.pop_back();
    s.input.clear();
    s.output.clear();
    s.skip = 0;
    s.take = SIZE_MAX;
    return s;
}

void SegmentedResampler::feed(const uint8_t* samples, size_t count) {
    pending_.insert(pending_.end(), samples, samples + count);
    // A segment goes once its own samples and the run-on after them are here; the last lead-in
    // samples of it stay as the next one's lead-in.
    while (pending_.size() >= pendingLeadIn_ + segment_ + kRunOn) {
        Segment s = fresh();
        s.input.assign(pending_.begin(), pending_.begin() + ptrdiff_t(pendingLeadIn_ + segment_ + kRunOn));
        s.skip = pendingLeadIn_ / period_ * periodFrames_;
        s.take = segment_ / period_ * periodFrames_;
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(pendingLeadIn_ + segment_ - leadIn_));
        pendingLeadIn_ = leadIn_;
        dispatch(std::move(s));
    }
}

void SegmentedResampler::finish() {
    Segment last = fresh();
    last.input.swap(pending_);
    last.skip = pendingLeadIn_ / period_ * periodFrames_;
    pending_.clear();
    pendingLeadIn_ = 0;
    if (dispatched_) {
        dispatch(std::move(last));
    } else {
        convert(inRate_, output_.rateHz(), last); // short: not worth a thread
        handOn(std::move(last));
    }
    for (; !underWay_.empty(); underWay_.pop_front()) handOn(underWay_.front().get());
    dispatched_ = false;
}

void SegmentedResampler::convert(uint32_t inRate, uint32_t outRate, Segment& segment) {
    FixedRatioResampler converter(inRate, outRate);
    std::vector<float> in(kPiece);
    std::vector<float>& out = segment.output;
    // Straight into the output, which grows when the converter gives more than was reckoned.
    out.resize(size_t(double(segment.input.size()) * outRate / inRate) + kRoom);
    size_t made = 0;
    auto room = [&] {
        if (out.size() - made < kRoom) out.resize(made + kRoom);
        return out.size() - made;
    };
    for (size_t done = 0; done < segment.input.size();) {
        const size_t n = std::min(kPiece, segment.input.size() - done);
        toFloat(segment.input.data() + done, n, in.data());
        for (size_t used = 0; used < n;) {
            const size_t space = room();
            const FixedRatioResampler::Step step = converter.convert(in.data() + used, n - used, out.data() + made, space);
            made += step.produced;
            used += step.used;
            if (step.used == 0 && step.produced == 0) break; // cannot happen with room to spare
        }
        done += n;
    }
    for (;;) {
        const size_t space = room();
        const size_t n = converter.finish(out.data() + made, space);
        if (n == 0) break;
        made += n;
    }
    out.resize(made);
    segment.from = std::min(segment.skip, made);
    segment.to = segment.take == SIZE_MAX ? made : std::min(made, segment.from + segment.take);
}

void SegmentedResampler::dispatch(Segment segment) {
    dispatched_ = true;
    if (workers_ == 0) {
        convert(inRate_, output_.rateHz(), segment);
        handOn(std::move(segment));
        return;
    }
    for (; underWay_.size() >= workers_; underWay_.pop_front()) handOn(underWay_.front().get());
    auto shared = std::make_shared<Segment>(std::move(segment));
    try {
        underWay_.push_back(std::async(std::launch::async, [in = inRate_, out = output_.rateHz(), shared] {
            convert(in, out, *shared);
            return std::move(*shared);
        }));
    } catch (const std::system_error&) {
        convert(inRate_, output_.rateHz(), *shared); // no thread to be had: this one does it
        handOn(std::move(*shared));
        return;
    }
    // What is done already goes on now, in order.
    while (!underWay_.empty() && underWay_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        handOn(underWay_.front().get());
        underWay_.pop_front();
    }
}

void SegmentedResampler::handOn(Segment segment) {
    output_.put(segment.output.data() + segment.from, segment.to - segment.from);
    spare_.push_back(std::move(segment));
}

} // namespace audio
