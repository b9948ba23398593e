/*
 * Builds a tune note by note as plain samples and scales the whole at the end. synthesise works
 * out each frame from its place in its own note, with the pitch from keyFrequency. normalised then
 * applies one factor to all frames, which keeps the notes' loudness relative to each other.
 */
#include "tools/samplegen/tune.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace samplegen {

namespace {

constexpr double kAttackSeconds = 0.008;
constexpr double kReleaseSeconds = 0.012;
constexpr double kFadeSeconds = 0.35; // time constant of the pluck's decay
constexpr double kHarmonics[] = {1.0, 0.4, 0.15};

} // namespace

double keyFrequency(int key) {
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

Signal synthesise(std::span<const Note> notes, uint32_t rateHz, float peak) {
    Signal out{rateHz, {}};
    for (const Note& note : notes) {
        const size_t frames = size_t(std::lround(note.seconds * rateHz));
        const double frequency = note.key < 0 ? 0.0 : keyFrequency(note.key);
        for (size_t i = 0; i < frames; ++i) {
            if (note.key < 0) {
                out.frames.push_back(0.0f);
                continue;
            }
            const double t = double(i) / rateHz;
            const double left = double(frames - i) / rateHz;
            // The smallest of full level, rise and release wins: frame 0 has t = 0 and is silent,
            // and the last frame at 8000 Hz has left = 0.000125 s, a factor of about 0.01.
            const double envelope = std::min({1.0, t / kAttackSeconds, left / kReleaseSeconds}) *
                                    std::exp(-t / kFadeSeconds);
            double tone = 0;
            for (size_t h = 0; h < std::size(kHarmonics); ++h)
                tone +=
                    kHarmonics[h] * std::sin(2 * std::numbers::pi * frequency * double(h + 1) * t);
            out.frames.push_back(float(envelope * tone));
        }
    }
    return normalised(out, peak);
}

} // namespace samplegen
