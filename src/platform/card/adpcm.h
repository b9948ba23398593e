// The DSP's ADPCM decoders: 4-bit, 2.6-bit ("3-3-2") and 2-bit, bit-exact.
//
// State is the current unsigned sample S (also the DAC's value) and the step T. Every code is a
// sign bit and a magnitude m:
//   delta = m * T + T / 2, in 8 bits;  S = sign ? max(0, S - delta) : min(255, S + delta);
//   m = 0 halves T (never below 1); m at or above the code's "large" value doubles T unless T is
//   at the mode's cap already (an equality test, so a larger step inherited from another mode
//   keeps doubling and wraps, as the firmware does); anything else keeps T.
// Codes are taken from the most significant end of each byte.
//
// The firmware mis-counts the first byte of a block started without a reference byte; the
// layouts for that byte are kept beside the normal ones, so a card can decode either way.
//
// Left out: the 2-bit decoder's overflow path, which on the real chip loads an undefined
// register instead of clamping; here it clamps to 255 like every other path.
#pragma once

#include <cstdint>
#include <span>

namespace card {

enum class AdpcmMode : uint8_t { Bits4, Bits26, Bits2 };

struct AdpcmState {
    uint8_t sample = 0x80;
    uint8_t step = 1;
    friend bool operator==(const AdpcmState&, const AdpcmState&) = default;
};

// Where one code sits in its byte.
struct AdpcmCode {
    uint8_t signBit = 0;        // bit number of the sign
    uint8_t magnitudeShift = 0; // the magnitude is (byte >> shift) & mask
    uint8_t magnitudeMask = 0;
    uint8_t largeFrom = 0; // magnitudes from this value up double the step
};

struct AdpcmLayout {
    std::span<const AdpcmCode> codes; // in decoding order
    uint8_t stepCap = 0;
};

// The codes of an ordinary byte, or of the first byte of a no-reference block as the 2.02
// firmware reads it (4-bit: high, low, high again; 2.6-bit: two codes, the second misread as a
// last code; 2-bit: the first three codes).
const AdpcmLayout& adpcmLayout(AdpcmMode mode, bool firstByteQuirk = false);

// Decodes one code of `byte`, updates the state and returns the new sample.
uint8_t decodeAdpcmCode(AdpcmState& state, const AdpcmCode& code, uint8_t stepCap, uint8_t byte);

// Codes in an ordinary byte of the mode: 2, 3 or 4.
inline unsigned adpcmCodesPerByte(AdpcmMode mode) {
    return unsigned(adpcmLayout(mode).codes.size());
}

} // namespace card
