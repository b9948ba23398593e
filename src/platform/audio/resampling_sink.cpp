#include "resampling_sink.h"

#include "sample_convert.h"

#include <algorithm>
#include <cmath>

namespace audio {

namespace {

// How late a run may start against the device's cursor before its head is dropped: more than
// the jitter of a contiguous stream, less than anyone hears as an echo.
constexpr pc::Nanoseconds kLateTolerance = 2 * pc::kMillisecond;

// Output frames per converter call; a call that fills them is followed by another.
constexpr size_t kOutputRoom = 4096;

pc::Nanoseconds samplePeriod(uint32_t rateHz) {
    return pc::kSecond / rateHz;
}

// A settling level this small is silence: a thousandth of the card's least step.
constexpr float kSettled = 1.0f / 128 / 1000;

} // namespace

ResamplingSink::ResamplingSink(FrameOutput& output, Placement placement)
    : output_(output), placement_(placement), in_(kPiece), out_(kOutputRoom) {
    if (placement == Placement::InOrder)
        inOrder_ =
            std::make_unique<SegmentedResampler>(output, SegmentedResampler::defaultWorkers());
}

void ResamplingSink::anchor(pc::Nanoseconds time, uint64_t frame) {
    state_.timeline.anchor(time, frame, output_.rateHz());
    // Until the first run, the stretch from the anchor on is silence the device plays itself.
    if (!state_.started) state_.inputEnd = time;
}

void ResamplingSink::write(const uint8_t* samples, size_t count, uint32_t rateHz,
                           pc::Nanoseconds time) {
    if (count == 0 || rateHz == 0) return;
    rateHz = saneCardRate(rateHz);
    state_.counts.samplesIn += count;
    if (placement_ == Placement::OnTimeline) {
        if (!state_.timeline.anchored) anchor(time, output_.cursor());
        const pc::Nanoseconds cursorAt = cursorTime();
        const uint8_t last = samples[count - 1];
        if (time < cursorAt - kLateTolerance) {
            const size_t late = std::min(count, size_t(timeToSamples(cursorAt - time, rateHz)));
            state_.counts.samplesDropped += late;
            samples += late;
            count -= late;
            time += samplesToTime(late, rateHz);
            if (count == 0) {
                state_.heldLevel = toFloat(last);
                state_.inputEnd = time;
                state_.started = true;
                state_.dspIdle = false;
                state_.lastRate = rateHz;
                return;
            }
        }
        // The gap holds the last sample at the rate it was played at (the first run's own rate
        // before anything was played).
        const uint32_t gapRate = state_.lastRate != 0 ? state_.lastRate : rateHz;
        if (time - state_.inputEnd >= 2 * samplePeriod(gapRate))
            hold(state_.inputEnd, time, gapRate);
    }
    feed(samples, count, rateHz);
    state_.heldLevel = toFloat(samples[count - 1]);
    state_.inputEnd = time + samplesToTime(count, rateHz);
    state_.started = true;
    state_.dspIdle = false;
}

void ResamplingSink::idle(pc::Nanoseconds time) {
    if (!state_.dspIdle) state_.idleFrom = time;
    state_.dspIdle = true;
    if (placement_ == Placement::InOrder) flush();
}

void ResamplingSink::advanceTo(pc::Nanoseconds now) {
    if (placement_ != Placement::OnTimeline || !state_.timeline.anchored || !state_.dspIdle ||
        state_.lastRate == 0)
        return;
    if (now - std::max(state_.inputEnd, cursorTime()) >= 2 * samplePeriod(state_.lastRate)) {
        hold(state_.inputEnd, now, state_.lastRate);
        state_.inputEnd = now;
    }
}

void ResamplingSink::hold(pc::Nanoseconds from, pc::Nanoseconds until, uint32_t rateHz) {
    // What the device already played on its own while nothing came needs no filling.
    from = std::max(from, cursorTime());
    const int64_t count = timeToSamples(until - from, rateHz);
    if (count <= 0) return;
    state_.counts.samplesHeld += uint64_t(count);
    // Idle long enough, the level settles: the part of the gap from then on decays.
    int64_t flat = count;
    if (state_.dspIdle)
        flat = std::clamp<int64_t>(timeToSamples(state_.idleFrom + kSettleDelay - from, rateHz), 0,
                                   count);
    feed(nullptr, size_t(flat), rateHz);
    if (count > flat) {
        const float decay = float(std::exp(-double(pc::kSecond) / (double(kSettleTime) * rateHz)));
        feed(nullptr, size_t(count - flat), rateHz, decay);
    }
}

void ResamplingSink::feed(const uint8_t* samples, size_t count, uint32_t rateHz, float decay) {
    if (placement_ == Placement::InOrder) {
        // Every sample keeps its own period: the stretch of the old rate ends first.
        state_.lastRate = rateHz;
        inOrder_->feed(samples, count, rateHz);
        return;
    }
    state_.lastRate = rateHz;
    const uint32_t outRate = output_.rateHz();
    const double ratio = double(outRate) / double(rateHz);
    for (size_t done = 0; done < count;) {
        const size_t n = std::min(kPiece, count - done);
        if (samples != nullptr) {
            toFloat(samples + done, n, in_.data());
        } else {
            for (size_t i = 0; i < n; ++i) {
                in_[i] = state_.heldLevel;
                state_.heldLevel *= decay;
            }
            // Far below the card's least step it is silence (and no denormals reach the converter).
            if (std::abs(state_.heldLevel) < kSettled) state_.heldLevel = 0.0f;
        }
        if (rateHz == outRate && !resampler_.holdsInput()) {
            output_.put(in_.data(), n);
        } else {
            for (size_t used = 0; used < n;) {
                const SincResampler::Step step = resampler_.convert(
                    in_.data() + used, n - used, out_.data(), out_.size(), ratio);
                output_.put(out_.data(), step.produced);
                used += step.used;
                if (step.used == 0 && step.produced == 0) break; // cannot happen with room to spare
            }
        }
        done += n;
    }
}

void ResamplingSink::flush() {
    if (inOrder_) inOrder_->finish();
    if (!resampler_.holdsInput()) return;
    const double ratio = double(output_.rateHz()) / double(state_.lastRate);
    for (;;) {
        const SincResampler::Step step =
            resampler_.convert(in_.data(), 0, out_.data(), out_.size(), ratio, true);
        output_.put(out_.data(), step.produced);
        if (step.produced == 0) break;
    }
}

} // namespace audio
