// Conversions between the card's unsigned 8-bit samples and the float frames of the host side.
//
// Float frames are normalised to [-1, 1) with 0x80 at 0.0: a step of the card's DAC is 1/128.
// toFloat and toUnsigned8 are exact inverses on the card's 256 values, so a stream that is not
// resampled comes back byte for byte. Conversions back to integers round to nearest and clip;
// NaN, which a float file can hold, becomes silence (the integer conversion of it would be
// undefined). The conversions of whole buffers give the same values as the single ones, sixteen
// samples at a time where the processor has SSE2 (a long render converts tens of millions).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace audio {

inline constexpr uint8_t kSilence8 = 0x80;

inline float toFloat(uint8_t sample) {
    return (float(sample) - 128.0f) / 128.0f;
}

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
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi32(128);
    const __m128 step = _mm_set1_ps(1.0f / 128.0f);
    for (; i + 16 <= count; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i words[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
        for (int w = 0; w < 2; ++w) {
            const __m128i quads[2] = {_mm_unpacklo_epi16(words[w], zero),
                                      _mm_unpackhi_epi16(words[w], zero)};
            for (int q = 0; q < 2; ++q) {
                const __m128 f = _mm_cvtepi32_ps(_mm_sub_epi32(quads[q], offset));
                _mm_storeu_ps(out + i + 8 * w + 4 * q, _mm_mul_ps(f, step));
            }
        }
    }
#endif
    for (; i < count; ++i) out[i] = toFloat(in[i]);
}

inline void toUnsigned8(const float* in, size_t count, uint8_t* out) {
    size_t i = 0;
#if defined(__SSE2__)
    // The processor's conversion rounds to nearest even in the default mode, as nearbyint does;
    // NaN is masked to 0.0 and every value brought into range first (out of range, the
    // conversion answers INT_MIN), and the packs clip.
    const __m128 scale = _mm_set1_ps(128.0f), low = _mm_set1_ps(-256.0f),
                 high = _mm_set1_ps(256.0f);
    const __m128i offset = _mm_set1_epi16(128);
    for (; i + 16 <= count; i += 16) {
        __m128i quads[4];
        for (int q = 0; q < 4; ++q) {
            __m128 x = _mm_mul_ps(_mm_loadu_ps(in + i + 4 * q), scale);
            x = _mm_and_ps(x, _mm_cmpeq_ps(x, x));
            quads[q] = _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(x, low), high));
        }
        const __m128i first = _mm_add_epi16(_mm_packs_epi32(quads[0], quads[1]), offset);
        const __m128i second = _mm_add_epi16(_mm_packs_epi32(quads[2], quads[3]), offset);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(first, second));
    }
#endif
    for (; i < count; ++i) out[i] = toUnsigned8(in[i]);
}

} // namespace audio
