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
constexpr size_t kRoom = 16384;       // output frames per converter call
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

void SegmentedResampler::feed(const uint8_t* samples, size_t count) {
    pending_.insert(pending_.end(), samples, samples + count);
    // A segment goes once its own samples and the run-on after them are here; the last lead-in
    // samples of it stay as the next one's lead-in.
    while (pending_.size() >= pendingLeadIn_ + segment_ + kRunOn) {
        Segment s;
        s.input.assign(pending_.begin(), pending_.begin() + ptrdiff_t(pendingLeadIn_ + segment_ + kRunOn));
        s.skip = pendingLeadIn_ / period_ * periodFrames_;
        s.take = segment_ / period_ * periodFrames_;
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(pendingLeadIn_ + segment_ - leadIn_));
        pendingLeadIn_ = leadIn_;
        dispatch(std::move(s));
    }
}

void SegmentedResampler::finish() {
    Segment last;
    last.input = std::move(pending_);
    last.skip = pendingLeadIn_ / period_ * periodFrames_;
    pending_.clear();
    pendingLeadIn_ = 0;
    if (dispatched_) dispatch(std::move(last));
    else handOn(convert(inRate_, output_.rateHz(), last)); // short: not worth a thread
    for (; !underWay_.empty(); underWay_.pop_front()) handOn(underWay_.front().get());
    dispatched_ = false;
}

std::vector<float> SegmentedResampler::convert(uint32_t inRate, uint32_t outRate, const Segment& segment) {
    FixedRatioResampler converter(inRate, outRate);
    std::vector<float> in(kPiece), room(kRoom), out;
    out.reserve(size_t(double(segment.input.size()) * outRate / inRate) + 64);
    size_t seen = 0; // output frames so far, kept or not
    auto keep = [&](size_t produced) {
        const size_t from = std::clamp(segment.skip, seen, seen + produced);
        const size_t to = std::clamp(segment.take == SIZE_MAX ? SIZE_MAX : segment.skip + segment.take, from, seen + produced);
        out.insert(out.end(), room.begin() + ptrdiff_t(from - seen), room.begin() + ptrdiff_t(to - seen));
        seen += produced;
    };
    for (size_t done = 0; done < segment.input.size();) {
        const size_t n = std::min(kPiece, segment.input.size() - done);
        toFloat(segment.input.data() + done, n, in.data());
        for (size_t used = 0; used < n;) {
            const FixedRatioResampler::Step step = converter.convert(in.data() + used, n - used, room.data(), room.size());
            keep(step.produced);
            used += step.used;
            if (step.used == 0 && step.produced == 0) break; // cannot happen with room to spare
        }
        done += n;
    }
    while (const size_t n = converter.finish(room.data(), room.size())) keep(n);
    return out;
}

void SegmentedResampler::dispatch(Segment segment) {
    dispatched_ = true;
    if (workers_ == 0) {
        handOn(convert(inRate_, output_.rateHz(), segment));
        return;
    }
    for (; underWay_.size() >= workers_; underWay_.pop_front()) handOn(underWay_.front().get());
    const auto shared = std::make_shared<const Segment>(std::move(segment));
    try {
        underWay_.push_back(std::async(std::launch::async, [in = inRate_, out = output_.rateHz(), shared] {
            return convert(in, out, *shared);
        }));
    } catch (const std::system_error&) {
        handOn(convert(inRate_, output_.rateHz(), *shared)); // no thread to be had: this one does it
        return;
    }
    // What is done already goes on now, in order.
    while (!underWay_.empty() && underWay_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        handOn(underWay_.front().get());
        underWay_.pop_front();
    }
}

void SegmentedResampler::handOn(std::vector<float> frames) { output_.put(frames.data(), frames.size()); }

} // namespace audio
