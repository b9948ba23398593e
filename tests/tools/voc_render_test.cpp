// The tool's run of the driver on the emulated card, from a file's bytes to what the DAC played,
// and a recording from a source back to the sealed image.
#include "platform/card/sample_sinks.h"
#include "platform/card/sample_sources.h"
#include "tools/voc_info.h"
#include "tools/voc_run.h"
#include "tools/voc_session.h"
#include "voc_files.h"
#include "voice/voice_buffer.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tools {
namespace {

using tooltest::pattern;
using tooltest::repeated;
using tooltest::VocBuilder;
using tooltest::operator+;

// The card's default jumpers, in place of whatever the user's WIN.INI says.
const ProfileSettings kDefaultSettings{3, 0x220};

// What one playback produced, as render fills it in. A non-empty error means the run never
// started: samples, rates and times are then still empty, so the tests assert on error before they
// look at anything else.
struct Rendered {
    std::string error;
    std::vector<uint8_t> samples;
    std::vector<uint32_t> rates; // of the sink's runs, consecutive duplicates folded
    RunOutcome outcome;
    // The card's time of what it played: every run's samples at the run's period, a whole
    // number of microseconds that the run's rate (rounded to the Hz) gives back exactly.
    uint64_t microseconds = 0;
    std::vector<uint32_t> periodRates; // 1000000 div each period, in order of first use
};

// Plays a file's bytes through a fresh session: start the sound system, load the image, attach the
// sink, run, then work out the rates and times from the sink's runs. The order matters, since a
// failure in either of the first two steps returns early with its message. A start-up failure
// carries the prefix "start-up: ", which keeps it apart from a refusal by loadImage, whose text is
// passed on unchanged for the tests that compare it word for word.
Rendered render(const std::vector<uint8_t>& file, bool isVoc = true, RunPlan plan = {}) {
    Rendered r;
    VocSession session(card::CardConfig{}, uint32_t(file.size()));
    const SoundSystemStart start = session.startSoundSystem(kDefaultSettings);
    if (!start.isReady()) {
        r.error = "start-up: " + start.message;
        return r;
    }
    r.error = session.loadImage(file, isVoc);
    if (!r.error.empty()) return r;
    card::MemorySink sink;
    session.card()->setSink(&sink);
    r.outcome = runVoice(session, plan);
    // The sink is declared after the session and so is destroyed before it. Detaching it here
    // leaves the card no pointer to a dead object while the session is torn down.
    session.card()->setSink(nullptr);
    r.samples = sink.samples();
    for (const card::MemorySink::Run& run : sink.runs()) {
        // Only neighbouring runs are folded, so a return to an earlier rate stays visible: voice
        // at 8000, silence at 10000 and voice again give three entries, not two.
        if (r.rates.empty() || r.rates.back() != run.rateHz) r.rates.push_back(run.rateHz);
        // Adding half the rate rounds the division to the nearest microsecond. For 22222 Hz it is
        // (1000000 + 11111) / 22222 = 45, and 1000000 / 45 gives 22222 again. Plain truncation
        // would lose a microsecond wherever the rate had been rounded up.
        const uint32_t period = (1000000u + run.rateHz / 2) / run.rateHz;
        r.microseconds += run.count * period;
        // Unlike rates, this list is searched as a whole, so a rate that comes back later is not
        // entered twice. The result has the form of ChainSummary's rates, which the VocInfo tests
        // compare it with.
        if (std::find(r.periodRates.begin(), r.periodRates.end(), 1000000u / period) ==
            r.periodRates.end())
            r.periodRates.push_back(1000000u / period);
    }
    return r;
}

// One chain with the exact samples the DAC should play and the rates of its runs, neighbouring
// duplicates folded as in Rendered. Both lists empty means that the chain ends without a sound.
struct RenderRow {
    std::string name;
    std::vector<uint8_t> file;
    std::vector<uint8_t> played;
    std::vector<uint32_t> rates;
};

// The expected samples follow a few counting rules: silence of n lasts n + 1 periods, so
// silence(99, 156) gives 100 samples, and a repeat count of n gives n + 1 passes. A time constant
// tc means a period of 256 - tc microseconds, so 131 is 125 us or 8000 Hz, 156 is 10000 Hz, and
// 211 is 45 us or 22222 Hz.
std::vector<RenderRow> renderRows() {
    const auto a = pattern(5000, 1);
    const auto b = pattern(300, 2);
    const auto big = pattern(70000, 3);
    return {
        {"one voice block over several chunks",
         VocBuilder().voice(131, 0, a).terminator().bytes(),
         a,
         {8000}},
        {"no terminator plays to the end of the file",
         VocBuilder().voice(156, 0, b).bytes(),
         b,
         {10000}},
        {"a block over 64 KiB", VocBuilder().voice(211, 0, big).terminator().bytes(), big, {22222}},
        {"text and marker take no time",
         VocBuilder()
             .text("hi")
             .voice(131, 0, b)
             .marker(0)
             .marker(9)
             .continuation(b)
             .terminator()
             .bytes(),
         b + b,
         {8000}},
        // Silence holds the DAC's value: the last sample played before it.
        {"silence at its own rate",
         VocBuilder().voice(131, 0, b).silence(99, 156).continuation(b).terminator().bytes(),
         b + repeated(b.back(), 100) + b,
         {8000, 10000, 8000}},
        {"repeat count 2 plays three passes",
         VocBuilder().repeatStart(2).voice(131, 0, b).repeatEnd().terminator().bytes(),
         b + b + b,
         {8000}},
        {"repeat count 0 plays once",
         VocBuilder().repeatStart(0).voice(131, 0, b).repeatEnd().terminator().bytes(),
         b,
         {8000}},
        {"an endless loop of markers plays nothing and ends",
         VocBuilder()
             .repeatStart(0xFFFF)
             .marker(1)
             .marker(2)
             .repeatEnd()
             .voice(131, 0, b)
             .terminator()
             .bytes(),
         {},
         {}},
        {"repeat start without an end plays to the terminator once",
         VocBuilder().repeatStart(3).voice(131, 0, b).terminator().bytes(),
         b,
         {8000}},
        {"a continuation after a 16-bit block is stepped over",
         VocBuilder()
             .voice(131, 0, b)
             .block(9, std::vector<uint8_t>(12, 0))
             .continuation(pattern(50, 9))
             .voice(131, 0, b)
             .terminator()
             .bytes(),
         b + b,
         {8000}},
        {"types from 8 on are stepped over",
         VocBuilder()
             .block(8, {1, 2, 3, 4})
             .voice(131, 0, b)
             .block(0x7F, {})
             .block(0x80, {9})
             .block(0xFF, {})
             .terminator()
             .bytes(),
         b,
         {8000}},
    };
}

// The sizes are asserted before the contents, so a chain that plays too much or too little stops
// the test with two numbers and the row's name rather than with two long vectors.
TEST(VocRender, PlaysEveryBlockOfTheChainThroughDriverAndCard) {
    for (const RenderRow& row : renderRows()) {
        const Rendered r = render(row.file);
        ASSERT_EQ(r.error, "") << row.name;
        EXPECT_EQ(r.outcome.startResult, 0) << row.name;
        EXPECT_FALSE(r.outcome.reachedLimit) << row.name;
        ASSERT_EQ(r.samples.size(), row.played.size()) << row.name;
        EXPECT_EQ(r.samples, row.played) << row.name;
        EXPECT_EQ(r.rates, row.rates) << row.name;
    }
}

// With isVoc false the bytes have no header or blocks to take a rate from, so the 8000 Hz expected
// here is the one that raw data gets by default.
TEST(VocRender, RawFilePlaysItsBytesAt8000Hz) {
    const auto raw = pattern(9000, 4);
    const Rendered r = render(raw, false);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.samples, raw);
    EXPECT_EQ(r.rates, std::vector<uint32_t>{8000});
}

