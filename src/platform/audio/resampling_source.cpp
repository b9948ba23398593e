#include "resampling_source.h"

#include "sample_convert.h"

#include <algorithm>

namespace audio {

namespace {

// How far the input may lag the card's time before the waiting part counts as stale.
constexpr pc::Nanoseconds kStaleTolerance = 5 * pc::kMillisecond;

// A gap up to this long is let go by converting and discarding it, which keeps the converter's
// phase exact; a longer one skips the input outright and starts the converter afresh.
constexpr pc::Nanoseconds kLongGap = 100 * pc::kMillisecond;

constexpr size_t kOutputRoom = 1024;

} // namespace

ResamplingSource::ResamplingSource(FrameInput& input, Placement placement)
    : input_(input), placement_(placement), in_(kPiece), out_(kOutputRoom) {}

void ResamplingSource::anchor(pc::Nanoseconds time, uint64_t frame) {
    state_.timeline.anchor(time, frame, input_.rateHz());
}

void ResamplingSource::read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) {
    if (count == 0) return;
    state_.counts.samplesOut += count;
    if (rateHz == 0) {
        std::fill_n(out, count, kSilence8);
        state_.counts.samplesMissing += count;
        return;
    }
    rateHz = saneCardRate(rateHz);
    bool resynced = false;
    if (placement_ == Placement::OnTimeline) {
        if (!state_.timeline.anchored) anchor(time, headPosition());
        resynced = dropStale(time);
    }
    if (state_.started && !resynced && time - state_.readEnd >= pc::kSecond / rateHz)
        pass(time - state_.readEnd, rateHz);

    size_t produced = 0;
    while (produced < count) {
        const size_t n = pull(out_.data(), std::min(count - produced, out_.size()), rateHz);
        if (n == 0) break;
        toUnsigned8(out_.data(), n, out + produced);
        produced += n;
    }
    std::fill(out + produced, out + count, kSilence8);
    state_.counts.samplesMissing += count - produced;
    state_.readEnd = time + samplesToTime(count, rateHz);
    state_.started = true;
}

void ResamplingSource::advanceTo(pc::Nanoseconds now) {
    if (placement_ != Placement::OnTimeline || !state_.timeline.anchored) return;
    // The time up to `now` is gone for the card; a read after it starts from there.
    if (dropStale(now) && state_.started) state_.readEnd = std::max(state_.readEnd, now);
}

bool ResamplingSource::dropStale(pc::Nanoseconds time) {
    const int64_t wanted = state_.timeline.frameAt(time);
    const int64_t head = int64_t(headPosition());
    if (wanted - head <= timeToSamples(kStaleTolerance, input_.rateHz())) return false;
    dropInput(uint64_t(wanted - head));
    return true;
}

void ResamplingSource::pass(pc::Nanoseconds duration, uint32_t rateHz) {
    if (duration <= kLongGap) {
        for (int64_t left = timeToSamples(duration, rateHz); left > 0;) {
            const size_t n =
                pull(out_.data(), size_t(std::min<int64_t>(left, int64_t(out_.size()))), rateHz);
            if (n == 0) break;
            left -= int64_t(n);
        }
        return;
    }
    dropInput(uint64_t(timeToSamples(duration, input_.rateHz())));
    resampler_.reset();
}

void ResamplingSource::dropInput(uint64_t frames) {
    const size_t fromBuffer = size_t(std::min<uint64_t>(frames, inLength_ - inUsed_));
    inUsed_ += fromBuffer;
    state_.counts.framesSkipped += fromBuffer + input_.skip(size_t(frames - fromBuffer));
}

size_t ResamplingSource::pull(float* out, size_t count, uint32_t rateHz) {
    const uint32_t inRate = input_.rateHz();
    const double ratio = double(rateHz) / double(inRate);
    size_t produced = 0;
    while (produced < count) {
        if (inUsed_ == inLength_) {
            inUsed_ = 0;
            inLength_ = input_.take(in_.data(), in_.size());
            if (inLength_ == 0) {
                if (!input_.exhausted() || !resampler_.holdsInput()) break;
                // The input has ended: what the converter holds back is the last of it.
                const SincResampler::Step step = resampler_.convert(in_.data(), 0, out + produced,
                                                                    count - produced, ratio, true);
                produced += step.produced;
                if (step.produced == 0) break;
                continue;
            }
        }
        if (rateHz == inRate && !resampler_.holdsInput()) {
            const size_t n = std::min(count - produced, inLength_ - inUsed_);
            std::copy_n(in_.begin() + ptrdiff_t(inUsed_), n, out + produced);
            inUsed_ += n;
            produced += n;
        } else {
            const SincResampler::Step step = resampler_.convert(
                in_.data() + inUsed_, inLength_ - inUsed_, out + produced, count - produced, ratio);
            inUsed_ += step.used;
            produced += step.produced;
            if (step.used == 0 && step.produced == 0) break; // cannot happen with room to spare
        }
    }
    return produced;
}

} // namespace audio
