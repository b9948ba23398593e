// The card's decoding of an ADPCM block, byte by byte as its DSP reads it: the reference the
// tests hold the encoder and the shipped files to.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/card/adpcm.h"
#include "tools/samplegen/adpcm_encoder.h"

namespace samplegentest {

using card::AdpcmMode;
using card::AdpcmState;
using samplegen::AdpcmStart;

struct Decoded {
    std::vector<uint8_t> samples;
    AdpcmState end;
};

// The card's decoding of a block, byte by byte, as its DSP reads it.
inline Decoded decode(AdpcmMode mode, const std::vector<uint8_t>& bytes, AdpcmStart start, AdpcmState state = {}) {
    Decoded d;
    size_t i = 0;
    if (start == AdpcmStart::Reference && !bytes.empty()) {
        state = AdpcmState{bytes[0], 1};
        d.samples.push_back(bytes[0]);
        i = 1;
    }
    for (bool first = start == AdpcmStart::ContinueMisreadFirst; i < bytes.size(); ++i, first = false) {
        const card::AdpcmLayout& layout = card::adpcmLayout(mode, first);
        for (const card::AdpcmCode& code : layout.codes)
            d.samples.push_back(card::decodeAdpcmCode(state, code, layout.stepCap, bytes[i]));
    }
    d.end = state;
    return d;
}

} // namespace samplegentest
