// Header and block fields of a VOC image, and the relation of time constant and rate.
#include "image_block.h"
#include "voice/voc_format.h"

#include <gtest/gtest.h>

namespace voice {
namespace {

using test::bytesOf;
using test::placeBlock;
using test::readBack;

// A rate is 1000000 / (256 - tc), rounded down: 131 gives 1000000 / 125 = 8000, and 0 gives
// 1000000 / 256 = 3906. The largest constant, 255, divides by 1.
TEST(VocRates, TimeConstantsAndRatesConvertAsTheCardCountsThem) {
    struct Row {
        uint8_t tc;
        uint32_t rate;
    };
    for (const Row row :
         {Row{0, 3906}, Row{131, 8000}, Row{156, 10000}, Row{211, 22222}, Row{255, 1000000}})
        EXPECT_EQ(rateForTimeConstant(row.tc), row.rate) << "tc " << int(row.tc);

    // Rate to time constant: at or a little above the rate asked for.
    struct Back {
        uint32_t rate;
        uint8_t tc;
    };
    // The divisor is rounded down, so the resulting rate is not below the request: 11025 gives
    // 90.7, then 90, constant 166 and a true rate of 11111. A rate of 0 must give constant 0 and
    // not divide by zero.
    for (const Back row : {Back{3906, 0}, Back{4000, 6}, Back{8000, 131}, Back{11025, 166},
                           Back{12000, 173}, Back{22222, 211}, Back{0, 0}})
        EXPECT_EQ(timeConstantForRate(row.rate), row.tc) << "rate " << row.rate;
}

TEST(VocHeader, CheckWordIsTheComplementOfTheVersionPlus0x1234) {
    EXPECT_EQ(checkWordFor(0x010A), 0x1129);
    EXPECT_EQ(checkWordFor(0x0114), 0x111F);
    // The counter is 32 bits wide because a 16-bit one would wrap at 0xFFFF and the loop would not
    // end. The sum is cut to 16 bits: for 0x010A, 0xFEF5 + 0x1234 = 0x11129 becomes 0x1129.
    for (uint32_t v = 0; v <= 0xFFFF; ++v)
        ASSERT_EQ(checkWordFor(uint16_t(v)), uint16_t(~v + 0x1234)) << v;
}

TEST(VocHeader, WrittenHeaderIsTheSignatureEndOfTextAndThreeWords) {
    pc::Memory memory(0x10000);
    // The 0xEE filler makes a header byte that writeHeader skipped show up in the comparison.
    const pc::FarPtr image = placeBlock(memory, std::vector<uint8_t>(kHeaderSize, 0xEE));
    writeHeader(memory, image);

    std::vector<uint8_t> expected(kSignature, kSignature + kSignatureLength);
    // After the end-of-text byte 0x1A come three words, low byte first: header size 0x001A,
    // version 0x010A and check word 0x1129.
    for (uint8_t b : bytesOf({0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11})) expected.push_back(b);
    EXPECT_EQ(readBack(memory, image, kHeaderSize), expected);

    const VocHeader header = readHeader(memory, image);
    EXPECT_EQ(header.headerSize, 26);
    EXPECT_EQ(header.version, 0x010A);
    EXPECT_TRUE(header.hasValidCheckWord());
}

TEST(VocHeader, CheckWordDecidesValidityWhateverTheSignature) {
    struct Row {
        const char* name;
        uint16_t version;
        uint16_t check;
        bool valid;
    };
    const Row rows[] = {
        {"v1.10", 0x010A, 0x1129, true}, {"v1.10 check off by one", 0x010A, 0x1128, false},
        {"v1.20", 0x0114, 0x111F, true}, {"v1.20 with the check of v1.10", 0x0114, 0x1129, false},
        {"v1.00", 0x0100, 0x1133, true},
    };
    for (const Row& row : rows) {
        pc::Memory memory(0x10000);
        std::vector<uint8_t> bytes(kHeaderSize, 'x'); // not the signature at all
        // Header size 40 exceeds the 26 bytes present. readHeader reports the field as it stands,
        // so comparing it with the image length is left to the caller.
        bytes[20] = 40;
        bytes[21] = 0;
        bytes[22] = uint8_t(row.version);
        bytes[23] = uint8_t(row.version >> 8);
        bytes[24] = uint8_t(row.check);
        bytes[25] = uint8_t(row.check >> 8);
        const VocHeader header = readHeader(memory, placeBlock(memory, bytes));
        EXPECT_EQ(header.hasValidCheckWord(), row.valid) << row.name;
        EXPECT_EQ(header.headerSize, 40) << row.name;
    }
}

TEST(VocBlocks, TerminatorHasNoLengthAndOtherTypesA24BitOne) {
    pc::Memory memory(0x10000);
    // The terminator is the last byte: reading a length after it would fault.
    const pc::FarPtr p = placeBlock(memory, bytesOf({7, 0, 0, 0, 1, 0x03, 0x02, 0x01, 0}));
    const BlockHeader repeatEnd = readBlockHeader(memory, p);
    EXPECT_TRUE(repeatEnd.is(BlockType::RepeatEnd));
    EXPECT_EQ(repeatEnd.length, 0u);
    EXPECT_EQ(repeatEnd.span(), 4u);
    // The length promises 0x010203 bytes of data, yet just five bytes remain in the block. Reading
    // a header must therefore not touch the data or check that it fits.
    const BlockHeader voice = readBlockHeader(memory, pc::hugeAdvance(p, 4));
    EXPECT_EQ(voice.length, 0x010203u);
    EXPECT_EQ(voice.span(), 0x010207u);
    const BlockHeader end = readBlockHeader(memory, pc::hugeAdvance(p, 8));
    EXPECT_TRUE(end.isTerminator());
    EXPECT_EQ(end.span(), 1u);
}

TEST(VocBlocks, VoiceBlockHeaderCountsTheTwoFieldsUpToThe24BitLimit) {
    struct Row {
        uint32_t samples;
        std::vector<uint8_t> bytes;
    };
    // The length field is samples + 2. With 0xFFFE samples it becomes 0x010000 and carries into
    // the third byte; with kMaxVoiceSamples it is 0xFFFFFF, the largest value three bytes hold.
    const Row rows[] = {
        {0, bytesOf({1, 2, 0, 0, 131, 0})},
        {0xFFFE, bytesOf({1, 0x00, 0x00, 0x01, 131, 0})},
        {kMaxVoiceSamples, bytesOf({1, 0xFF, 0xFF, 0xFF, 131, 0})},
    };
    for (const Row& row : rows) {
        pc::Memory memory(0x10000);
        const pc::FarPtr block = placeBlock(memory, std::vector<uint8_t>(6, 0xEE));
        writeVoiceBlockHeader(memory, block, row.samples, 131, PackCode::Unpacked8);
        EXPECT_EQ(readBack(memory, block, 6), row.bytes) << row.samples;
    }
    EXPECT_EQ(kMaxVoiceSamples, 16777213u);
    EXPECT_EQ(voiceSampleCount(0), 0u);
    // A length of 1 cannot hold both fields. The count stays at 0, where a plain length - 2 would
    // wrap to a huge number.
    EXPECT_EQ(voiceSampleCount(1), 0u);
    EXPECT_EQ(voiceSampleCount(2), 0u);
    EXPECT_EQ(voiceSampleCount(0xFFFFFF), kMaxVoiceSamples);
}

TEST(VocBlocks, FieldBytesPerType) {
    struct Row {
        uint8_t type;
        uint32_t bytes;
    };
    // These are the smallest lengths a block of each type may have; the loader's too-short
    // refusals follow the same numbers, for example a marker of one byte where 2 are needed. Types
    // 5, 8, 9 and the unknown 0xFF ask for none.
    for (const Row row : {Row{0, 0}, Row{1, 2}, Row{2, 0}, Row{3, 3}, Row{4, 2}, Row{5, 0},
                          Row{6, 2}, Row{7, 0}, Row{8, 0}, Row{9, 0}, Row{0xFF, 0}})
        EXPECT_EQ(fieldBytesOf(row.type), row.bytes) << int(row.type);
}

TEST(VocBlocks, FieldsStraddlingA64KiBBoundaryGoThroughBothSelectors) {
    pc::Memory memory(0x40000);
    const pc::FarPtr image = placeBlock(memory, std::vector<uint8_t>(0x10010, 0));
    // A block whose length field covers offsets 0xFFFF to 0x10001.
    const pc::FarPtr block{0xFFFE, image.selector};
    memory.write8(block, uint8_t(BlockType::Continuation));
    // The length starts one byte after the type, at 0xFFFF, so the low byte 0xEF is the last of
    // the first selector and the other two open the next one. Adding to the offset alone would
    // wrap back to the start of the first selector.
    writeBlockLength(memory, block, 0xABCDEF);
    EXPECT_EQ(memory.read8({0xFFFF, image.selector}), 0xEF);
    EXPECT_EQ(memory.read8({0x0000, uint16_t(image.selector + pc::kSelectorIncrement)}), 0xCD);
    EXPECT_EQ(memory.read8({0x0001, uint16_t(image.selector + pc::kSelectorIncrement)}), 0xAB);
    EXPECT_EQ(readBlockHeader(memory, block).length, 0xABCDEFu);

    writeField(memory, {0xFFFF, image.selector}, 4, 0x11223344);
    EXPECT_EQ(readField(memory, {0xFFFF, image.selector}, 4), 0x11223344u);
    // Fields are stored low byte first, so a one-byte read gives 0x44, the part that lies in the
    // first selector.
    EXPECT_EQ(readField(memory, {0xFFFF, image.selector}, 1), 0x44u);
}

} // namespace
} // namespace voice
