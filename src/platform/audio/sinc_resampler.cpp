#include "sinc_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace audio {

namespace {

constexpr double kMinimumRatio = 1.0 / 256.0;
constexpr double kMaximumRatio = 256.0;

// The window's shape: a stop band of about 75 dB for a transition from 0.9 to 1.1 of the lower
// rate's Nyquist frequency across 2 * kKernelHalfWidth periods.
constexpr double kKaiserBeta = 7.3;
// Points of the kernel table per period of the lower rate; between them the kernel is
// interpolated (an error below 1e-5).
constexpr int kKernelPoints = 512;
// Input frames kept behind the oldest one the next output frame's taps reach, in widths of the
// filter: a ratio that widens the filter (converting further down) still finds the input it
// reaches back to.
constexpr size_t kHistoryWidths = 2;
constexpr size_t kLanes = 8; // taps a step of the dot products (two vectors of four)

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The kernel from 0 to kKernelHalfWidth periods, kKernelPoints a period (and one point past it).
const std::vector<double>& kernel() {
    static const std::vector<double> table = [] {
        const int count = SincResampler::kKernelHalfWidth * kKernelPoints + 2;
        std::vector<double> k(size_t(count), 0.0);
        const double norm = besselI0(kKaiserBeta);
        for (int i = 0; i < count; ++i) {
            const double u = double(i) / kKernelPoints;
            const double r = u / SincResampler::kKernelHalfWidth;
            if (r >= 1) break;
            const double sinc =
                i == 0 ? 1.0 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
            k[size_t(i)] = sinc * besselI0(kKaiserBeta * std::sqrt(1 - r * r)) / norm;
        }
        return k;
    }();
    return table;
}

double kernelAt(const std::vector<double>& k, double u) {
    u = std::abs(u) * kKernelPoints;
    const size_t i = size_t(u);
    if (i + 1 >= k.size()) return 0;
    const double w = u - double(i);
    return k[i] + w * (k[i + 1] - k[i]);
}

} // namespace

double SincResampler::clampRatio(double ratio) {
    return std::clamp(ratio, kMinimumRatio, kMaximumRatio);
}

void SincResampler::prepare(double ratio) {
    const double scale = std::min(1.0, ratio);
    if (scale == scale_) return;
    scale_ = scale;
    // Taps a side, a whole number of lanes for both sides together.
    const size_t half = size_t(std::ceil(kKernelHalfWidth / scale));
    half_ = (half + kLanes / 2 - 1) / (kLanes / 2) * (kLanes / 2);
    // Converting down widens the kernel over the input, so fewer phases follow it as closely.
    phases_ = size_t(std::max(8.0, std::ceil(kPhases * scale)));
    const size_t width = 2 * half_;
    taps_.assign((phases_ + 1) * width, 0.0f);
    const std::vector<double>& k = kernel();
    std::vector<double> row(width);
    for (size_t p = 0; p <= phases_; ++p) {
        double sum = 0;
        for (size_t j = 0; j < width; ++j) {
            const double x = double(j) - double(half_ - 1) - double(p) / double(phases_);
            row[j] = kernelAt(k, x * scale);
            sum += row[j];
        }
        // Each phase passes a constant unchanged: no ripple at the phase rate.
        for (size_t j = 0; j < width; ++j) taps_[p * width + j] = float(row[j] / sum);
    }
    const size_t room = std::max<size_t>(8192, 8 * width);
    if (buffer_.size() < room) buffer_.resize(room, 0.0f);
    if (holdsInput_) keepHistory(half_);
}

void SincResampler::keepHistory(size_t half) {
    const double oldest = std::floor(position_) - double(half - 1);
    if (oldest >= 0) return;
    // Input the table of a narrower filter no longer kept: silence stands for it.
    const size_t missing = size_t(-oldest);
    if (buffer_.size() < filled_ + missing) buffer_.resize(filled_ + missing, 0.0f);
    std::memmove(buffer_.data() + missing, buffer_.data(), filled_ * sizeof(float));
    std::fill_n(buffer_.begin(), missing, 0.0f);
    filled_ += missing;
    position_ += double(missing);
    if (end_ >= 0) end_ += double(missing);
}

void SincResampler::compact() {
    const double oldest =
        std::floor(position_) - double(half_ - 1) - double(kHistoryWidths * 2 * half_);
    if (oldest <= 0) return;
    const size_t from = std::min(size_t(oldest), filled_);
    std::memmove(buffer_.data(), buffer_.data() + from, (filled_ - from) * sizeof(float));
    filled_ -= from;
    position_ -= double(from);
    if (end_ >= 0) end_ -= double(from);
}

