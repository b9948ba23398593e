/*
 * Fills the ADC's buffers from silence, memory, a file or a computed tone. Every read() writes all
 * count samples, padding with 0x80 where stored data runs out, so the caller sees no stale bytes.
 */
#include "sample_sources.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>

namespace card {

void SilenceSource::read(uint8_t* out, size_t count, uint32_t, pc::Nanoseconds) {
    std::memset(out, kSilentSample, count);
}

void MemorySource::read(uint8_t* out, size_t count, uint32_t, pc::Nanoseconds) {
    // position_ never passes the size, so the subtraction cannot wrap; with 3 samples left and 8
    // asked for, 5 are padding.
    const size_t n = std::min(count, samples_.size() - position_);
    std::memcpy(out, samples_.data() + position_, n);
    std::memset(out + n, kSilentSample, count - n);
    position_ += n;
}

std::unique_ptr<RawFileSource> RawFileSource::open(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<RawFileSource>(new RawFileSource(f));
}

RawFileSource::~RawFileSource() {
    if (file_ != nullptr) std::fclose(file_);
}

void RawFileSource::read(uint8_t* out, size_t count, uint32_t, pc::Nanoseconds) {
    size_t n = 0;
    // After one short read the file is not touched again, even if it grows.
    if (!exhausted_) {
        n = std::fread(out, 1, count, file_);
        exhausted_ = n < count; // end of file or a read error: the rest is silence
    }
    std::memset(out + n, kSilentSample, count - n);
}

void ToneSource::read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) {
    // The phase comes from the time alone, not from earlier reads, so runs join up at any rate.
    const double start = double(time) / double(pc::kSecond);
    const double step = rateHz > 0 ? 1.0 / rateHz : 0.0;
    for (size_t i = 0; i < count; ++i) {
        const double t = start + double(i) * step;
        const double v = 128.0 + amplitude_ * std::sin(2 * std::numbers::pi * frequencyHz_ * t);
        out[i] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
    }
}

} // namespace card
