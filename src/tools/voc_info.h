// What `parvane-voc info` says about a held image: its header, one line per block of its chain
// (or, for --json, every block with its decoded fields), and how long the chain plays.
//
// Playing time follows the driver's walk and the emulated card's clock: a voice block plays its
// samples (an ADPCM block its reference byte and then every code of the rest), a continuation
// in the format and at the time constant of the voice block before it, a silence block length +
// 1 periods at its own time constant; markers, text and types from 8 on take no time; the blocks
// between a repeat start and its end play count + 1 times, and a count of 0xFFFF forever; an
// endless loop whose pass plays nothing ends the run at its repeat end. Each sample lasts one
// period of the card's sample timer: 256 - time constant microseconds, or the time the card's
// sample routine for that kind of block takes where that is longer (card::minimumPeriodUs: 8-bit
// output and silence reach 23255 Hz, 4-bit ADPCM 12048 Hz, 2.5-bit 13157 Hz, 2-bit 11111 Hz), so
// from time constant 213 up an 8-bit block plays at 23255 Hz, not at its nominal rate. The time
// is the sum of those periods in microseconds, exactly what the card's DAC gives out (the short
// pauses between the driver's chunks, in which no sample is played, are not counted). Rates are
// given as 1000000 div period, as the program gives a time constant's rate.
//
// Blocks the card does not play as meant get a note in one line for each kind: blocks whose rate
// the card cannot reach; a block of type 9 (any sample format: 16-bit, A-law, mu-law, even 8-bit),
// which this driver steps over in silence; the voice block after a type-8 block, played with its
// own time constant and as mono, so stereo data plays its two channels in turn.
//
// Text blocks are shown up to their terminating zero: printable ASCII as it is, a quotation mark,
// a backslash, tab, line feed and carriage return as \" \\ \t \n \r, every other byte as \xNN,
// and cut after kTextShown bytes with a mark that says how much is left out (--json has the
// whole text).
#pragma once

#include "platform/pc/memory.h"
#include "voice/voc_chain.h"
#include "voice/voc_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tools {

inline constexpr uint32_t kTextShown = 1024;

// A block whose length field says less than the block holds, as one writer writes them: SoX
// writes a type-9 block's length 8 bytes short, so that the file seems to hold 8 bytes of another
// block before its terminator, which runs beyond the end of the file.
struct WriterSlip {
    uint32_t offset = 0;  // of the block's type byte
    uint32_t written = 0; // what its length field says
    uint32_t meant = 0;   // what the block holds: up to the file's terminator, its last byte
};

// Finds SoX's slip in the image: the chain, walked as written from `firstBlock`, does not end
// at a terminator in the image's last byte, and one of its blocks is of type 9, with a length
// that ends it exactly 8 bytes before that terminator. Nothing otherwise; the image is not
// changed.
std::optional<WriterSlip> findWriterSlip(const pc::Memory& memory, pc::FarPtr image,
                                         uint32_t imageLength, uint32_t firstBlock);

// A decoded field's value: null, a flag, a whole number, UTF-8 text or raw bytes of the file.
struct FileBytes {
    std::string bytes;
};
using FieldValue = std::variant<std::monostate, bool, int64_t, std::string, FileBytes>;
struct BlockField {
    std::string key;
    FieldValue value;
};

struct BlockReport {
    uint32_t offset = 0; // of the type byte, in the image
    uint8_t type = 0;
    uint32_t length = 0;  // as the block's length field says
    std::string kind;     // "voice data", "silence", ...
    std::string contents; // the listing's words
    std::vector<BlockField> fields;
};

struct ChainSummary {
    voice::VocHeader header;
    std::vector<BlockReport> blocks; // every block before the chain's end
    voice::ChainEnd end = voice::ChainEnd::Terminator;
    uint32_t endOffset = 0;
    std::vector<std::string> lines;       // header line, column titles, one line per block
    std::optional<uint64_t> microseconds; // playing time; nullopt: an endless loop plays forever
    std::optional<double> seconds;        // the same in seconds
    uint64_t samples = 0;                 // samples played once through (loops counted)
    std::vector<uint32_t> rates;          // distinct rates the card plays, in Hz, in order of use
    std::vector<std::string> notes;       // "note: ..." lines on blocks not played as meant
    std::optional<WriterSlip> slip;       // as given
    std::string cannotPlay;               // for a slip: why the card cannot play the file
};

// `image`: the image's first byte; `imageLength`: its bytes; `firstBlock`: offset of the chain.
// `slip`: a slip found in the file (findWriterSlip), whose block the image now holds with its
// meant length.
ChainSummary describeImage(const pc::Memory& memory, pc::FarPtr image, uint32_t imageLength,
                           uint32_t firstBlock, const std::optional<WriterSlip>& slip = {});

// The summary as one JSON object (`info --json`): the file's name, its format ("voc", or "raw"
// for raw samples, whose blocks are those of the image they load as, without a header of the
// file's), its size in bytes, the header, every block, the chain's end, the rates, the samples,
// the exact playing time and the notes.
std::string summaryJson(const ChainSummary& summary, const std::string& name, uint64_t fileBytes,
                        bool raw);

// The samples a voice block's n data bytes play as with a pack code: every byte for 8-bit (and
// the codes that play as 8-bit), else the reference byte and the codes of the others.
// `continuation`: no reference byte, every byte holds codes.
uint64_t decodedSamples(uint8_t pack, uint32_t bytes, bool continuation);

std::string packName(uint8_t pack);

} // namespace tools
