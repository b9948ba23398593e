// A small synthesiser for the sample tunes: notes of a soft, plucked tone, one after another.
//
// A note is a key number on the equal-tempered scale (69 is A at 440 Hz, 60 middle C) and a
// length in seconds; a negative key is a rest. Each note is a fundamental with two quieter
// harmonics under an envelope that rises in a few milliseconds, fades like a plucked string and
// closes to zero before the next note, so that notes join without clicks. The whole tune is then
// scaled to the peak asked for. Deterministic, no state between calls.
#pragma once

#include "tools/samplegen/signal.h"

#include <cstdint>
#include <span>

namespace samplegen {

struct Note {
    int key = -1; // equal-tempered key number; negative for a rest
    double seconds = 0;
};

double keyFrequency(int key);

Signal synthesise(std::span<const Note> notes, uint32_t rateHz, float peak);

} // namespace samplegen
