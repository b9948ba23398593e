// The bounded walk over a chain of blocks. Each image sits in a block exactly its own size, so a
// walk that read one byte past it would stop the test with a protection fault.
#include "image_block.h"
#include "voice/voc_chain.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace voice {
namespace {

using test::bytesOf;
using test::placeBlock;

// One walk and what it must report. The walk begins at first, and endOffset is where it stopped:
// the terminator's own offset, the type byte of a block that does not fit, or the image length
// when the last block ends exactly there. blockOffsets leaves out the terminator and a block that
// does not fit, so blockCount has to equal its size.
struct ChainRow {
    std::string name;
    std::vector<uint8_t> image;
    uint32_t first;
    ChainEnd end;
    uint32_t endOffset;
    std::vector<uint32_t> blockOffsets; // the blocks visited
};

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The parts take 9, 6 and 4 bytes, which gives the expected offsets: voice3, marker and loopEnd
// start at 0, 9 and 15, and the chain ends at 19. A start equal to the image length is an empty
// chain, but one past it is a cut header. A length of 5 needs 9 bytes, so an 8-byte image cuts
// that block at offset 0.
std::vector<ChainRow> chainRows() {
    // Length 5 counts the time constant, the packing byte and three samples; with the four header
    // bytes the block spans 9.
    const auto voice3 = bytesOf({1, 5, 0, 0, 131, 0, 0x80, 0x81, 0x82});
    const auto marker = bytesOf({4, 2, 0, 0, 7, 0});
    const auto loopEnd = bytesOf({7, 0, 0, 0});
    return {
        {"terminator first", bytesOf({0}), 0, ChainEnd::Terminator, 0, {}},
        {"voice then terminator", join({voice3, bytesOf({0})}), 0, ChainEnd::Terminator, 9, {0}},
        {"bytes after the terminator are not read",
         join({marker, bytesOf({0, 1, 0xFF})}),
         0,
         ChainEnd::Terminator,
         6,
         {0}},
        {"chain ends with the image",
         join({voice3, marker, loopEnd}),
         0,
         ChainEnd::EndOfImage,
         19,
         {0, 9, 15}},
        {"empty chain at the end of the image", bytesOf({9, 9, 9}), 3, ChainEnd::EndOfImage, 3, {}},
        {"first offset beyond the image", bytesOf({9, 9, 9}), 4, ChainEnd::CutHeader, 4, {}},
        {"only a type byte left", join({voice3, bytesOf({1})}), 0, ChainEnd::CutHeader, 9, {0}},
        {"three bytes of a header left",
         join({voice3, bytesOf({1, 0, 0})}),
         0,
         ChainEnd::CutHeader,
         9,
         {0}},
        {"length one beyond the image",
         bytesOf({1, 5, 0, 0, 131, 0, 1, 2}),
         0,
         ChainEnd::CutBlock,
         0,
         {}},
        {"largest 24-bit length in a small image",
         join({marker, bytesOf({2, 0xFF, 0xFF, 0xFF, 1})}),
         0,
         ChainEnd::CutBlock,
         6,
         {0}},
        {"unknown types are stepped over by length",
         join({bytesOf({8, 1, 0, 0, 0xAA}), bytesOf({0x7F, 0, 0, 0}),
               bytesOf({0x80, 2, 0, 0, 1, 2}), bytesOf({0xFF, 0, 0, 0}), bytesOf({0})}),
         0,
         ChainEnd::Terminator,
         19,
         {0, 5, 9, 15}},
        {"zero-length blocks each take four bytes",
         join({loopEnd, loopEnd, loopEnd}),
         0,
         ChainEnd::EndOfImage,
         12,
         {0, 4, 8}},
        {"walk starts at the given offset",
         join({bytesOf({'x', 'y'}), marker, bytesOf({0})}),
         2,
         ChainEnd::Terminator,
         8,
         {2}},
    };
}

TEST(VocChain, StopsAtTheTerminatorTheEndOrTheFirstBlockThatDoesNotFit) {
    for (const ChainRow& row : chainRows()) {
        pc::Memory memory(0x10000);
        const pc::FarPtr image = placeBlock(memory, row.image);
        std::vector<uint32_t> visited;
        const ChainCheck check =
            walkChain(memory, image, uint32_t(row.image.size()), row.first,
                      [&](const ChainBlock& block) { visited.push_back(block.offset); });
        EXPECT_EQ(check.end, row.end) << row.name;
        EXPECT_EQ(check.endOffset, row.endOffset) << row.name;
        EXPECT_EQ(visited, row.blockOffsets) << row.name;
        EXPECT_EQ(check.blockCount, row.blockOffsets.size()) << row.name;
        // Running out exactly at the image end counts as fitting, although no terminator was
        // found. A caller that needs a terminator must look at end itself.
        EXPECT_EQ(check.fitsInImage(),
                  row.end == ChainEnd::Terminator || row.end == ChainEnd::EndOfImage)
            << row.name;
    }
}

TEST(VocChain, WalksBlocksAcrossSelectorsOfALargeImage) {
    // A text block up to 0xFFF0; a 70000-sample voice block there, whose samples run into the
    // second selector; a text block padding up to 0x2FFFE; a marker whose length field
    // straddles the boundary into the fourth selector; the terminator.
    const uint32_t voiceAt = 0xFFF0;
    const uint32_t samples = 70000;
    // This is 65520 + 6 + 70000 = 135526, in the third selector. The pad then comes to 196606 -
    // 135530 = 61076 bytes, which puts the marker's type byte at 0x2FFFE and its length bytes at
    // 0x2FFFF, 0x30000 and 0x30001.
    const uint32_t textAt = voiceAt + 6 + samples;
    const uint32_t markerAt = 0x30000 - 2;
    const uint32_t pad = markerAt - (textAt + 4);
    auto header = [](int type, uint32_t length) {
        return bytesOf({type, int(length & 0xFF), int((length >> 8) & 0xFF), int(length >> 16)});
    };
    // A block length leaves out its own four header bytes, hence voiceAt - 4; the resize then
    // fills the text so that the next block starts exactly at voiceAt.
    std::vector<uint8_t> image = header(5, voiceAt - 4);
    image.resize(voiceAt, 'T');
    // The length is 70002, or 0x011172, so the third length byte counts: a walk that used 16 bits
    // would land inside the samples.
    for (uint8_t b : header(1, samples + 2)) image.push_back(b);
    image.push_back(165);
    image.push_back(0);
    image.resize(image.size() + samples, 0x80);
    for (uint8_t b : header(5, pad)) image.push_back(b);
    image.resize(image.size() + pad, 'T');
    for (uint8_t b : bytesOf({4, 2, 0, 0, 1, 0, 0})) image.push_back(b);
    // Checks the arithmetic above before it is relied on: six marker bytes and the terminator
    // follow markerAt. A wrong pad would move the marker off the boundary and the case would no
    // longer test the straddling length.
    ASSERT_EQ(image.size(), markerAt + 7u);

    pc::Memory memory(0x40000);
    const pc::FarPtr start = placeBlock(memory, image);
    std::vector<ChainBlock> blocks;
    const ChainCheck check = walkChain(memory, start, uint32_t(image.size()), 0,
                                       [&](const ChainBlock& b) { blocks.push_back(b); });
    EXPECT_EQ(check.end, ChainEnd::Terminator);
    EXPECT_EQ(check.endOffset, markerAt + 6);
    // Fatal on a mismatch, because the checks below index blocks 1 to 3. The terminator is not
    // handed to the visitor, so four blocks are expected, not five.
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[1].offset, voiceAt);
    EXPECT_EQ(blocks[1].header.length, samples + 2);
    EXPECT_EQ(blocks[2].offset, textAt);
    EXPECT_EQ(blocks[2].header.length, pad);
    EXPECT_TRUE(blocks[3].header.is(BlockType::Marker));
    EXPECT_EQ(blocks[3].offset, markerAt);
}

} // namespace
} // namespace voice
