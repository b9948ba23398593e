// Sinks for the DAC's stream that stay inside the process: memory (tests, renders that are
// inspected afterwards) and nothing.
//
// MemorySink keeps every sample and, per write, a run record with its rate and the emulated
// time of its first sample, so a test can check what came out and when. Idle calls are kept as
// times. NullSink drops everything.
#pragma once

#include "sample_stream.h"

#include <cstdint>
#include <vector>

namespace card {

class MemorySink : public SampleSink {
public:
    struct Run {
        size_t first = 0; // index of the run's first sample in samples()
        size_t count = 0;
        uint32_t rateHz = 0;
        pc::Nanoseconds time = 0;
        friend bool operator==(const Run&, const Run&) = default;
    };

    void write(const uint8_t* samples, size_t count, uint32_t rateHz,
               pc::Nanoseconds time) override;
    void idle(pc::Nanoseconds time) override { idles_.push_back(time); }

    const std::vector<uint8_t>& samples() const { return samples_; }
    const std::vector<Run>& runs() const { return runs_; }
    const std::vector<pc::Nanoseconds>& idles() const { return idles_; }
    void clear();
    // Room for this many samples, so that a long render does not reallocate as it goes.
    void reserve(size_t samples) { samples_.reserve(samples); }

private:
    std::vector<uint8_t> samples_;
    std::vector<Run> runs_;
    std::vector<pc::Nanoseconds> idles_;
};

class NullSink : public SampleSink {
public:
    void write(const uint8_t*, size_t, uint32_t, pc::Nanoseconds) override {}
};

} // namespace card
