// The voice-file writer: the exact bytes of every block, the chain as the program's own walk
// reads it, and the blocks it refuses.
#include "platform/pc/memory.h"
#include "tools/samplegen/voc_writer.h"
#include "voice/voc_chain.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace samplegen {
namespace {

using voice::PackCode;

// Pins down the writer's output in three ways: against bytes laid out by hand, through the
// program's own chain walk over an image in emulated memory, and by calls that must throw. Block
// calls return the writer, so they can be strung together, and blocks land in call order. `finish`
// adds the terminator and returns the file; it can be called again on the same writer, which the
// refusal test uses to compare the file before and after a rejected block.
TEST(VocWriter, WritesTheHeaderAndEveryBlockByteForByte) {
    const std::vector<uint8_t> data = {0x80, 0x17, 0x71};
    const std::vector<uint8_t> file = VocWriter()
                                          .voice(131, PackCode::Packed4, data)
                                          .marker(0x1234)
                                          .silence(2000, 156)
                                          .text("hi")
                                          .repeatStart(2)
                                          .continuation(data)
                                          .repeatEnd()
                                          .finish();
    std::vector<uint8_t> expected = {'C', 'r',  'e', 'a', 't',  'i',  'v',  'e', ' ',
                                     'V', 'o',  'i', 'c', 'e',  ' ',  'F',  'i', 'l',
                                     'e', 0x1A, 26,  0,   0x0A, 0x01, 0x29, 0x11};
    // A block opens with its type and a three-byte length, low byte first, that counts only what
    // follows those four bytes: the marker's is 2 for its one word. The terminator is a bare type
    // byte with no length.
    const std::vector<uint8_t> blocks = {
        1, 5, 0, 0, 131,  1,    0x80, 0x17, 0x71, // voice data: length 3 + 2
        4, 2, 0, 0, 0x34, 0x12,                   // marker
        3, 3, 0, 0, 0xCF, 0x07, 156,              // silence: 2000 periods are stored as 1999
        5, 3, 0, 0, 'h',  'i',  0,                // text with its zero
        6, 2, 0, 0, 2,    0,                      // repeat start
        2, 3, 0, 0, 0x80, 0x17, 0x71,             // continuation
        7, 0, 0, 0,                               // repeat end
        0,                                        // terminator
    };
    expected.insert(expected.end(), blocks.begin(), blocks.end());
    EXPECT_EQ(file, expected);
}

TEST(VocWriter, ItsChainIsWhatTheProgramWalks) {
    const std::vector<uint8_t> big(70000, 0x81); // crosses a 64 KiB boundary of the image
    VocWriter writer;
    writer.voice(166, PackCode::Unpacked8, big).text("").silence(1, 131).silence(0x10000, 131);
    // The 6 is the voice block's four-byte header plus its time constant and pack code, so the
    // text block starts at 26 + 6 + 70000 = 70032.
    const uint32_t textOffset = uint32_t(voice::kHeaderSize) + 6 + uint32_t(big.size());
    const std::vector<uint8_t> file = writer.finish();

    pc::Memory memory(0x40000);
    // The file is 70052 bytes, more than the 64 KiB one selector's offsets can reach, so the image
    // takes two. Reads further in go through `hugeAdvance`, which carries an offset over that
    // boundary.
    const uint16_t selector = memory.allocateSelectors(2);
    memory.describeBlock(selector, memory.extendedBase(), uint32_t(file.size()), 0);
    const pc::FarPtr image{0, selector};
    memory.copyIn(image, file.data(), uint32_t(file.size()));

    std::vector<voice::ChainBlock> seen;
    const voice::ChainCheck check =
        voice::walkChain(memory, image, uint32_t(file.size()), voice::kHeaderSize,
                         [&](const voice::ChainBlock& b) { seen.push_back(b); });
    EXPECT_EQ(check.end, voice::ChainEnd::Terminator);
    EXPECT_EQ(check.endOffset, file.size() - 1);
    // Voice, text and two silences: the terminator is reported through `check`, not passed to the
    // callback.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].header.length, big.size() + 2);
    EXPECT_EQ(seen[1].offset, textOffset);
    EXPECT_EQ(seen[1].header.length, 1u); // an empty text is its zero byte
    // The two silences are the ends of the range: 1 period is stored as 0, and 0x10000 as 0xFFFF.
    EXPECT_EQ(memory.read16(pc::hugeAdvance(image, seen[2].offset + voice::kSilenceLengthOffset)),
              0u);
    EXPECT_EQ(memory.read16(pc::hugeAdvance(image, seen[3].offset + voice::kSilenceLengthOffset)),
              0xFFFFu);
    EXPECT_TRUE(voice::readHeader(memory, image).hasValidCheckWord());
}

TEST(VocWriter, RefusesBlocksTheLayoutCannotHold) {
    const std::vector<uint8_t> tooLong(voice::kMaxBlockLength + 1);
    const std::vector<uint8_t> longestVoice(voice::kMaxVoiceSamples);
    struct Row {
        const char* name;
        // The lambdas capture nothing, which lets them convert to a plain function pointer; the
        // long vectors therefore come in as arguments.
        void (*add)(VocWriter&, const std::vector<uint8_t>&, const std::vector<uint8_t>&);
    };
    // A silence of 0x10001 periods would be stored as 0x10000, one past 16 bits. The text gives
    // its length of 3 explicitly, because a view made from the bare literal would end at the zero
    // and hold just "a".
    const Row rows[] = {
        {"no silence", [](VocWriter& w, auto&, auto&) { w.silence(0, 131); }},
        {"a silence past 16 bits", [](VocWriter& w, auto&, auto&) { w.silence(0x10001, 131); }},
        {"a zero byte inside a text",
         [](VocWriter& w, auto&, auto&) { w.text(std::string_view("a\0b", 3)); }},
        {"a continuation past 24 bits", [](VocWriter& w, auto& t, auto&) { w.continuation(t); }},
        // The voice block's length counts its two fields as well.
        {"a voice block one sample too long",
         [](VocWriter& w, auto&, auto& l) {
             std::vector<uint8_t> over = l;
             over.push_back(0);
             w.voice(131, PackCode::Unpacked8, over);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VocWriter writer;
        // With a marker already in place, the comparison after the throw shows that a refused
        // block leaves earlier ones intact and adds no partial bytes of its own.
        writer.marker(5);
        const std::vector<uint8_t> before = writer.finish();
        EXPECT_THROW(row.add(writer, tooLong, longestVoice), std::invalid_argument);
        EXPECT_EQ(writer.finish(), before);
    }
    // The longest voice block itself is accepted, so together with the row one sample longer this
    // fixes the limit exactly.
    VocWriter writer;
    EXPECT_NO_THROW(writer.voice(131, PackCode::Unpacked8, longestVoice));
}

} // namespace
} // namespace samplegen
