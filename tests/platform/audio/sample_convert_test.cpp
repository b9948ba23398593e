// The conversions between the card's bytes and float frames: exact on the card's own values,
// rounding and clipping beyond them, and silence for what is not a number.
#include "platform/audio/sample_convert.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using audio::kSilence8;
using audio::toFloat;
using audio::toSigned16;
using audio::toUnsigned8;

TEST(SampleConvert, EveryCardValueComesBackByteForByte) {
    for (int v = 0; v < 256; ++v) EXPECT_EQ(toUnsigned8(toFloat(uint8_t(v))), v);
}

TEST(SampleConvert, ValuesBeyondTheCardsRoundClipOrBecomeSilence) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    struct Row {
        const char* name;
        float value;
        uint8_t card;
        int16_t word;
    };
    const Row rows[] = {
        {"zero", 0.0f, 0x80, 0},
        {"a third of a DAC step rounds down", 1.0f / 384, 0x80, 85},
        {"two thirds of a step rounds up", -2.0f / 384, 0x7F, -171},
        {"full scale up clips to the top", 1.0f, 0xFF, 32767},
        {"full scale down", -1.0f, 0x00, -32768},
        {"far over", 1e30f, 0xFF, 32767},
        {"far under", -1e30f, 0x00, -32768},
        {"infinity", kInfinity, 0xFF, 32767},
        {"minus infinity", -kInfinity, 0x00, -32768},
        {"NaN", kNaN, kSilence8, 0},
        {"NaN with its sign set", -kNaN, kSilence8, 0},
        {"signalling NaN", std::numeric_limits<float>::signaling_NaN(), kSilence8, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(toUnsigned8(row.value), row.card) << row.name;
        EXPECT_EQ(toSigned16(row.value), row.word) << row.name;
    }
    const float block[] = {0.5f, kNaN, -0.5f};
    uint8_t out[3] = {};
    toUnsigned8(block, 3, out);
    EXPECT_EQ(out[0], 0xC0);
    EXPECT_EQ(out[1], kSilence8);
    EXPECT_EQ(out[2], 0x40);
}

// The buffer conversions take sixteen at a time and the rest one by one: every value of the
// table above and a fine sweep past full scale (halves of a step among them, which round to
// even), at every place in a block and in the tail, come out as the single conversion says.
TEST(SampleConvert, BuffersConvertAsSingleValuesDo) {
    std::vector<float> values = {0.0f,
                                 1.0f / 384,
                                 -2.0f / 384,
                                 1.0f,
                                 -1.0f,
                                 1e30f,
                                 -1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 300.0f,
                                 -300.0f,
                                 127.5f / 128,
                                 -128.5f / 128};
    for (int i = -2600; i <= 2600; ++i) values.push_back(float(i) / 2048.0f);
    for (int shift = 0; shift < 17; ++shift) {
        std::vector<float> shifted(values.begin() + shift, values.end());
        std::vector<uint8_t> bytes(shifted.size());
        toUnsigned8(shifted.data(), shifted.size(), bytes.data());
        for (size_t i = 0; i < shifted.size(); ++i)
            ASSERT_EQ(bytes[i], toUnsigned8(shifted[i])) << shifted[i];
    }
    std::vector<uint8_t> card(256 + 13);
    for (size_t i = 0; i < card.size(); ++i) card[i] = uint8_t(i * 7);
    std::vector<float> frames(card.size());
    toFloat(card.data(), card.size(), frames.data());
    for (size_t i = 0; i < card.size(); ++i) ASSERT_EQ(frames[i], toFloat(card[i])) << i;
}

} // namespace
