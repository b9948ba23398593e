// No device: what the card plays is discarded and what it records is silence, in real time.
//
// Where the host has no usable sound device the tools play here, so that a play still takes as
// long as the sound would: the pacer follows this stream's deviceTime(), which runs with the wall
// clock (steady_clock) from the moment it was anchored. It counts what went through.
#pragma once

#include "paced_stream.h"
#include "platform/card/sample_stream.h"
#include "sample_convert.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace audio {

class NullDevice : public card::SampleSink, public card::SampleSource, public PacedStream {
public:
    explicit NullDevice(Direction direction = Direction::Output) : direction_(direction) {}

    void write(const uint8_t*, size_t count, uint32_t, pc::Nanoseconds) override {
        samplesPlayed_ += count;
    }
    void read(uint8_t* out, size_t count, uint32_t, pc::Nanoseconds) override {
        std::fill_n(out, count, kSilence8);
        samplesRecorded_ += count;
    }

    Direction direction() const override { return direction_; }
    void anchor(pc::Nanoseconds now) override {
        originTime_ = now;
        originWall_ = std::chrono::steady_clock::now();
    }
    pc::Nanoseconds deviceTime() const override {
        const auto elapsed = std::chrono::steady_clock::now() - originWall_;
        return originTime_ + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    }

    uint64_t samplesPlayed() const { return samplesPlayed_; }
    uint64_t samplesRecorded() const { return samplesRecorded_; }

private:
    const Direction direction_;
    pc::Nanoseconds originTime_ = 0;
    std::chrono::steady_clock::time_point originWall_ = std::chrono::steady_clock::now();
    uint64_t samplesPlayed_ = 0;
    uint64_t samplesRecorded_ = 0;
};

} // namespace audio
