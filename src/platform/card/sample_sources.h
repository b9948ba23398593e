// Sources for the ADC that need no host device: memory, a raw file, a tone, silence.
//
// Memory and raw-file sources hand out their bytes in order, one per sample asked for, whatever
// the rate (they hold samples at the card's rate already; the WAV source in platform/audio is
// the one that resamples); once used up they give 0x80, the converter's value for silence. The
// tone is a sine wave computed from the emulated time of each sample, so it is the same wave
// whatever rate the card converts at.
#pragma once

#include "sample_stream.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace card {

inline constexpr uint8_t kSilentSample = 0x80;

class SilenceSource : public SampleSource {
public:
    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override;
};

class MemorySource : public SampleSource {
public:
    explicit MemorySource(std::vector<uint8_t> samples) : samples_(std::move(samples)) {}
    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override;
    size_t position() const { return position_; }

private:
    std::vector<uint8_t> samples_;
    size_t position_ = 0;
};

// Unsigned 8-bit samples from a file with no header.
class RawFileSource : public SampleSource {
public:
    // Null and a message in `error` ("cannot open <path>: <reason>") when the file cannot be read.
    static std::unique_ptr<RawFileSource> open(const std::string& path, std::string& error);
    ~RawFileSource() override;
    RawFileSource(const RawFileSource&) = delete;
    RawFileSource& operator=(const RawFileSource&) = delete;

    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override;

private:
    explicit RawFileSource(std::FILE* file) : file_(file) {}
    std::FILE* file_ = nullptr;
    bool exhausted_ = false;
};

class ToneSource : public SampleSource {
public:
    // `amplitude` in sample steps around 0x80 (up to 127).
    ToneSource(double frequencyHz, double amplitude)
        : frequencyHz_(frequencyHz), amplitude_(amplitude) {}
    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override;

private:
    double frequencyHz_;
    double amplitude_;
};

} // namespace card
