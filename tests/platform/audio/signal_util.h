// Small signal measurements for the sound tests: tones, their frequency and level, how much of
// a tone came through and what else with it, and where one signal sits inside another.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace audio_test {

// An unsigned 8-bit sine of `frequency` at `rateHz`, amplitude in DAC steps around 0x80, starting
// at phase `phase` (radians); returns the samples.
inline std::vector<uint8_t> sine8(double frequency, uint32_t rateHz, size_t count,
                                  double amplitude = 100.0, double phase = 0.0) {
    std::vector<uint8_t> out(count);
    for (size_t i = 0; i < count; ++i)
        out[i] = uint8_t(std::lround(
            128.0 +
            amplitude * std::sin(phase + 2 * std::numbers::pi * frequency * double(i) / rateHz)));
    return out;
}

inline std::vector<float> toFloats(const std::vector<uint8_t>& samples) {
    std::vector<float> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) out[i] = (float(samples[i]) - 128.0f) / 128.0f;
    return out;
}

inline double rms(const float* x, size_t n) {
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

// The level of what moves in the window: a held sample (a hole filled with one value) has none,
// whatever that value is.
inline double acRms(const float* x, size_t n) {
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += x[i];
    mean /= double(n);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) sum += (x[i] - mean) * (x[i] - mean);
    return n == 0 ? 0.0 : std::sqrt(sum / double(n));
}

// Frequency by counting rising zero crossings (about the mean) over the span, with the fraction
// of a period at both ends interpolated away.
inline double frequencyOf(const float* x, size_t n, double rateHz) {
    double mean = 0;
    for (size_t i = 0; i < n; ++i) mean += x[i];
    mean /= double(n);
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < n; ++i) {
        const double a = x[i - 1] - mean, b = x[i] - mean;
        if (a < 0 && b >= 0) {
            const double at = double(i - 1) + a / (a - b);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return double(crossings - 1) * rateHz / (last - first);
}

// A float sine of `frequency` at `rate`, `amplitude` high.
inline std::vector<float> sine(double frequency, double rate, size_t count, double amplitude) {
    std::vector<float> x(count);
    for (size_t i = 0; i < count; ++i)
        x[i] = float(amplitude * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return x;
}

struct ToneFit {
    double gainDb = 0; // of the tone at `frequency` against `amplitude`
    double restDb = 0; // everything else, against the tone
};

// Fits a sine of the known frequency (any phase) to y[from, to) by least squares: how loud the
// tone came through, and how loud all that is not the tone is against it.
inline ToneFit fitTone(const std::vector<float>& y, double frequency, double rate, double amplitude,
                       size_t from, size_t to) {
    double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * std::numbers::pi * frequency * double(i) / rate, c = std::cos(w),
                     s = std::sin(w);
        cc += c * c, ss += s * s, cs += c * s, yc += y[i] * c, ys += y[i] * s;
    }
    const double det = cc * ss - cs * cs, a = (yc * ss - ys * cs) / det,
                 b = (ys * cc - yc * cs) / det;
    double tone = 0, rest = 0;
    for (size_t i = from; i < to; ++i) {
        const double w = 2 * std::numbers::pi * frequency * double(i) / rate;
        const double m = a * std::cos(w) + b * std::sin(w);
        tone += m * m;
        rest += (y[i] - m) * (y[i] - m);
    }
    return {20 * std::log10(std::hypot(a, b) / amplitude), 10 * std::log10(rest / tone)};
}

// The largest absolute step between neighbouring frames: a click or a splice shows as a step far
// larger than a smooth signal's.
inline double largestStep(const float* x, size_t n) {
    double step = 0;
    for (size_t i = 1; i < n; ++i) step = std::max(step, double(std::fabs(x[i] - x[i - 1])));
    return step;
}

// Offset of `needle` in `hay` where their normalised correlation is highest, searched over
// [0, maxOffset]; `score` gets that correlation (1 for a perfect match).
inline size_t bestOffset(const std::vector<float>& hay, const std::vector<float>& needle,
                         size_t maxOffset, double& score) {
    score = -2;
    size_t best = 0;
    double needleEnergy = 0;
    for (float v : needle) needleEnergy += double(v) * v;
    for (size_t off = 0; off <= maxOffset && off + needle.size() <= hay.size(); ++off) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < needle.size(); ++i) {
            dot += double(hay[off + i]) * needle[i];
            energy += double(hay[off + i]) * hay[off + i];
        }
        const double c =
            (energy > 0 && needleEnergy > 0) ? dot / std::sqrt(energy * needleEnergy) : 0;
        if (c > score) {
            score = c;
            best = off;
        }
    }
    return best;
}

} // namespace audio_test
