/*
 * Builds four VOC files in memory: a speech phrase, unpacked and packed, and a synthesised tune,
 * once through many block types and once in three packings. A signal becomes 8-bit card samples,
 * which go to VocWriter directly or by way of encodeAt(). Packed bytes depend on where they lie in
 * the file, because the encoder is told which of them start a transfer. Each offset is therefore
 * taken from the writer after all earlier blocks are in and before the new one is added.
 */
#include "tools/samplegen/sample_set.h"

#include "platform/card/adpcm.h"
#include "tools/samplegen/adpcm_encoder.h"
#include "tools/samplegen/tune.h"
#include "tools/samplegen/voc_writer.h"
#include "voice/voc_format.h"

#include <cmath>

namespace samplegen {

namespace {

using card::AdpcmMode;
using voice::PackCode;

constexpr float kTunePeak = 0.7f;
const uint8_t kTuneTimeConstant = voice::timeConstantForRate(kTuneRateHz);

// Keys: 71 B4, 72 C5, 74 D5, 76 E5, 79 G5, 84 C6.
const Note kOpening[] = {{72, 0.2}, {76, 0.2}, {79, 0.2}, {84, 0.45}};
const Note kMotif[] = {{79, 0.15}, {76, 0.15}};
const Note kClosingLead[] = {{74, 0.2}, {71, 0.2}};
const Note kClosingEnd[] = {{72, 0.6}};

std::vector<uint8_t> tunePart(std::span<const Note> notes) {
    return toCardSamples(synthesise(notes, kTuneRateHz, kTunePeak));
}

uint32_t periodsOf(double seconds) {
    // Rounded, not cut off, so that a product falling just under a whole number does not lose a
    // period.
    return uint32_t(std::lround(seconds * kTuneRateHz));
}

// The driver's transfer buffer; the image that holds the file starts a segment.
constexpr uint32_t kTransferBytes = 4096;

// An ADPCM voice data block, or a continuation carrying on from `before`, for data that will
// lie at `dataOffset` in the file.
AdpcmBlock encodeAt(AdpcmMode mode, const std::vector<uint8_t>& samples, uint32_t dataOffset,
                    const AdpcmBlock* before = nullptr) {
    // The packed size is not known yet, so the sample count stands in as an upper limit. Indexes
    // past the last packed byte match nothing in the encoder.
    const std::vector<size_t> starts =
        noReferenceStarts(dataOffset, samples.size(), before != nullptr);
    return before ? encodeAdpcm(mode, samples, AdpcmStart::Continue, before->end, starts)
                  : encodeAdpcm(mode, samples, AdpcmStart::Reference, {}, starts);
}

// Holds for the very next block only, and only if that is a voice block; a continuation's data
// starts at another distance from the block's start.
uint32_t voiceDataOffset(const VocWriter& writer) {
    return writer.nextBlockOffset() + voice::kVoiceSamplesOffset;
}

PackCode packFor(AdpcmMode mode) {
    switch (mode) {
    case AdpcmMode::Bits4:
        return PackCode::Packed4;
    case AdpcmMode::Bits26:
        return PackCode::Packed2_6;
    case AdpcmMode::Bits2:
        return PackCode::Packed2;
    }
    // Reached only by a value outside the enumerators; it keeps the result defined.
    return PackCode::Packed4;
}

} // namespace

std::vector<size_t> noReferenceStarts(uint32_t dataOffset, size_t bytes, bool continuation) {
    std::vector<size_t> starts;
    if (continuation && bytes > 0) starts.push_back(0);
    // The first step is 1 to 4096, so it never repeats the index 0 added above. With data at
    // offset 32 and 10000 bytes, the starts are 4064 and 8160, which lie at 4096 and 8192 in the
    // file.
    for (size_t at = kTransferBytes - dataOffset % kTransferBytes; at < bytes; at += kTransferBytes)
        starts.push_back(at);
    return starts;
}

std::vector<uint8_t> phraseSamples(const Signal& speech, uint32_t rateHz) {
    // Trimming comes before normalising, so the level is set by the part that is kept.
    const Signal source = normalised(trimmed(speech, 0.02f, 0.05), 0.9f);
    return toCardSamples(resampled(source, rateHz));
}

std::vector<uint8_t> makePhrase8Bit(const Signal& speech) {
    const uint8_t tc = voice::timeConstantForRate(kPhrase8BitRequestedHz);
    // One byte cannot express every rate, so the speech is resampled to the rate the time constant
    // really gives. Using the requested rate here could shift the pitch on playback.
    const std::vector<uint8_t> samples = phraseSamples(speech, voice::rateForTimeConstant(tc));
    return VocWriter().voice(tc, PackCode::Unpacked8, samples).finish();
}

std::vector<uint8_t> makePhraseAdpcm4(const Signal& speech) {
    const uint8_t tc = voice::timeConstantForRate(kPhraseAdpcmRateHz);
    const std::vector<uint8_t> samples = phraseSamples(speech, voice::rateForTimeConstant(tc));
    VocWriter writer;
    const AdpcmBlock block = encodeAt(AdpcmMode::Bits4, samples, voiceDataOffset(writer));
    return writer.voice(tc, PackCode::Packed4, block.bytes).finish();
}

std::vector<uint8_t> makeTuneBlocks() {
    const auto opening = tunePart(kOpening);
    const auto motif = tunePart(kMotif);
    const auto lead = tunePart(kClosingLead);
    const auto end = tunePart(kClosingEnd);
    // Block order matters: the repeat pair must enclose the motif, and the continuation is given
    // no rate or packing, so it has to follow the voice block it extends.
    return VocWriter()
        .voice(kTuneTimeConstant, PackCode::Unpacked8, opening)
        .marker(1)
        .silence(periodsOf(0.25), kTuneTimeConstant)
        .text("A tune through every kind of block: markers 1 to 3, a silence, a loop, a "
              "continuation.")
        .marker(2)
        .repeatStart(2)
        .voice(kTuneTimeConstant, PackCode::Unpacked8, motif)
        .repeatEnd()
        .marker(3)
        .voice(kTuneTimeConstant, PackCode::Unpacked8, lead)
        .continuation(end)
        .finish();
}

std::vector<uint8_t> makeTuneAdpcm() {
    std::vector<uint8_t> opening = tunePart(kOpening);
    std::vector<uint8_t> closing = tunePart(kClosingLead);
    const auto end = tunePart(kClosingEnd);
    closing.insert(closing.end(), end.begin(), end.end());

    VocWriter writer;
    const AdpcmBlock first = encodeAt(AdpcmMode::Bits4, opening, voiceDataOffset(writer));
    writer.voice(kTuneTimeConstant, PackCode::Packed4, first.bytes);
    // A continuation has only the block header before its data, without a voice block's rate and
    // packing bytes. It is encoded from the state in which `first` left the decoder, so that block
    // must be encoded and written beforehand.
    const AdpcmBlock later = encodeAt(AdpcmMode::Bits4, closing,
                                      writer.nextBlockOffset() + voice::kBlockHeaderSize, &first);
    writer.continuation(later.bytes)
        .text("ADPCM, 4 bits packed, above: a voice block, then a continuation without a reference "
              "byte.");

    // Unlike the 4-bit version, these two play the tune as a single voice block, with one
    // reference byte at its start.
    std::vector<uint8_t> whole = opening;
    whole.insert(whole.end(), closing.begin(), closing.end());
    const struct {
        AdpcmMode mode;
        const char* text;
    } others[] = {{AdpcmMode::Bits26, "ADPCM, 2.5 bits packed."},
                  {AdpcmMode::Bits2, "ADPCM, 2 bits packed."}};
    for (const auto& other : others) {
        writer.silence(periodsOf(0.3), kTuneTimeConstant).text(other.text);
        // Taken after the silence and the text are in, since both move the data further along.
        const AdpcmBlock block = encodeAt(other.mode, whole, voiceDataOffset(writer));
        writer.voice(kTuneTimeConstant, packFor(other.mode), block.bytes);
    }
    return writer.finish();
}

// Only the two phrase files depend on `speech`; the tunes come from the note tables.
std::vector<SampleFile> makeSampleSet(const Signal& speech) {
    return {
        {"phrase-8bit.voc", makePhrase8Bit(speech)},
        {"phrase-adpcm4.voc", makePhraseAdpcm4(speech)},
        {"tune-blocks.voc", makeTuneBlocks()},
        {"tune-adpcm.voc", makeTuneAdpcm()},
    };
}

} // namespace samplegen
