// An encoder for the card's ADPCM modes (4, 2.5 and 2 bits packed) that chooses every byte for
// the card's own decoder.
//
// The encoder runs the card's decoder (card::decodeAdpcmCode on card::adpcmLayout) beside it, so
// its idea of the decoder's state (sample S, step T) is the decoder's exactly, and what it reports
// as played is what the card will play from the bytes. Each byte is chosen by trying all 256
// values: the one whose codes, played from the current state, come closest to the target samples
// (sum of squared differences), looking one code further ahead so that a byte which leaves the
// step able to follow the next sample wins over one that does not. Ties go to the lower byte,
// so the result is deterministic and bits a layout never reads stay 0.
//
// A block starts either with a reference byte (the first target sample itself; the decoder
// restarts at S = that byte, T = 1) or without one, continuing the decoder state that an
// earlier block left. Without a reference, the first byte can be laid out as the 2.02
// firmware misreads it (see card::adpcmLayout); the card plays it that way only when configured so.
//
// Units: samples are the card's unsigned 8-bit values. A byte holds 2, 3 or 4 codes, so the
// last byte may carry codes beyond the last target; those aim at the last target sample, and the
// played samples can be up to codes-per-byte - 1 longer than the targets.
#pragma once

#include "platform/card/adpcm.h"

#include <cstdint>
#include <span>
#include <vector>

namespace samplegen {

struct AdpcmBlock {
    std::vector<uint8_t> bytes;  // the block's data bytes, reference byte first when it has one
    std::vector<uint8_t> played; // every sample the decoder puts out for them, in order
    card::AdpcmState end;        // the decoder's state after the last code
};

// How the first byte of a block is read.
enum class AdpcmStart : uint8_t {
    Reference,            // the first byte is a raw sample that restarts the decoder
    Continue,             // no reference byte; every byte is read as an ordinary one
    ContinueMisreadFirst, // no reference byte; the first one read as the 2.02 firmware does
};

// Encodes `targets` as one block. `state` is the decoder's state before the block; it matters
// only for the two continuing starts. With a reference byte, targets[0] is that byte and an
// empty `targets` gives an empty block.
//
// `readBothWays`: indexes of data bytes (the reference byte is index 0) that a card may read
// either as ordinary bytes or as the misread first byte of a no-reference transfer, because a
// transfer of that kind starts there (a later chunk of a block, a continuation block) and the
// card may or may not have the 2.02 firmware's fault. Each such byte is chosen, where the sound
// allows, so that both readings leave the decoder in the same state: the one reading then plays
// a sample more or less than the other (a held sample) and the rest of the block alike. The
// byte before it takes part in the choice, to bring the step down far enough; a block's first
// byte has none, so it reads alike only when the step it inherits is small (as after a quiet
// end). Where reading alike would cost a jump in the sound, the sound wins and the two readings
// part from there. `played` and `end` follow the reading of `start`.
AdpcmBlock encodeAdpcm(card::AdpcmMode mode, std::span<const uint8_t> targets,
                       AdpcmStart start = AdpcmStart::Reference, card::AdpcmState state = {},
                       std::span<const size_t> readBothWays = {});

} // namespace samplegen
