/*
 * Maps a mode and a first-byte flag to a table of bit positions, then applies one table entry at a
 * time to the running sample and step. A caller walks the layout's codes in order and passes its
 * stepCap with each code, so one decoder serves the three modes without branching on them.
 */
#include "adpcm.h"

#include <algorithm>
#include <array>

namespace card {

namespace {

// A 2.6-bit last code and the 2.6-bit first-byte misread have a one-bit magnitude that can never
// reach 2: they only keep or halve the step.
constexpr uint8_t kNeverDoubles = 2;

constexpr std::array<AdpcmCode, 2> kCodes4{{{7, 4, 7, 5}, {3, 0, 7, 5}}};
constexpr std::array<AdpcmCode, 3> kCodes4First{{{7, 4, 7, 5}, {3, 0, 7, 5}, {7, 4, 7, 5}}};
constexpr std::array<AdpcmCode, 3> kCodes26{{{7, 5, 3, 3}, {4, 2, 3, 3}, {1, 0, 1, kNeverDoubles}}};
constexpr std::array<AdpcmCode, 2> kCodes26First{{{7, 5, 3, 3}, {4, 3, 1, kNeverDoubles}}};
constexpr std::array<AdpcmCode, 4> kCodes2{
    {{7, 6, 1, 1}, {5, 4, 1, 1}, {3, 2, 1, 1}, {1, 0, 1, 1}}};
constexpr std::array<AdpcmCode, 3> kCodes2First{{{7, 6, 1, 1}, {5, 4, 1, 1}, {3, 2, 1, 1}}};

// Rows follow the order of AdpcmMode, because adpcmLayout() indexes them by the enum's value; the
// second column is for the quirk.
const AdpcmLayout kLayouts[3][2] = {
    {{kCodes4, 8}, {kCodes4First, 8}},
    {{kCodes26, 16}, {kCodes26First, 16}},
    {{kCodes2, 32}, {kCodes2First, 32}},
};

} // namespace

const AdpcmLayout& adpcmLayout(AdpcmMode mode, bool firstByteQuirk) {
    return kLayouts[unsigned(mode)][firstByteQuirk ? 1 : 0];
}

uint8_t decodeAdpcmCode(AdpcmState& state, const AdpcmCode& code, uint8_t stepCap, uint8_t byte) {
    // Byte 0xB5 with code {7, 4, 7, 5} has its sign set and magnitude 3. With step 4 and sample
    // 128 the delta is 3 * 4 + 2 = 14, so the sample becomes 114 and the step stays 4.
    const bool negative = (byte >> code.signBit) & 1;
    const uint8_t magnitude = uint8_t((byte >> code.magnitudeShift) & code.magnitudeMask);
    const uint8_t delta = uint8_t(magnitude * state.step + state.step / 2);
    const int next = negative ? int(state.sample) - delta : int(state.sample) + delta;
    state.sample = uint8_t(std::clamp(next, 0, 255));
    if (magnitude == 0) {
        state.step = std::max<uint8_t>(1, state.step / 2);
    } else if (magnitude >= code.largeFrom && state.step != stepCap) {
        state.step = uint8_t(state.step * 2);
    }
    return state.sample;
}

} // namespace card
