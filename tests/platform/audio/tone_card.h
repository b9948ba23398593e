// A stand-in for the card's DAC in the pacing tests: a machine device that plays a table of
// blocks of a continuous tone (each at its own rate, in DMA-sized chunks with the short gap a
// driver's interrupt leaves between them, and idle time after the block), writing its samples to
// a SampleSink as emulated time passes, the way the card does when the machine catches it up.
#pragma once

#include "platform/card/sample_stream.h"
#include "platform/pc/clock.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace audio_test {

class ToneCard : public pc::TimedDevice {
public:
    struct Block {
        uint32_t rateHz = 22050;
        size_t samples = 0;
        pc::Nanoseconds idleAfter = 0;
    };

    ToneCard(card::SampleSink& sink, double frequency, const std::vector<Block>& blocks,
             pc::Nanoseconds start, size_t chunk = 2048,
             pc::Nanoseconds chunkGap = 20 * pc::kMicrosecond)
        : sink_(sink), frequency_(frequency) {
        pc::Nanoseconds at = start;
        for (const Block& b : blocks) {
            const pc::Nanoseconds period = pc::kSecond / b.rateHz;
            for (size_t done = 0; done < b.samples; done += chunk) {
                const size_t n = std::min(chunk, b.samples - done);
                const bool last = done + n == b.samples;
                chunks_.push_back(Chunk{at, b.rateHz, n, last});
                at += pc::Nanoseconds(n) * period + (last ? b.idleAfter : chunkGap);
            }
        }
    }

    void catchUp(pc::Nanoseconds now) override {
        while (next_ < chunks_.size()) {
            const Chunk& c = chunks_[next_];
            const pc::Nanoseconds period = pc::kSecond / c.rateHz;
            // Samples whose period has begun by `now`.
            const size_t due =
                now <= c.start
                    ? 0
                    : std::min<size_t>(c.count, size_t((now - c.start + period - 1) / period));
            if (due > written_) {
                std::vector<uint8_t> run(due - written_);
                for (size_t i = 0; i < run.size(); ++i) {
                    const double t = double(c.start + pc::Nanoseconds(written_ + i) * period) /
                                     double(pc::kSecond);
                    run[i] = uint8_t(std::lround(
                        128.0 + 100.0 * std::sin(2 * std::numbers::pi * frequency_ * t)));
                }
                sink_.write(run.data(), run.size(), c.rateHz,
                            c.start + pc::Nanoseconds(written_) * period);
                written_ = due;
                played_ += run.size();
            }
            const pc::Nanoseconds end = c.start + pc::Nanoseconds(c.count) * period;
            if (written_ < c.count || now < end) return;
            if (c.lastOfBlock) sink_.idle(end);
            written_ = 0;
            ++next_;
        }
    }
    pc::Nanoseconds nextEvent() const override { return pc::kNever; }

    bool finished() const { return next_ >= chunks_.size(); }
    size_t played() const { return played_; }
    // Emulated time at which the last block ends.
    pc::Nanoseconds end() const {
        const Chunk& c = chunks_.back();
        return c.start + pc::Nanoseconds(c.count) * (pc::kSecond / c.rateHz);
    }

private:
    struct Chunk {
        pc::Nanoseconds start;
        uint32_t rateHz;
        size_t count;
        bool lastOfBlock;
    };

    card::SampleSink& sink_;
    double frequency_;
    std::vector<Chunk> chunks_;
    size_t next_ = 0;
    size_t written_ = 0; // samples of chunk next_ written so far
    size_t played_ = 0;
};

} // namespace audio_test