float SincResampler::frameAt(double position) const {
    const size_t i = size_t(position);
    const double phase = (position - double(i)) * double(phases_);
    const size_t p = std::min(size_t(phase), phases_ - 1);
    const float w = float(phase - double(p));
    const size_t width = 2 * half_;
    const float* x = buffer_.data() + (i - (half_ - 1));
    const float* rowA = taps_.data() + p * width;
    const float* rowB = rowA + width;
    // Four lanes at a time, two sums a row, so that the compiler keeps them all in registers.
    using Lanes = float __attribute__((vector_size(4 * sizeof(float))));
    Lanes a0{}, a1{}, b0{}, b1{};
    for (size_t j = 0; j < width; j += kLanes) {
        Lanes x0, x1, ta0, ta1, tb0, tb1;
        std::memcpy(&x0, x + j, sizeof x0);
        std::memcpy(&x1, x + j + 4, sizeof x1);
        std::memcpy(&ta0, rowA + j, sizeof ta0);
        std::memcpy(&ta1, rowA + j + 4, sizeof ta1);
        std::memcpy(&tb0, rowB + j, sizeof tb0);
        std::memcpy(&tb1, rowB + j + 4, sizeof tb1);
        a0 += x0 * ta0;
        a1 += x1 * ta1;
        b0 += x0 * tb0;
        b1 += x1 * tb1;
    }
    const Lanes sumA = a0 + a1, sumB = b0 + b1;
    const float totalA = (sumA[0] + sumA[1]) + (sumA[2] + sumA[3]);
    const float totalB = (sumB[0] + sumB[1]) + (sumB[2] + sumB[3]);
    return totalA + w * (totalB - totalA);
}

SincResampler::Step SincResampler::convert(const float* in, size_t inCount, float* out,
                                           size_t outCount, double ratio, bool endOfInput) {
    ratio = clampRatio(ratio);
    if (!holdsInput_) {
        // A fresh stream: silence before its first frame, which the first output frame stands on.
        prepare(ratio);
        std::fill_n(buffer_.begin(), half_ - 1, 0.0f);
        filled_ = half_ - 1;
        position_ = double(half_ - 1);
        end_ = -1;
        step_ = stepTarget_ = stepFrom_ = 1 / ratio;
        glideLeft_ = 0;
    } else if (ratio != lastRatio_) {
        prepare(ratio);
        stepFrom_ = step_;
        stepTarget_ = 1 / ratio;
        glideLeft_ = kGlideFrames;
    }
    lastRatio_ = ratio;

    Step step;
    bool finished = false;
    for (;;) {
        while (step.produced < outCount) {
            // (Within a millionth of a frame of the end counts as there: the steps add up in
            // floating point.)
            if (end_ >= 0 && position_ >= end_ - 1e-6) {
                finished = true;
                break;
            }
            const size_t newest = size_t(position_) + half_; // the last frame the taps reach
            if (newest >= filled_) {
                if (end_ < 0) break; // wait for input
                // After the end: silence, as much as the taps reach.
                compact();
                const size_t zeros = newest + 1 - filled_;
                if (buffer_.size() < filled_ + zeros) buffer_.resize(filled_ + zeros, 0.0f);
                std::fill_n(buffer_.begin() + ptrdiff_t(filled_), zeros, 0.0f);
                filled_ += zeros;
            }
            out[step.produced++] = frameAt(position_);
            if (glideLeft_ > 0) {
                --glideLeft_;
                step_ = stepTarget_ +
                        (stepFrom_ - stepTarget_) * double(glideLeft_) / double(kGlideFrames);
            }
            position_ += step_;
        }
        if (finished || step.produced == outCount) break;
        if (step.used < inCount) {
            compact();
            // As much as the output's room can use, and what fits.
            const double furthest = std::max({step_, stepTarget_, stepFrom_});
            const double last = position_ + double(outCount - step.produced - 1) * furthest;
            const size_t wanted =
                size_t(last) + half_ + 1 - std::min(size_t(last) + half_ + 1, filled_);
            if (filled_ == buffer_.size()) buffer_.resize(buffer_.size() * 2, 0.0f);
            const size_t take = std::min(
                {inCount - step.used, std::max<size_t>(wanted, 1), buffer_.size() - filled_});
            std::memcpy(buffer_.data() + filled_, in + step.used, take * sizeof(float));
            filled_ += take;
            step.used += take;
            holdsInput_ = true;
            continue;
        }
        if (endOfInput && holdsInput_ && end_ < 0) {
            end_ = double(filled_);
            continue;
        }
        break;
    }
    if (finished) reset();
    return step;
}

void SincResampler::reset() {
    filled_ = 0;
    end_ = -1;
    holdsInput_ = false;
    glideLeft_ = 0;
}

} // namespace audio
