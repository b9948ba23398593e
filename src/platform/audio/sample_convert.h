// Conversions between the card's unsigned 8-bit samples and the float frames of the host side.
//
// Float frames are normalised to [-1, 1) with 0x80 at 0.0: a step of the card's DAC is 1/128.
// toFloat and toUnsigned8 are exact inverses on the card's 256 values, so a stream that is not
// resampled comes back byte for byte. Conversions back to integers round to nearest and clip;
// NaN, which a float file can hold, becomes silence (the integer conversion of it would be
// undefined).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace audio {

inline constexpr uint8_t kSilence8 = 0x80;

inline float toFloat(uint8_t sample) { return (float(sample) - 128.0f) / 128.0f; }

inline uint8_t toUnsigned8(float value) {
    if (std::isnan(value)) return kSilence8;
    const float scaled = std::nearbyint(value * 128.0f) + 128.0f;
    return uint8_t(std::clamp(scaled, 0.0f, 255.0f));
}

inline int16_t toSigned16(float value) {
    if (std::isnan(value)) return 0;
    return int16_t(std::clamp(std::nearbyint(value * 32768.0f), -32768.0f, 32767.0f));
}

inline void toFloat(const uint8_t* in, size_t count, float* out) {
    for (size_t i = 0; i < count; ++i) out[i] = toFloat(in[i]);
}

inline void toUnsigned8(const float* in, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) out[i] = toUnsigned8(in[i]);
}

} // namespace audio