TEST(VocRender, AdpcmBlockStartsWithItsReferenceAndPlaysEveryCode) {
    // 4-bit: the reference byte, then two codes a byte; the continuation's bytes all hold codes.
    std::vector<uint8_t> codes(999, 0x11);
    codes[0] = 0x80; // reference
    const Rendered r = render(VocBuilder()
                                  .voice(131, 1, codes)
                                  .continuation(std::vector<uint8_t>(100, 0x99))
                                  .terminator()
                                  .bytes());
    ASSERT_EQ(r.error, "");
    // The first block gives 1 + 998 * 2 = 1997 samples, and the continuation, which has no
    // reference byte of its own, 100 * 2 = 200. The total of 2197 is checked once by hand and once
    // against decodedSamples, which ties that function to what the card really plays.
    ASSERT_EQ(r.samples.size(), 1 + 998 * 2 + 200u);
    EXPECT_EQ(r.samples[0], 0x80);
    EXPECT_EQ(r.samples.size(), decodedSamples(1, 999, false) + decodedSamples(1, 100, true));
}

TEST(VocRender, EndlessLoopStopsAtTheLimitAndBreakLoopEndsIt) {
    const auto b = pattern(800, 5);
    const auto file = VocBuilder()
                          .repeatStart(0xFFFF)
                          .voice(131, 0, b)
                          .repeatEnd()
                          .voice(131, 0, pattern(80, 6))
                          .terminator()
                          .bytes();
    {
        RunPlan plan;
        plan.limit = 2 * pc::kSecond;
        const Rendered r = render(file, true, plan);
        EXPECT_TRUE(r.outcome.reachedLimit);
        // Two seconds at 8000 Hz are 16000 samples, or twenty passes of the 800-sample block. The
        // lower bound leaves 1000 samples, an eighth of a second, of leeway, so the test does not
        // depend on the exact sample at which the limit cuts in.
        EXPECT_GE(r.samples.size(), 15000u);
        EXPECT_LE(r.samples.size(), 16000u);
        // The index modulo 800 proves that each pass joins the next with no sample lost or
        // doubled, and that nothing of the block after the loop is heard.
        for (size_t i = 0; i < r.samples.size(); ++i) ASSERT_EQ(r.samples[i], b[i % b.size()]) << i;
    }
    {
        // Mode 0: the pass under way at 0.25 s (the third) plays to its end, then the blocks after
        // the loop.
        RunPlan plan;
        plan.breakLoopAt = 250 * pc::kMillisecond;
        const Rendered r = render(file, true, plan);
        EXPECT_FALSE(r.outcome.reachedLimit);
        EXPECT_TRUE(r.outcome.breakLoopCalled);
        EXPECT_EQ(r.outcome.breakLoopResult, 0);
        EXPECT_EQ(r.samples, b + b + b + pattern(80, 6));
    }
}

