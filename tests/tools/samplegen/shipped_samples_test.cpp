// The sample files in samples/: their layout, that the tunes are what the recipes make today,
// that each plays through the driver and the emulated card exactly as its blocks say, and that
// the ADPCM phrase sounds like the 8-bit one.
#include "adpcm_reference.h"
#include "platform/card/sample_sinks.h"
#include "tools/samplegen/adpcm_encoder.h"
#include "tools/samplegen/sample_set.h"
#include "tools/samplegen/voc_writer.h"
#include "tools/voc_run.h"
#include "tools/voc_session.h"
#include "voice/voc_format.h"

#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace samplegen {
namespace {

using voice::BlockType;

std::vector<uint8_t> shipped(const std::string& name) {
    std::ifstream in(std::string(PARVANE_SAMPLES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name << " is missing";
    return {std::istreambuf_iterator<char>(in), {}};
}

uint32_t field(const std::vector<uint8_t>& bytes, size_t at, unsigned width) {
    uint32_t value = 0;
    for (unsigned i = width; i-- > 0;) value = value << 8 | bytes.at(at + i);
    return value;
}

struct Block {
    uint8_t type = 0;
    size_t offset = 0; // of the type byte
    uint32_t length = 0;
    size_t body() const { return offset + voice::kBlockHeaderSize; }
};

// The chain from the header's first-block offset to the terminator; a chain that runs past the
// end of the file fails the test.
std::vector<Block> chainOf(const std::vector<uint8_t>& file) {
    std::vector<Block> blocks;
    size_t at = field(file, voice::kHeaderSizeOffset, 2);
    while (at < file.size()) {
        Block b{file[at], at, 0};
        if (b.type != uint8_t(BlockType::Terminator))
            b.length = field(file, at + voice::kBlockLengthOffset, 3);
        blocks.push_back(b);
        if (b.type == uint8_t(BlockType::Terminator)) return blocks;
        at += voice::kBlockHeaderSize + b.length;
    }
    ADD_FAILURE() << "the chain runs past the end of the file";
    return blocks;
}

card::AdpcmMode modeOf(uint8_t pack) {
    return pack == uint8_t(voice::PackCode::Packed2)     ? card::AdpcmMode::Bits2
           : pack == uint8_t(voice::PackCode::Packed2_6) ? card::AdpcmMode::Bits26
                                                         : card::AdpcmMode::Bits4;
}

// What the chain must play, worked out from the blocks alone: voice data and continuations
// their samples (ADPCM decoded, a continuation carrying on the decoder), a silence length + 1
// periods of the last sample played, a repeat loop count + 1 passes.
std::vector<uint8_t> mustPlay(const std::vector<uint8_t>& file) {
    const std::vector<Block> chain = chainOf(file);
    std::vector<uint8_t> out;
    uint8_t pack = 0;
    card::AdpcmState state;
    size_t loopStart = 0;
    uint32_t repeats = 0;
    for (size_t i = 0; i < chain.size(); ++i) {
        const Block& b = chain[i];
        auto data = [&](size_t from) {
            return std::vector<uint8_t>(file.begin() + long(from),
                                        file.begin() + long(b.body() + b.length));
        };
        switch (BlockType(b.type)) {
        case BlockType::Terminator:
            return out;
        case BlockType::VoiceData:
        case BlockType::Continuation: {
            const bool voiceData = b.type == uint8_t(BlockType::VoiceData);
            if (voiceData) pack = file[b.offset + voice::kPackCodeOffset];
            const auto bytes = data(voiceData ? b.offset + voice::kVoiceSamplesOffset : b.body());
            if (pack == uint8_t(voice::PackCode::Unpacked8)) {
                out.insert(out.end(), bytes.begin(), bytes.end());
                break;
            }
            const auto decoded = samplegentest::decode(
                modeOf(pack), bytes, voiceData ? AdpcmStart::Reference : AdpcmStart::Continue,
                state);
            out.insert(out.end(), decoded.samples.begin(), decoded.samples.end());
            state = decoded.end;
            break;
        }
        case BlockType::Silence:
            out.insert(out.end(), field(file, b.offset + voice::kSilenceLengthOffset, 2) + 1,
                       out.empty() ? uint8_t(0x80) : out.back());
            break;
        case BlockType::RepeatStart:
            repeats = field(file, b.offset + voice::kRepeatCountOffset, 2);
            loopStart = i;
            break;
        case BlockType::RepeatEnd:
            if (repeats > 0) {
                --repeats;
                i = loopStart;
            }
            break;
        default:
            break;
        }
    }
    return out;
}

std::vector<uint8_t> rendered(const std::vector<uint8_t>& file,
                              const card::CardConfig& config = {}) {
    tools::VocSession session(config, uint32_t(file.size()));
    const tools::SoundSystemStart start = session.startSoundSystem({3, 0x220});
    EXPECT_TRUE(start.isReady()) << start.message;
    EXPECT_EQ(session.loadImage(file, true), "");
    card::MemorySink sink;
    session.card()->setSink(&sink);
    const tools::RunOutcome outcome = tools::runVoice(session, tools::RunPlan{});
    session.card()->setSink(nullptr);
    EXPECT_FALSE(outcome.reachedLimit);
    return sink.samples();
}

struct ShippedRow {
    std::string name;
    std::vector<uint8_t> types;     // the chain's block types, terminator included
    std::vector<uint8_t> packCodes; // of its voice data blocks
};

const std::vector<ShippedRow>& shippedRows() {
    static const std::vector<ShippedRow> rows = {
        {"phrase-8bit.voc", {1, 0}, {0}},
        {"phrase-adpcm4.voc", {1, 0}, {1}},
        {"tune-blocks.voc", {1, 4, 3, 5, 4, 6, 1, 7, 4, 1, 2, 0}, {0, 0, 0}},
        {"tune-adpcm.voc", {1, 2, 5, 3, 5, 1, 3, 5, 1, 0}, {1, 2, 3}},
    };
    return rows;
}

TEST(ShippedSamples, AreSmallVoiceFilesWithTheBlocksTheyAreSaidToHold) {
    for (const ShippedRow& row : shippedRows()) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> file = shipped(row.name);
        ASSERT_GT(file.size(), voice::kHeaderSize);
        EXPECT_LT(file.size(), 200u * 1024);
        EXPECT_EQ(std::string(file.begin(), file.begin() + voice::kSignatureLength),
                  voice::kSignature);
        EXPECT_EQ(file[voice::kSignatureLength], voice::kEndOfText);
        EXPECT_EQ(field(file, voice::kHeaderSizeOffset, 2), voice::kHeaderSize);
        EXPECT_EQ(field(file, voice::kVersionOffset, 2), 0x010Au);
        EXPECT_EQ(field(file, voice::kCheckWordOffset, 2), 0x1129u);

        const std::vector<Block> chain = chainOf(file);
        std::vector<uint8_t> types, packs;
        for (const Block& b : chain) {
            types.push_back(b.type);
            if (b.type == uint8_t(BlockType::VoiceData)) {
                packs.push_back(file[b.offset + voice::kPackCodeOffset]);
                EXPECT_EQ(file[b.offset + voice::kTimeConstantOffset],
                          row.name == "phrase-8bit.voc" ? 166 : 131); // 11111 Hz, else 8000 Hz
            }
            if (b.type == uint8_t(BlockType::Text)) {
                EXPECT_EQ(file[b.body() + b.length - 1], 0) << "ASCIIZ";
            }
        }
        EXPECT_EQ(types, row.types);
        EXPECT_EQ(packs, row.packCodes);
        ASSERT_FALSE(chain.empty());
        EXPECT_EQ(chain.back().offset, file.size() - 1) << "nothing follows the terminator";
    }
}

TEST(ShippedSamples, TheTunesAreWhatTheirRecipesMake) {
    EXPECT_TRUE(shipped("tune-blocks.voc") == makeTuneBlocks())
        << "regenerate the samples (samples/README.md)";
    EXPECT_TRUE(shipped("tune-adpcm.voc") == makeTuneAdpcm())
        << "regenerate the samples (samples/README.md)";
}

TEST(ShippedSamples, PlayThroughTheDriverAsTheirBlocksSay) {
    // From the blocks: the tour's loop plays its voice block three times, its silence holds 2000
    // periods; the ADPCM phrase is longer than one transfer, so it plays in chunks.
    const std::vector<size_t> lengths = {22222, 16001, 8400 + 2000 + 3 * 2400 + 3200 + 4800,
                                         8401 + 8000 + 2400 + 16402 + 2400 + 16401};
    for (size_t i = 0; i < shippedRows().size(); ++i) {
        const ShippedRow& row = shippedRows()[i];
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> file = shipped(row.name);
        const std::vector<uint8_t> expected = mustPlay(file);
        EXPECT_EQ(expected.size(), lengths[i]);
        const std::vector<uint8_t> played = rendered(file);
        ASSERT_EQ(played.size(), expected.size());
        EXPECT_TRUE(played == expected) << "the card played other samples than the blocks hold";
    }
}

TEST(ShippedSamples, TheAdpcmPhraseSoundsLikeTheEightBitOne) {
    const std::vector<uint8_t> eight = shipped("phrase-8bit.voc");
    const std::vector<uint8_t> packed = shipped("phrase-adpcm4.voc");
    const std::vector<Block> eightChain = chainOf(eight);
    const std::vector<Block> packedChain = chainOf(packed);
    ASSERT_FALSE(eightChain.empty());
    ASSERT_FALSE(packedChain.empty());

    // The 8-bit phrase brought to 8000 Hz, against what the card plays from the 4-bit one.
    const Block& e = eightChain.front();
    Signal source{voice::rateForTimeConstant(eight[e.offset + voice::kTimeConstantOffset]), {}};
    for (size_t i = e.offset + voice::kVoiceSamplesOffset; i < e.body() + e.length; ++i)
        source.frames.push_back((float(eight[i]) - 128.0f) / 128.0f);
    const std::vector<uint8_t> reference = toCardSamples(resampled(source, 8000));

    const Block& p = packedChain.front();
    const std::vector<uint8_t> bytes(packed.begin() + long(p.offset + voice::kVoiceSamplesOffset),
                                     packed.begin() + long(p.body() + p.length));
    const std::vector<uint8_t> played =
        samplegentest::decode(card::AdpcmMode::Bits4, bytes, AdpcmStart::Reference).samples;

    const size_t n = std::min(reference.size(), played.size());
    ASSERT_GT(n, 15000u);
    double error = 0, signal = 0;
    for (size_t i = 0; i < n; ++i) {
        error += std::pow(double(played[i]) - reference[i], 2);
        signal += std::pow(double(reference[i]) - 128.0, 2);
    }
    const double snr = 10 * std::log10(signal / error);
    RecordProperty("snr_db", std::to_string(snr));
    EXPECT_GT(snr, 16.0); // about 20 dB; the 8-bit phrase also holds sound above 4 kHz
}

// The places the generator takes for the starts of the driver's transfers without a reference
// byte are the driver's own: a quiet sound encoded to read alike there plays on a card with the
// first-byte fault exactly as on one without, a held sample apart at each, and one byte off is
// caught.
TEST(ShippedSamples, TheDriverStartsItsTransfersWhereTheGeneratorSays) {
    std::vector<uint8_t> hum;
    for (size_t i = 0; i < 26000; ++i)
        hum.push_back(uint8_t(
            std::lround(128 + 30 * std::sin(2 * std::numbers::pi * 200 * double(i) / 8000))));
    const std::vector<uint8_t> head(hum.begin(), hum.begin() + 20000),
        tail(hum.begin() + 20000, hum.end());
    card::CardConfig faulty;
    faulty.adpcmFirstByteQuirk = true;

    for (long shift : {0L, 1L}) {
        SCOPED_TRACE(shift == 0 ? "the driver's places" : "one byte off");
        VocWriter writer;
        writer.text("a hum"); // puts the data at an offset that is not a multiple of anything
        const uint32_t voiceAt = writer.nextBlockOffset() + voice::kVoiceSamplesOffset;
        // The sample counts bound the data's length from above; places past the data go unused.
        std::vector<size_t> starts =
            noReferenceStarts(uint32_t(voiceAt + shift), head.size(), false);
        const AdpcmBlock first =
            encodeAdpcm(card::AdpcmMode::Bits4, head, AdpcmStart::Reference, {}, starts);
        writer.voice(131, voice::PackCode::Packed4, first.bytes);
        const uint32_t continuationAt = writer.nextBlockOffset() + voice::kBlockHeaderSize;
        starts = noReferenceStarts(uint32_t(continuationAt + shift), tail.size(), true);
        const AdpcmBlock later =
            encodeAdpcm(card::AdpcmMode::Bits4, tail, AdpcmStart::Continue, first.end, starts);
        writer.continuation(later.bytes);
        const std::vector<uint8_t> file = writer.finish();

        const std::vector<uint8_t> clean = rendered(file);
        std::vector<uint8_t> aimed = first.played;
        aimed.insert(aimed.end(), later.played.begin(), later.played.end());
        EXPECT_TRUE(clean == aimed);
        // Two later chunks of the voice block, the continuation's first and one later chunk.
        const std::optional<size_t> held =
            samplegentest::heldSamplesApart(clean, rendered(file, faulty));
        EXPECT_EQ(first.bytes.size(), 10001u);
        EXPECT_EQ(later.bytes.size(), 3000u);
        if (shift == 0) {
            EXPECT_EQ(held, std::optional<size_t>(4));
        } else {
            EXPECT_EQ(held, std::nullopt);
        }
    }
}

} // namespace
} // namespace samplegen
