// The card's decoding of an ADPCM block, byte by byte as its DSP reads it: the reference the
// tests hold the encoder and the shipped files to.
#pragma once

#include "platform/card/adpcm.h"
#include "tools/samplegen/adpcm_encoder.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace samplegentest {

using card::AdpcmMode;
using card::AdpcmState;
using samplegen::AdpcmStart;

struct Decoded {
    std::vector<uint8_t> samples;
    AdpcmState end;
};

// The card's decoding of a block, byte by byte, as its DSP reads it. `misreadAt`: indexes of
// further bytes that it reads as the misread first byte of a no-reference transfer.
inline Decoded decode(AdpcmMode mode, const std::vector<uint8_t>& bytes, AdpcmStart start,
                      AdpcmState state = {}, const std::vector<size_t>& misreadAt = {}) {
    Decoded d;
    size_t i = 0;
    if (start == AdpcmStart::Reference && !bytes.empty()) {
        state = AdpcmState{bytes[0], 1};
        d.samples.push_back(bytes[0]);
        i = 1;
    }
    for (; i < bytes.size(); ++i) {
        const bool misread = (i == 0 && start == AdpcmStart::ContinueMisreadFirst) ||
                             std::find(misreadAt.begin(), misreadAt.end(), i) != misreadAt.end();
        const card::AdpcmLayout& layout = card::adpcmLayout(mode, misread);
        for (const card::AdpcmCode& code : layout.codes)
            d.samples.push_back(card::decodeAdpcmCode(state, code, layout.stepCap, bytes[i]));
    }
    d.end = state;
    return d;
}

// Whether `b` is `a` with held samples put in or taken out: wherever the two part, one of them
// repeats its previous sample. Returns the number of such places, or nothing when they part
// in any other way or end differently.
inline std::optional<size_t> heldSamplesApart(const std::vector<uint8_t>& a,
                                              const std::vector<uint8_t>& b) {
    size_t i = 0, j = 0, held = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j]) {
            ++i, ++j;
        } else if (j > 0 && b[j] == b[j - 1]) {
            ++j, ++held;
        } else if (i > 0 && a[i] == a[i - 1]) {
            ++i, ++held;
        } else {
            return std::nullopt;
        }
    }
    for (; i < a.size(); ++i, ++held)
        if (i == 0 || a[i] != a[i - 1]) return std::nullopt;
    for (; j < b.size(); ++j, ++held)
        if (j == 0 || b[j] != b[j - 1]) return std::nullopt;
    return held;
}

} // namespace samplegentest