TEST(VocRender, RefusedFileGivesTheProgramsMessage) {
    auto file = VocBuilder().voice(131, 0, pattern(100)).terminator().bytes();
    // The whole file has 26 bytes of header, 6 before the samples, 100 samples and a terminator,
    // 133 in all. Cut to 60, it still has a good header, but its voice block claims more data than
    // is left.
    file.resize(60);
    EXPECT_EQ(render(file).error, "Bad file data block! A block runs beyond the end of the file.");
    auto header = VocBuilder().bytes();
    header[24] = 0x28;
    EXPECT_EQ(render(header).error, "Bad file header block!");
}

// Records from a source of known samples, then checks the image in two ways: the bare samples
// against the input, and the complete file against the layout of a single voice block.
TEST(VocRecord, SealedImageHoldsWhatTheSourceGave) {
    const auto input = pattern(20000, 7);
    VocSession session(card::CardConfig{});
    ASSERT_TRUE(session.startSoundSystem(kDefaultSettings).isReady());
    card::MemorySource source(input);
    session.card()->setSource(&source);
    ASSERT_EQ(voice::createVoiceBuffer(session.app(), session.context()), 1);
    RunPlan plan;
    plan.direction = driver::Direction::Input;
    plan.inputRate = 8000;
    // The run lasts exactly as long as the source does at 8000 Hz: 20000 samples of 125 us each,
    // or 2.5 s. If inputRate changes, the 125 has to change with it.
    plan.limit = pc::Nanoseconds(input.size()) * 125 * pc::kMicrosecond;
    const RunOutcome outcome = runVoice(session, plan);
    EXPECT_EQ(outcome.startResult, 0);
    voice::sealRecording(session.app(), session.context());
    session.app().hasVoiceData = 1;

    const std::vector<uint8_t> recorded = session.imageBytes(false);
    // The card misses at most a sample in the gap between two chunks; what it took is in order.
    const size_t chunks = input.size() / 4096 + 2;
    // Here chunks is 20000 / 4096 + 2 = 6, so between 19994 and 20000 samples are accepted.
    ASSERT_GE(recorded.size() + chunks, input.size());
    ASSERT_LE(recorded.size(), input.size());
    size_t at = 0, missed = 0;
    // Walks both sequences at once: an input sample that does not match the recorded one counts as
    // missed and is skipped. A recorded sample that is out of order or was never in the input
    // drives the index to the end, where the assertion stops the test.
    for (uint8_t sample : recorded) {
        while (at < input.size() && input[at] != sample) ++at, ++missed;
        ASSERT_LT(at, input.size());
        ++at;
    }
    EXPECT_LE(missed, chunks);
    const std::vector<uint8_t> image = session.imageBytes(true);
    // The 33 bytes around the samples are the 26-byte header, the block's type and 3-byte length,
    // its time constant and pack code, and the closing terminator. That puts the block type at 26,
    // the time constant at 30 and the terminator last.
    EXPECT_EQ(image.size(), recorded.size() + 33);
    EXPECT_EQ(image[26], 1);
    EXPECT_EQ(image[30], 131); // 8000 Hz
    EXPECT_EQ(image.back(), 0);
}

