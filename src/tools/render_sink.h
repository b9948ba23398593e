// The card's DAC stream of a render, written as it comes into the render's outputs: the raw bytes
// as played, a WAV file, or both.
//
// Both outputs are files the caller opened (empty, for reading and writing) and puts in place
// itself once the render has succeeded; the sink only writes them, so the bytes of a long render
// are written once and held nowhere. The runs' rates are kept (consecutive runs of one rate
// folded), which is what decides the WAV's rate: the run's own rate when all of it shares one,
// else 48000 Hz with every run resampled in order. The WAV is written at the first run's rate;
// when a second rate comes, what it holds is moved out to a temporary file, and the WAV starts
// again at 48000 Hz with that and, from then on, every run as it comes.
//
// A file that is flushed to the disk when it is put in place has its writeback started as the
// render goes, so that the disk works while the machine runs and the flush has little left.
//
// An error (a full disk) stops the writing and is what finish() reports; errors are one line
// naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wav_file.h"
#include "platform/card/sample_stream.h"

namespace tools {

inline constexpr uint32_t kMixedRateWav = 48000;

class RenderSink : public card::SampleSink {
public:
    struct Target {
        int fd = -1;         // -1: no such output
        std::string name;    // in messages
        bool synced = false; // flushed to the disk when put in place: its writeback starts early
    };
    struct RateRun {
        uint64_t count = 0;
        uint32_t rateHz = 0;
    };

    RenderSink(Target raw, Target wav);
    ~RenderSink() override;
    RenderSink(const RenderSink&) = delete;
    RenderSink& operator=(const RenderSink&) = delete;

    // Runs of one rate are one stream however the DSP paused between them.
    void write(const uint8_t* samples, size_t count, uint32_t rateHz, pc::Nanoseconds time) override;

    uint64_t samples() const { return samples_; }
    const std::vector<RateRun>& runs() const { return runs_; }
    // The WAV's rate: the one rate of every run, or kMixedRateWav.
    uint32_t wavRate() const;

    // Completes the outputs (a render that played nothing gives an empty WAV at kMixedRateWav);
    // "" or the first error.
    std::string finish();

private:
    void writeRaw(const uint8_t* samples, size_t count);
    void startWriteback();
    bool drainRaw();
    // The second rate has come: the WAV so far moves out and comes back resampled.
    void startMixed();
    void fail(const std::string& error) {
        if (error_.empty()) error_ = error;
    }

    Target raw_, wav_;
    std::vector<uint8_t> rawWaiting_;
    std::unique_ptr<audio::WavWriter> oneRate_;   // the WAV while every run shares a rate
    std::unique_ptr<audio::WavFileSink> mixed_;   // the WAV once they do not
    uint64_t samples_ = 0;
    uint64_t writebackAt_ = 0; // samples_ at which the next writeback starts
    std::vector<RateRun> runs_;
    std::string error_;
};

} // namespace tools
