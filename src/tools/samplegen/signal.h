// Mono sound as float frames at one rate, and the steps that turn a source recording into the
// card's unsigned 8-bit samples: read, trim, normalise, resample, convert.
//
// Frames are normalised to [-1, 1) as in platform/audio (0.0 is the card's 0x80, a DAC step is
// 1/128). Every step is deterministic: the same input gives the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace samplegen {

struct Signal {
    uint32_t rateHz = 0;
    std::vector<float> frames;
};

// Reads a sound file that libsndfile knows, mixed down to mono. "" or the error line.
std::string readSignal(const std::string& path, Signal& signal);

// The signal without its quiet start and end: frames before the first and after the last whose
// magnitude reaches `threshold`, less `marginSeconds` kept on each side. A signal that never
// reaches the threshold becomes empty.
Signal trimmed(const Signal& signal, float threshold, double marginSeconds);

// The signal scaled so that its largest magnitude is `peak` (a silent signal stays silent).
Signal normalised(const Signal& signal, float peak);

// The signal at another rate, through the project's sample-rate converter at its best quality.
Signal resampled(const Signal& signal, uint32_t rateHz);

// The card's samples: rounded to the nearest step and clipped.
std::vector<uint8_t> toCardSamples(const Signal& signal);

} // namespace samplegen