// Checks describeImage alone, against times worked out by hand, so its sessions have no card and
// never start the sound system. An endless loop has no time, yet its samples are still those of
// one pass: 800.
TEST(VocInfo, PlayingTimeFollowsLoopsSilenceAndContinuations) {
    struct Row {
        std::string name;
        std::vector<uint8_t> file;
        std::optional<double> seconds;
        uint64_t samples;
    };
    const auto b = pattern(800);
    const Row rows[] = {
        {"one block", VocBuilder().voice(131, 0, b).terminator().bytes(), 0.1, 800},
        {"silence of 8000 periods at 8 kHz", VocBuilder().silence(7999, 131).terminator().bytes(),
         1.0, 8000},
        {"three passes",
         VocBuilder().repeatStart(2).voice(131, 0, b).repeatEnd().terminator().bytes(), 0.3, 2400},
        {"endless loop",
         VocBuilder().repeatStart(0xFFFF).voice(131, 0, b).repeatEnd().terminator().bytes(),
         std::nullopt, 800},
        {"a loop of markers ends the run at its end",
         VocBuilder()
             .voice(131, 0, b)
             .repeatStart(0xFFFF)
             .marker(1)
             .repeatEnd()
             .voice(131, 0, b)
             .terminator()
             .bytes(),
         0.1, 800},
        {"a repeat count 0 loop of markers is passed once",
         VocBuilder().repeatStart(0).marker(1).repeatEnd().voice(131, 0, b).terminator().bytes(),
         0.1, 800},
        {"continuation after a 16-bit block is stepped over",
         VocBuilder()
             .voice(131, 0, b)
             .block(9, std::vector<uint8_t>(12, 0))
             .continuation(b)
             .terminator()
             .bytes(),
         0.1, 800},
        {"4-bit block at 10 kHz",
         VocBuilder().voice(156, 1, std::vector<uint8_t>(501, 0x80)).terminator().bytes(), 0.1001,
         1001},
    };
    for (const Row& row : rows) {
        VocSession session(std::nullopt);
        ASSERT_EQ(session.loadImage(row.file, true), "") << row.name;
        // The last argument, 26, is the offset of the first block, just past the file header.
        const ChainSummary s = describeImage(session.memory(), session.app().imageStart,
                                             session.app().imageLength, 26);
        EXPECT_EQ(s.seconds.has_value(), row.seconds.has_value()) << row.name;
        if (s.seconds && row.seconds) {
            EXPECT_NEAR(*s.seconds, *row.seconds, 1e-9) << row.name;
        }
        EXPECT_EQ(s.samples, row.samples) << row.name;
    }
}

