// The card's DAC stream of a render, written as it comes into the render's outputs: the raw bytes
// as played, a WAV file, or both.
//
// Both outputs are files the caller opened (empty, for reading and writing) and puts in place
// itself once the render has succeeded; the sink only writes them, as the samples come, so the
// bytes of a long render are written once and held nowhere. The runs' rates are kept
// (consecutive runs of one rate folded), which is what decides the WAV's rate: the run's own rate
// when all of it shares one, else the highest of them, to which every run at another is
// resampled in order (so that nothing is lost and the runs at that rate stay as they were
// played). The WAV starts at the first run's rate, and runs at lower rates are resampled to it as
// they come, side by side (SegmentedResampler). Since the highest rate is known only at the end,
// from the first change of rate on the samples are also kept (in the raw output when there is
// one, else in a temporary file, where what the WAV held so far is copied too): should a rate
// above the first come, the WAV is made again from them at the end.
//
// A file that is flushed to the disk when it is put in place has its writeback started as the
// render goes, so that the disk works while the machine runs and the flush has little left.
//
// An error (a full disk) stops the writing and is what finish() reports; errors are one line
// naming the file.
#pragma once

#include "platform/audio/wav_file.h"
#include "platform/card/sample_stream.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tools {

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
    void write(const uint8_t* samples, size_t count, uint32_t rateHz,
               pc::Nanoseconds time) override;

    uint64_t samples() const { return samples_; }
    const std::vector<RateRun>& runs() const { return runs_; }
    // The WAV's rate: the one rate of every run, or the highest of them (kNoRunsWavRate for none).
    uint32_t wavRate() const;

    // Completes the outputs (a render that played nothing gives an empty WAV); "" or the first
    // error.
    std::string finish();

    static constexpr uint32_t kNoRunsWavRate = 8000;

private:
    void writeRaw(const uint8_t* samples, size_t count);
    bool drainRaw();
    void startWriteback();
    void writeWav(const uint8_t* samples, size_t count, uint32_t rateHz, bool newRate);
    // The first change of rate: from now on the samples are kept until the end.
    void startKeeping();
    // Appends to, and reads back from, where the samples are kept; false on an error.
    bool keep(const uint8_t* samples, size_t count);
    bool readKept(uint64_t at, uint8_t* out, size_t count);
    // The WAV at the highest rate, made again from the samples kept.
    void remakeWav();
    void fail(const std::string& error) {
        if (error_.empty()) error_ = error;
    }

    Target raw_, wav_;
    std::vector<uint8_t> rawWaiting_;
    std::unique_ptr<audio::WavWriter> writer_;     // the WAV, at the first run's rate
    std::unique_ptr<audio::ResamplingSink> toWav_; // once a lower rate came: every run, on its way
    bool remake_ = false;                          // a rate above the first came
    bool keeping_ = false;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> keptFile_{nullptr,
                                                              &std::fclose}; // without a raw output
    uint64_t samples_ = 0;
    uint64_t writebackAt_ = 0; // samples_ at which the next writeback starts
    std::vector<RateRun> runs_;
    std::string error_;
};

} // namespace tools
