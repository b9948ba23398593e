/*
 * Supplies the .VOC files that both loading targets start from and lists where in such a file the
 * numbers lie that steer its reading. The seeds come in three groups joined into one list: chains
 * made with VocBuilder, files with an altered header, tail or rarer block type, and one file kept
 * as raw bytes. The hints rest on readVocChain, so they follow the chain found in the given bytes,
 * whether or not the file would be accepted.
 */
#include "voc_seeds.h"

#include "voc_bytes.h"

#include <algorithm>

namespace fuzz {

namespace {

enum : uint8_t { kVoice = 1, kSilence = 3, kMarker = 4, kRepeatStart = 6 };

// A well-formed file longer than 64 KiB whose block `type` starts `before` bytes before the
// first 64 KiB boundary, so that one of its fields lies across it.
std::vector<uint8_t> fieldAcross64k(uint8_t type, uint32_t before) {
    // The 26-byte header and the voice block's type, length, time constant and pack code take 32
    // bytes before the samples, so the next block starts at 0x10000 - before. With before 2 that
    // is 65534, and its length field takes 65535 to 65537; with before 5 its first two-byte field
    // takes 65535 and 65536. A before above 65504 would wrap the unsigned count.
    const std::vector<uint8_t> samples = patternSamples(0x10000 - before - 32);
    const std::vector<uint8_t> tail = patternSamples(100, 9);
    VocBuilder voc;
    voc.voice(0xE9, 0, samples);
    if (type == kMarker) voc.marker(5);
    if (type == kSilence) voc.silence(300, 0xE9);
    if (type == kRepeatStart) voc.repeatStart(1);
    // The repeat end closes the loop only in the kRepeatStart file, where a count of 1 asks for a
    // second pass over the tail; in the other two it has no start to match.
    return voc.voice(0xE9, 0, tail).repeatEnd().terminator().bytes();
}

} // namespace

// A hint is an offset and a width in bytes. A file too short for a header gets just the header
// size hint, as its chain is empty and stops at FirstBeyond.
std::vector<FieldHint> vocFields(const std::vector<uint8_t>& file) {
    std::vector<FieldHint> fields{{20, 2}};
    const VocChain chain = readVocChain(file);
    for (const VocBlock& b : chain.blocks) {
        fields.push_back({b.offset + 1, 3});
        if (b.type == kSilence || b.type == kRepeatStart) fields.push_back({b.offset + 4, 2});
        // Byte 4 of a voice block is its time constant; the hint is for the pack code after it.
        if (b.type == kVoice) fields.push_back({b.offset + 5, 1});
    }
    // The block the file cuts, if any: its length is the likeliest to be wrong.
    if (!chain.blocks.empty() || chain.stop == ChainStop::CutBlock) {
        // Blocks lie end to end, so the next one starts past the last whole block's header and
        // body: offset 26 and length 102 give 132. Without a whole block, the cut one is the
        // first.
        const uint32_t at = chain.blocks.empty()
                                ? chain.headerSize
                                : chain.blocks.back().offset + 4 + chain.blocks.back().length;
        fields.push_back({at + 1, 3});
    }
    return fields;
}

std::vector<SeedCase> vocSeeds() {
    const auto s = [](size_t n, uint8_t seed = 0) { return patternSamples(n, seed); };
    // Body for a type 9 block. straightOutput drops the current format at such a type, so the
    // continuation after it must play nothing.
    const uint8_t sixteenBit[] = {0x40, 0x1F, 0, 0, 16, 0, 1, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    // voice(0x83, 0, s(100)) makes a block of length 102 at 256 - 131 = 125 microseconds a sample,
    // or 8000 Hz; with header and terminator the file has 26 + 4 + 102 + 1 = 133 bytes. A repeat
    // count n asks for n + 1 passes, except 0xFFFF, which is endless. Refused files belong here
    // too: short-fields holds a voice block of 1 byte where vocFieldBytes asks for 2.
    std::vector<SeedCase> seeds = {
        {"voice", VocBuilder().voice(0x83, 0, s(100)).terminator().bytes()},
        {"length-across-64k", fieldAcross64k(kMarker, 2)},
        {"marker-value-across-64k", fieldAcross64k(kMarker, 5)},
        {"silence-periods-across-64k", fieldAcross64k(kSilence, 5)},
        {"repeat-count-across-64k", fieldAcross64k(kRepeatStart, 5)},
        {"loop-open-at-the-terminator", VocBuilder().repeatStart(5).terminator().bytes()},
        {"loop-open-at-the-end-of-the-file", VocBuilder().repeatStart(0xFFFF).bytes()},
        {"voice-chunks", VocBuilder().voice(0xD2, 0, s(9000)).terminator().bytes()},
        {"voice-odd-offset", VocBuilder(27).voice(0xA6, 0, s(300)).terminator().bytes()},
        {"header-padded", VocBuilder(300).voice(0x9C, 0, s(64)).terminator().bytes()},
        {"no-terminator", VocBuilder().voice(0x83, 0, s(77)).bytes()},
        {"terminator-first", VocBuilder().terminator().voice(0x83, 0, s(10)).bytes()},
        {"voice-marker-silence-continuation", VocBuilder()
                                                  .voice(0x9C, 0, s(120))
                                                  .marker(7)
                                                  .silence(99, 0x83)
                                                  .continuation(s(200, 3))
                                                  .terminator()
                                                  .bytes()},
        {"adpcm4", VocBuilder().voice(0xB0, 1, s(300)).continuation(s(50)).terminator().bytes()},
        {"adpcm26", VocBuilder().voice(0xB0, 2, s(300)).continuation(s(40)).terminator().bytes()},
        {"adpcm2", VocBuilder().voice(0xA6, 3, s(300)).continuation(s(30)).terminator().bytes()},
        {"multi-dac", VocBuilder()
                          .voice(0x83, 4, s(40))
                          .voice(0x83, 7, s(40))
                          .continuation(s(20))
                          .voice(0x83, 10, s(40))
                          .terminator()
                          .bytes()},
        {"pack-above-ten",
         VocBuilder().voice(0x83, 0x20, s(60)).continuation(s(10)).terminator().bytes()},
        {"text",
         VocBuilder().text("a voice file").voice(0x83, 0, s(30)).text("").terminator().bytes()},
        {"loop-twice", VocBuilder()
                           .repeatStart(2)
                           .voice(0x83, 0, s(50))
                           .repeatEnd()
                           .voice(0x83, 0, s(5))
                           .terminator()
                           .bytes()},
        {"loop-once",
         VocBuilder().repeatStart(0).voice(0x83, 0, s(50)).repeatEnd().terminator().bytes()},
        {"loop-endless", VocBuilder()
                             .voice(0x83, 0, s(20))
                             .repeatStart(0xFFFF)
                             .voice(0x9C, 0, s(50))
                             .marker(3)
                             .repeatEnd()
                             .voice(0x83, 0, s(20))
                             .terminator()
                             .bytes()},
        {"loop-endless-silence",
         VocBuilder().repeatStart(0xFFFF).silence(40, 0x9C).repeatEnd().terminator().bytes()},
        {"loop-plays-nothing",
         VocBuilder().repeatStart(0xFFFF).marker(1).text("x").repeatEnd().terminator().bytes()},
        {"loop-counted-plays-nothing", VocBuilder()
                                           .repeatStart(3)
                                           .marker(1)
                                           .text("x")
                                           .repeatEnd()
                                           .voice(0x83, 0, s(40))
                                           .terminator()
                                           .bytes()},
        // A walk long enough to be under way when Break loop, a pause or Stop comes.
        {"loop-long-walk",
         [&] {
             VocBuilder voc;
             // Count 40 gives 41 passes, so the walk crosses 41 * 600 = 24600 markers with no
             // sample between them.
             voc.voice(0x83, 0, s(20)).repeatStart(40);
             // Starts at 1 because a marker of 0 would stop the run.
             for (uint16_t i = 1; i <= 600; ++i) voc.marker(i);
             return voc.repeatEnd().voice(0x83, 0, s(20)).terminator().bytes();
         }()},
        {"loop-only-terminator-after",
         VocBuilder().repeatStart(0xFFFF).voice(0x83, 0, s(60)).repeatEnd().terminator().bytes()},
        {"loops-nested", VocBuilder()
                             .repeatStart(2)
                             .repeatStart(1)
                             .voice(0x83, 0, s(30))
                             .repeatEnd()
                             .silence(5, 0x83)
                             .repeatEnd()
                             .terminator()
                             .bytes()},
        {"loop-then-terminator", VocBuilder().repeatStart(5).terminator().bytes()},
        {"loop-then-end-of-file", VocBuilder().repeatStart(0xFFFF).bytes()},
        {"repeat-without-end",
         VocBuilder().repeatStart(3).voice(0x83, 0, s(25)).terminator().bytes()},
        {"end-without-start",
         VocBuilder().voice(0x83, 0, s(25)).repeatEnd().repeatEnd().terminator().bytes()},
        {"types-stepped-over", VocBuilder()
                                   .block(8, s(4))
                                   .voice(0x83, 0, s(20))
                                   .block(0x7F, s(3))
                                   .block(0x80, {})
                                   .block(0xFF, s(9))
                                   .continuation(s(10))
                                   .terminator()
                                   .bytes()},
        {"continuation-after-sixteen-bit", VocBuilder()
                                               .voice(0x83, 0, s(20))
                                               .block(9, sixteenBit)
                                               .continuation(s(30))
                                               .terminator()
                                               .bytes()},
        {"continuation-first",
         VocBuilder().continuation(s(30)).voice(0x83, 0, s(10)).terminator().bytes()},
        {"empty-blocks", VocBuilder()
                             .voice(0x83, 0, {})
                             .continuation({})
                             .silence(0, 0x83)
                             .marker(0x1234)
                             .voice(0x83, 0, s(1))
                             .terminator()
                             .bytes()},
        {"short-fields", VocBuilder()
                             .block(1, s(1))
                             .block(3, s(2))
                             .block(4, s(1))
                             .block(6, s(1))
                             .voice(0x83, 0, s(8))
                             .terminator()
                             .bytes()},
        {"silence-slow", VocBuilder().silence(300, 0x00).voice(0x00, 0, s(4)).terminator().bytes()},
        {"marker-zero",
         VocBuilder().voice(0x83, 0, s(16)).marker(0).voice(0x83, 0, s(16)).terminator().bytes()},
        {"header-only", VocBuilder().bytes()},
        {"voice-crossing-64k",
         VocBuilder().voice(0xE9, 0, s(66000)).marker(9).continuation(s(700)).terminator().bytes()},
    };
    // Files as they are found in the wild.
    const auto versioned = [](std::vector<uint8_t> file, uint16_t version, uint16_t check) {
        // The file comes by value, so plain stays intact for the other variants. It must hold the
        // whole 26-byte header.
        file[22] = uint8_t(version);
        file[23] = uint8_t(version >> 8);
        // The caller gives the check word, so a seed can carry a wrong one: 0x010A needs 0x1129,
        // and 0x1128 is refused.
        file[24] = uint8_t(check);
        file[25] = uint8_t(check >> 8);
        return file;
    };
    const std::vector<uint8_t> plain = VocBuilder().voice(0x83, 0, s(60)).terminator().bytes();
    std::vector<uint8_t> shifted = plain;
    // Every header field is now read from one byte before its own, so the check word is made of
    // the version's high byte and the real check's low byte.
    shifted.insert(shifted.begin(), 0x01);
    std::vector<uint8_t> otherText = plain;
    // Replaces the 19 characters of text but not the 0x1A after them. vocRefusal does not look at
    // the signature, so the file is accepted.
    std::fill(otherText.begin(), otherText.begin() + 19, uint8_t('x'));
    std::vector<uint8_t> trailing = plain;
    const std::vector<uint8_t> rest = s(90, 5);
    // The reader returns at the terminator and takes none of these bytes for blocks, yet the image
    // must still be as long as the whole file.
    trailing.insert(trailing.end(), rest.begin(), rest.end());
    std::vector<uint8_t> shortBlock = VocBuilder().voice(0x83, 0, s(50)).bytes();
    // The voice block ends at offset 82, where the first added byte is read as a type and the next
    // three as a length. Pattern bytes are never 0, so that length is above 65536 and the chain
    // ends as CutBlock.
    shortBlock.insert(shortBlock.end(), rest.begin(), rest.begin() + 50);
    // 0xD300 = 65536 - 256000000 / 22222: 22222 Hz mono, or 11111 Hz a channel in stereo.
    const uint8_t extendedMono[] = {0x00, 0xD3, 0, 0};
    // Type 8 plays nothing in straightOutput, so both extended seeds are judged by their voice
    // block alone: 40 samples at 8000 Hz.
    const uint8_t extendedStereo[] = {0x00, 0xD3, 0, 1};
    std::vector<uint8_t> newSound = {0x11, 0x2B, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> newSamples = s(40, 2);
    // The samples follow 12 bytes of fields. With no voice block in that file, the expected output
    // is empty and the DAC must play nothing.
    newSound.insert(newSound.end(), newSamples.begin(), newSamples.end());
    std::vector<uint8_t> headerSizeZero = plain;
    // The walk now starts at byte 0 and reads the signature's letters as a type and a length far
    // beyond the file, so the chain is cut. The check word still holds, as it covers the version
    // only.
    headerSizeZero[20] = headerSizeZero[21] = 0;
    const std::vector<SeedCase> wild = {
        {"version-1.20", versioned(plain, 0x0114, 0x111F)},
        {"version-1.00", versioned(plain, 0x0100, 0x1133)},
        {"version-with-a-wrong-check-word", versioned(plain, 0x010A, 0x1128)},
        {"signature-after-a-byte", shifted},
        {"signature-of-other-text", otherText},
        {"bytes-after-the-terminator", trailing},
        {"block-shorter-than-its-data", shortBlock},
        {"extended-before-voice",
         VocBuilder().block(8, extendedMono).voice(0x83, 0, s(40)).terminator().bytes()},
        {"extended-stereo",
         VocBuilder().block(8, extendedStereo).voice(0x83, 0, s(40)).terminator().bytes()},
        {"new-sound-data",
         versioned(VocBuilder().block(9, newSound).terminator().bytes(), 0x0114, 0x111F)},
        {"header-size-zero", headerSizeZero},
    };
    seeds.insert(seeds.end(), wild.begin(), wild.end());
    // Found by fuzzing: a loop of 8196 passes over blocks that play nothing (an unknown type, a
    // voice block without samples), then a voice block of 40 samples. Its plan pauses the run at
    // 82 ms, while the walk through the passes is under way: the voice block must wait for
    // Continue.
    seeds.push_back(
        {"pause-during-a-walk",
         {0x43, 0x72, 0x65, 0x61, 0x74, 0x69, 0x76, 0x65, 0x20, 0x56, 0x6F, 0x69, 0x63, 0x65,
          0x20, 0x46, 0x69, 0x6C, 0x65, 0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 0x06, 0x02,
          0x00, 0x00, 0x03, 0x20, 0xEB, 0x02, 0x00, 0x00, 0x01, 0x01, 0x01, 0x02, 0x00, 0x00,
          0x78, 0x00, 0x07, 0x00, 0x00, 0x00, 0x01, 0x2A, 0x00, 0x00, 0x83, 0x00, 0x01, 0x08,
          0x0F, 0x20, 0x46, 0x69, 0x6C, 0x65, 0x1A, 0x1A, 0x00, 0x0A, 0x01, 0x29, 0x11, 0x06,
          0x02, 0x00, 0x00, 0x03, 0x00, 0x04, 0x02, 0xA2, 0xA9, 0xB0, 0xB7, 0xC5, 0xD3, 0xE1,
          0xBE, 0xE8, 0xDA, 0xCC, 0xEF, 0xF6, 0x2D, 0x09, 0x10, 0x17, 0x00}});
    // The seed just added depends on its exact bytes: the file target draws the pause, break and
    // stop times from the input's hash, so editing one byte can change the plan as well.
    return seeds;
}

} // namespace fuzz