// The playing time that info works out from the chain, against what the driver and card really
// play, on random chains of every block type (8-bit voice data, so that counts are exact).
TEST(VocInfo, SampleCountAgreesWithTheRenderOnRandomChains) {
    uint32_t seed = 2024;
    // A linear congruential generator that relies on unsigned wrap-around. The low bits of such a
    // generator repeat after short cycles, so the lowest eight are dropped before the remainder is
    // taken.
    auto next = [&](uint32_t n) { return (seed = seed * 1103515245u + 12345u, (seed >> 8) % n); };
    for (int trial = 0; trial < 150; ++trial) {
        VocBuilder file;
        const int blocks = 1 + int(next(10));
        for (int k = 0; k < blocks; ++k) {
            // Blocks are drawn independently of each other, so repeat ends without a start, starts
            // without an end and continuations with no voice block before them all can occur.
            // Lengths can be zero as well. Voice blocks get two of the nine cases, and pack code 0
            // two of the six codes.
            switch (next(9)) {
            case 0:
            case 1: {
                const uint8_t packs[] = {0, 0, 1, 2, 3, 5};
                file.voice(uint8_t(next(256)), packs[next(6)], pattern(next(300), uint8_t(k)));
                break;
            }
            case 2:
                file.continuation(pattern(next(200), uint8_t(k)));
                break;
            case 3:
                file.silence(uint16_t(next(200)), uint8_t(next(256)));
                break;
            case 4:
                file.marker(uint16_t(next(3)));
                break;
            case 5:
                file.text("t");
                break;
            case 6:
                file.repeatStart(next(4) == 0 ? 0xFFFF : uint16_t(next(3)));
                break;
            case 7:
                file.repeatEnd();
                break;
            default:
                // 8 + next(248) covers 8 to 255, the types that playback steps over.
                file.block(uint8_t(8 + next(248)), std::vector<uint8_t>(next(6), 1));
                break;
            }
        }
        if (next(2)) file.terminator();
        VocSession session(std::nullopt);
        ASSERT_EQ(session.loadImage(file.bytes(), true), "") << trial;
        const ChainSummary summary = describeImage(session.memory(), session.app().imageStart,
                                                   session.app().imageLength, 26);
        RunPlan plan;
        plan.limit = 5 * pc::kSecond;
        const Rendered r = render(file.bytes(), true, plan);
        ASSERT_EQ(r.error, "") << trial;
        // No playing time means that the chain never ends by itself. The render must then run into
        // the 5 s limit, and where that cuts it off says nothing about the totals, so they are not
        // compared.
        if (!summary.seconds) {
            EXPECT_TRUE(r.outcome.reachedLimit) << trial;
            continue;
        }
        EXPECT_FALSE(r.outcome.reachedLimit) << trial;
        EXPECT_EQ(r.samples.size(), summary.samples) << "trial " << trial;
        EXPECT_EQ(r.microseconds, summary.microseconds) << "trial " << trial;
        EXPECT_EQ(r.periodRates, summary.rates) << "trial " << trial;
    }
}

