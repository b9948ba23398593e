// The card's DAC stream kept on disk while a render runs, and written out afterwards as the raw
// bytes played or as a WAV file.
//
// A render's samples go to an anonymous temporary file in pieces, so a long render costs no
// memory for its output; the runs' rates are kept (consecutive runs of one rate folded), which is
// what decides the WAV's rate: the run's own rate when all of it shares one, else 48000 Hz with
// every run resampled in order. Output files are written through a temporary file beside them
// that replaces the target only when all of it was written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/card/sample_stream.h"

namespace tools {

inline constexpr uint32_t kMixedRateWav = 48000;

class SpooledSink : public card::SampleSink {
public:
    struct RateRun {
        uint64_t count = 0;
        uint32_t rateHz = 0;
    };

    // Null, with `error` set, when no temporary file can be made.
    static std::unique_ptr<SpooledSink> create(std::string& error);
    ~SpooledSink() override;
    SpooledSink(const SpooledSink&) = delete;
    SpooledSink& operator=(const SpooledSink&) = delete;

    void write(const uint8_t* samples, size_t count, uint32_t rateHz, pc::Nanoseconds time) override;

    uint64_t samples() const { return samples_; }
    const std::vector<RateRun>& runs() const { return runs_; }
    // The WAV's rate: the one rate of every run, or kMixedRateWav.
    uint32_t wavRate() const;

    // "" or the error line.
    std::string writeRaw(const std::string& path);
    std::string writeWav(const std::string& path);

private:
    explicit SpooledSink(std::FILE* file) : file_(file) {}
    // Reads `count` samples from the spool's position into `out`; false on a read error.
    bool readBack(uint8_t* out, size_t count);
    bool rewind();

    std::FILE* file_ = nullptr;
    uint64_t samples_ = 0;
    std::vector<RateRun> runs_;
    bool failed_ = false;
};

} // namespace tools
