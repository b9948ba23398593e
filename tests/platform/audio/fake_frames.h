// Host ends for the sink and source tests: a FrameOutput that keeps what it gets and a
// FrameInput that gives out a prepared signal, both with a device's position under the test's
// control.
#pragma once

#include "platform/audio/frame_stream.h"
#include "signal_util.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace audio_test {

class FrameRecorder : public audio::FrameOutput {
public:
    explicit FrameRecorder(uint32_t rateHz) : rateHz_(rateHz) {}
    uint32_t rateHz() const override { return rateHz_; }
    void put(const float* frames, size_t count) override {
        frames_.insert(frames_.end(), frames, frames + count);
    }
    uint64_t cursor() const override { return frames_.size() + heldByDevice_; }

    // Plays the device's held sample for `count` frames, as a device that ran dry does: the
    // cursor moves on without frames from the sink.
    void deviceRanDry(uint64_t count) { heldByDevice_ += count; }

    std::vector<float> frames_;

private:
    uint32_t rateHz_;
    uint64_t heldByDevice_ = 0;
};

class FramePlayer : public audio::FrameInput {
public:
    FramePlayer(uint32_t rateHz, std::vector<float> frames, bool endless = false)
        : rateHz_(rateHz), frames_(std::move(frames)), endless_(endless) {}
    uint32_t rateHz() const override { return rateHz_; }
    size_t take(float* out, size_t count) override {
        const size_t n = std::min<size_t>(count, available());
        std::copy_n(frames_.begin() + ptrdiff_t(next_), n, out);
        next_ += n;
        return n;
    }
    size_t skip(size_t count) override {
        const size_t n = std::min<size_t>(count, available());
        next_ += n;
        return n;
    }
    uint64_t position() const override { return next_; }
    bool exhausted() const override { return !endless_ && next_ >= frames_.size(); }

    // Frames a device has captured so far: an endless input gives no more than that.
    size_t captured = SIZE_MAX;

private:
    size_t available() const {
        return std::min(frames_.size(), captured) -
               std::min(next_, std::min(frames_.size(), captured));
    }

    uint32_t rateHz_;
    std::vector<float> frames_;
    bool endless_;
    size_t next_ = 0;
};

} // namespace audio_test