// info's time is what the card plays, to the microsecond: for every kind of block at the time
// constants around each of the card's ceilings (8-bit output and silence from 213, 4-bit ADPCM
// from 174, 2.5-bit from 181, 2-bit from 167) and at both ends.
TEST(VocInfo, PlayingTimeIsWhatTheCardPlaysAtEveryTimeConstant) {
    const uint8_t timeConstants[] = {0,   1,   100, 131, 165, 166, 167, 173, 174,
                                     180, 181, 211, 212, 213, 214, 233, 254, 255};
    struct Kind {
        const char* name;
        std::function<VocBuilder(uint8_t)> file;
    };
    // The builders below capture these vectors by reference, so both must outlive the kinds table.
    // The 101 packed bytes are one reference and 100 bytes of codes: 201, 301 or 401 samples for
    // pack codes 1, 2 and 3.
    const auto s = pattern(300, 3);
    const auto adpcm = pattern(101, 4);
    const Kind kinds[] = {
        {"8-bit", [&](uint8_t tc) { return VocBuilder().voice(tc, 0, s); }},
        {"4-bit", [&](uint8_t tc) { return VocBuilder().voice(tc, 1, adpcm); }},
        {"2.5-bit", [&](uint8_t tc) { return VocBuilder().voice(tc, 2, adpcm); }},
        {"2-bit", [&](uint8_t tc) { return VocBuilder().voice(tc, 3, adpcm); }},
        {"multi-DAC, played as 8-bit", [&](uint8_t tc) { return VocBuilder().voice(tc, 5, s); }},
        {"unknown pack code", [&](uint8_t tc) { return VocBuilder().voice(tc, 0xFF, s); }},
        {"silence", [&](uint8_t tc) { return VocBuilder().silence(299, tc); }},
        {"8-bit, silence at 131, continuation",
         [&](uint8_t tc) { return VocBuilder().voice(tc, 0, s).silence(49, 131).continuation(s); }},
        {"2-bit, silence at 255, continuation",
         [&](uint8_t tc) {
             return VocBuilder().voice(tc, 3, adpcm).silence(49, 255).continuation(adpcm);
         }},
        {"4-bit twice in a loop",
         [&](uint8_t tc) { return VocBuilder().repeatStart(1).voice(tc, 1, adpcm).repeatEnd(); }},
    };
    for (const Kind& kind : kinds) {
        for (const uint8_t tc : timeConstants) {
            SCOPED_TRACE(std::string(kind.name) + " at time constant " + std::to_string(tc));
            const std::vector<uint8_t> file = kind.file(tc).terminator().bytes();
            VocSession session(std::nullopt);
            ASSERT_EQ(session.loadImage(file, true), "");
            const ChainSummary summary = describeImage(session.memory(), session.app().imageStart,
                                                       session.app().imageLength, 26);
            const Rendered r = render(file);
            ASSERT_EQ(r.error, "");
            ASSERT_FALSE(r.outcome.reachedLimit);
            EXPECT_EQ(r.samples.size(), summary.samples);
            // Asserted rather than expected, because the next line dereferences the optional.
            ASSERT_TRUE(summary.microseconds.has_value());
            EXPECT_EQ(r.microseconds, *summary.microseconds);
            EXPECT_EQ(r.periodRates, summary.rates);
        }
    }
}

// A block that is no continuation spends its first byte on the reference, which is itself one
// sample; each later byte gives 2, 3 or 4 for pack codes 1, 2 and 3. So 100 bytes of code 3 make 1
// + 99 * 4 = 397. Other codes count one sample a byte, and an empty block must give 0, without the
// reference being counted.
TEST(VocInfo, DecodedSamplesPerPackCode) {
    struct Row {
        uint8_t pack;
        uint32_t bytes;
        bool continuation;
        uint64_t samples;
    };
    for (const Row row : {Row{0, 100, false, 100}, Row{1, 100, false, 199}, Row{2, 100, false, 298},
                          Row{3, 100, false, 397}, Row{1, 100, true, 200}, Row{3, 1, false, 1},
                          Row{7, 100, false, 100}, Row{0xFF, 100, false, 100}, Row{1, 0, false, 0}})
        EXPECT_EQ(decodedSamples(row.pack, row.bytes, row.continuation), row.samples)
            << int(row.pack) << " " << row.bytes;
}

} // namespace
} // namespace tools
