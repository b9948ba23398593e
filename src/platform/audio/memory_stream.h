// The card's streams kept in memory, for tests and for tools that look at a run afterwards.
//
// MemorySink keeps every run as written (samples, rate, time of the first sample) and the times
// the DSP went idle; samples() gives the bytes played, in order. MemorySource hands out the bytes
// it was given, in order and whatever the rate or time, then 0x80.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/card/sample_stream.h"
#include "sample_convert.h"

namespace audio {

class MemorySink : public card::SampleSink {
public:
    struct Run {
        uint32_t rateHz = 0;
        pc::Nanoseconds time = 0;
        std::vector<uint8_t> samples;
    };

    void write(const uint8_t* samples, size_t count, uint32_t rateHz, pc::Nanoseconds time) override {
        runs_.push_back(Run{rateHz, time, std::vector<uint8_t>(samples, samples + count)});
    }
    void idle(pc::Nanoseconds time) override { idles_.push_back(time); }

    const std::vector<Run>& runs() const { return runs_; }
    const std::vector<pc::Nanoseconds>& idles() const { return idles_; }
    std::vector<uint8_t> samples() const {
        std::vector<uint8_t> all;
        for (const Run& run : runs_) all.insert(all.end(), run.samples.begin(), run.samples.end());
        return all;
    }
    void clear() { *this = MemorySink{}; }

private:
    std::vector<Run> runs_;
    std::vector<pc::Nanoseconds> idles_;
};

class MemorySource : public card::SampleSource {
public:
    explicit MemorySource(std::vector<uint8_t> samples = {}) : samples_(std::move(samples)) {}

    void read(uint8_t* out, size_t count, uint32_t, pc::Nanoseconds) override {
        const size_t n = std::min(count, samples_.size() - next_);
        std::copy_n(samples_.begin() + ptrdiff_t(next_), n, out);
        std::fill(out + n, out + count, kSilence8);
        next_ += n;
    }
    size_t samplesRead() const { return next_; }

private:
    std::vector<uint8_t> samples_;
    size_t next_ = 0;
};

} // namespace audio
