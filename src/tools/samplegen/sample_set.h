// The sample files the project ships, each built from its source sound by a fixed recipe.
//
//   phrase-8bit.voc    the spoken phrase, 8-bit unsigned at the time constant of 11025 Hz
//                      (11111 Hz), one voice data block
//   phrase-adpcm4.voc  the same phrase in 4-bit ADPCM at 8000 Hz, one voice data block longer
//                      than one transfer, so that it plays in several chunks
//   tune-blocks.voc    a short tune, 8-bit at 8000 Hz, through every kind of block the driver
//                      acts on: voice data, marker 1, a silence, a text, marker 2, a repeat
//                      loop of count 2 around a voice block (three passes), marker 3, voice
//                      data and its continuation, the terminator
//   tune-adpcm.voc     the tune in each ADPCM packing at 8000 Hz: 4 bits packed as a voice block
//                      and a continuation that carries on the decoder's state, then 2.5 and 2
//                      bits packed, each after a short silence and a text naming it
//
// Every file starts with a voice data block, so the main window shows its waveform.
//
// The phrase's source is any recording of it (the generator has a speech synthesiser speak
// kPhraseText); the tunes are synthesised here. The same source gives the same bytes.
#pragma once

#include "tools/samplegen/signal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace samplegen {

inline constexpr char kPhraseText[] = "Parvane plays voice files.";

inline constexpr uint32_t kPhrase8BitRequestedHz = 11025;
inline constexpr uint32_t kPhraseAdpcmRateHz = 8000;
inline constexpr uint32_t kTuneRateHz = 8000;

struct SampleFile {
    std::string name; // file name inside the samples folder
    std::vector<uint8_t> bytes;
};

// The phrase as the card's samples at `rateHz`: its quiet ends trimmed, its peak at 0.9.
std::vector<uint8_t> phraseSamples(const Signal& speech, uint32_t rateHz);

std::vector<uint8_t> makePhrase8Bit(const Signal& speech);
std::vector<uint8_t> makePhraseAdpcm4(const Signal& speech);
std::vector<uint8_t> makeTuneBlocks();
std::vector<uint8_t> makeTuneAdpcm();

// Where the driver starts a transfer without a reference byte inside a block's data, as data
// indexes below `bytes`: every later 4096-byte chunk, the first chunk ending at the next 4096-byte
// boundary of the data's offset in the file (`dataOffset`), and for a continuation block its
// first byte too. These are the bytes a card with the 2.02 firmware's fault reads differently.
std::vector<size_t> noReferenceStarts(uint32_t dataOffset, size_t bytes, bool continuation);

// All four, in the order above.
std::vector<SampleFile> makeSampleSet(const Signal& speech);

} // namespace samplegen
