// What `parvane-voc info` says about a held image: its header, one line per block of its chain,
// and how long the chain plays.
//
// Playing time follows the driver's walk: a voice block plays its samples at its own rate (an
// ADPCM block its reference byte and then every code of the rest), a continuation in the format
// of the voice block before it, a silence block length + 1 periods at its own rate; markers,
// text and types from 8 on take no time; the blocks between a repeat start and its end play
// count + 1 times, and a count of 0xFFFF forever; an endless loop whose pass plays nothing ends
// the run at its repeat end. Rates are the file's (a card that cannot keep up with a rate plays
// more slowly).
//
// Blocks that other programs write for later cards get a note in one line each kind: a block of
// type 9 (any sample format: 16-bit, A-law, mu-law, even 8-bit) is stepped over in silence by
// this driver, and the voice block after a type-8 block is played with its own time constant
// and as mono, so stereo data plays its two channels in turn.
#pragma once

#include "platform/pc/memory.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct ChainSummary {
    std::vector<std::string> lines; // header line, column titles, one line per block
    std::optional<double> seconds;  // nullopt: an endless loop plays something forever
    uint64_t samples = 0;           // samples played once through (loops counted)
    std::vector<uint32_t> rates;    // distinct rates that play, in Hz, in order of first use
    std::vector<std::string> notes; // "note: ..." lines on blocks the card does not play as meant
};

// `image`: the image's first byte; `imageLength`: its bytes; `firstBlock`: offset of the chain.
ChainSummary describeImage(const pc::Memory& memory, pc::FarPtr image, uint32_t imageLength,
                           uint32_t firstBlock);

// The samples a voice block's n data bytes play as with a pack code: every byte for 8-bit (and
// the codes that play as 8-bit), else the reference byte and the codes of the others.
// `continuation`: no reference byte, every byte holds codes.
uint64_t decodedSamples(uint8_t pack, uint32_t bytes, bool continuation);

std::string packName(uint8_t pack);

} // namespace tools
