// The playback engine against the emulated card, with a memory sink on its DAC: chunking, the
// block types, loops, the functions that act on a running output, and malformed chains.
#include "driver_rig.h"

#include <functional>
#include <gtest/gtest.h>
#include <numeric>

namespace drivertest {
namespace {

using driver::DriverFunction;
using driver::IoState;
using Transfers = std::vector<std::pair<uint8_t, uint16_t>>;

std::vector<uint8_t> repeated(const std::vector<uint8_t>& v, int times) {
    std::vector<uint8_t> out;
    for (int i = 0; i < times; ++i) out.insert(out.end(), v.begin(), v.end());
    return out;
}

// One voice block and the terminator: the first chunk runs to the next 4096-byte boundary of the
// offset, then whole 4096-byte chunks, then the rest; every sample once and in order; VoiceStatus
// busy at every chunk's interrupt until the last, idle after it.
TEST(Playback, OneVoiceBlockInChunks) {
    const struct {
        const char* name;
        uint16_t blockOffset;
        uint32_t samples;
        Transfers expected;
    } cases[] = {
        {"samples at 32", 26, 10000, {{0x14, 4064}, {0x14, 4096}, {0x14, 1840}}},
        {"samples at an odd offset", 27, 9000, {{0x14, 4063}, {0x14, 4096}, {0x14, 841}}},
        {"fewer samples than a chunk", 26, 100, {{0x14, 100}}},
        {"exactly the first chunk", 26, 4064, {{0x14, 4064}}},
        {"one sample", 26, 1, {{0x14, 1}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.startCard();
        const std::vector<uint8_t> data = pattern(k.samples);
        VocBuilder voc;
        voc.padTo(k.blockOffset).voice(211, 0, data).terminator();
        rig.loadVoiceBuffer(voc.bytes());
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        std::vector<uint16_t> statusAtInterrupt;
        rig.machine.recorder().setListener([&](const pc::BusEvent& e) {
            if (e.kind == pc::BusEvent::Kind::InterruptEnter)
                statusAtInterrupt.push_back(rig.ctx().VoiceStatus);
        });
        rig.record();
        ASSERT_EQ(rig.call(DriverFunction::StartOutput, 0, k.blockOffset), 0);
        EXPECT_EQ(rig.ctx().VoiceStatus, 0xFFFF);
        EXPECT_EQ(rig.ctx().ioState, IoState::Output);
        EXPECT_EQ(rig.machine.vector(kVector), rig.driver.outputRoutine());
        ASSERT_TRUE(rig.runUntilIdle());
        rig.machine.runFor(pc::kMillisecond);

        EXPECT_EQ(transfers(rig.events()), k.expected);
        EXPECT_EQ(statusAtInterrupt, std::vector<uint16_t>(k.expected.size(), 0xFFFF));
        EXPECT_EQ(rig.sink.samples(), data);
        rig.expectRunOver(vectorBefore);
    }
}

// A block of 70000 samples crosses into the VoiceBuffer's second selector; chunks still end on
// 4096-byte boundaries of the offset, and the one that ends at 65536 leaves the position at
// offset 0 of the next selector.
TEST(Playback, BlockOverSixtyFourKiBCrossesSelectors) {
    Rig rig(8 << 20);
    rig.startCard();
    const std::vector<uint8_t> data = pattern(70000, 3);
    rig.loadVoiceBuffer(VocBuilder().voice(211, 0, data).terminator().bytes());
    pc::FarPtr afterBoundaryChunk{};
    rig.machine.recorder().setListener([&](const pc::BusEvent& e) {
        if (e.kind == pc::BusEvent::Kind::InterruptEnter && rig.ctx().dataPosition.offset == 0 &&
            afterBoundaryChunk.isNull())
            afterBoundaryChunk = rig.ctx().dataPosition;
    });
    rig.record();
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    ASSERT_TRUE(rig.runUntilIdle());
    rig.machine.runFor(pc::kMillisecond);
    Transfers expected = {{0x14, 4064}};
    for (int i = 0; i < 16; ++i) expected.emplace_back(0x14, 4096);
    expected.emplace_back(0x14, 70000 - 4064 - 16 * 4096);
    EXPECT_EQ(transfers(rig.events()), expected);
    EXPECT_EQ(afterBoundaryChunk,
              (pc::FarPtr{0, uint16_t(rig.voiceSelector + pc::kSelectorIncrement)}));
    EXPECT_EQ(rig.sink.samples(), data);
}

TEST(Playback, TerminatorFirstIsIdleAtOnceButOpenUntilStop) {
    Rig rig;
    rig.startCard();
    rig.loadVoiceBuffer(VocBuilder().terminator().bytes());
    const uint32_t vectorBefore = rig.machine.vector(kVector);
    EXPECT_EQ(rig.call(DriverFunction::StartOutput), 0);
    EXPECT_EQ(rig.ctx().VoiceStatus, 0);
    EXPECT_EQ(rig.ctx().ioState, IoState::Output);
    EXPECT_EQ(rig.machine.vector(kVector), rig.driver.outputRoutine());
    rig.machine.runFor(10 * pc::kMillisecond);
    EXPECT_EQ(rig.ctx().ioState, IoState::Output);
    EXPECT_EQ(rig.call(DriverFunction::StartOutput), 1);
    EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
    rig.expectRunOver(vectorBefore);
    EXPECT_EQ(rig.call(DriverFunction::Stop), 1);
}

// Voice at 10 kHz, marker 7, 100 periods of silence at 8 kHz, a continuation: the samples, the
// marker's value while the silence runs, the silence at its own rate holding the last sample, and
// the continuation at the voice block's rate with the derived command.
TEST(Playback, VoiceMarkerSilenceContinuation) {
    Rig rig;
    rig.startCard();
    const std::vector<uint8_t> voice = pattern(3000, 1), more = pattern(2000, 2);
    rig.loadVoiceBuffer(VocBuilder()
                            .voice(156, 0, voice)
                            .marker(7)
                            .silence(99, 131)
                            .continuation(more)
                            .terminator()
                            .bytes());
    rig.record();
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.ctx().VoiceStatus == 7; }));
    EXPECT_EQ(rig.ctx().ioState, IoState::Output);
    ASSERT_TRUE(rig.runUntilIdle());
    rig.machine.runFor(pc::kMillisecond);

    const std::vector<uint8_t> silence(100, voice.back());
    EXPECT_EQ(rig.sink.samples(), concat({voice, silence, more}));
    // The continuation's samples start at offset 3049: its first chunk ends at 4096.
    EXPECT_EQ(transfers(rig.events()),
              (Transfers{{0x14, 3000}, {0x80, 100}, {0x14, 1047}, {0x14, 953}}));
    std::vector<uint32_t> rates;
    for (const auto& run : rig.sink.runs())
        if (rates.empty() || rates.back() != run.rateHz) rates.push_back(run.rateHz);
    EXPECT_EQ(rates, (std::vector<uint32_t>{10000, 8000, 10000}));
    const auto commands = dspCommands(rig.events());
    const auto timeConstants =
        std::count_if(commands.begin(), commands.end(),
                      [](const DspCommandSeen& c) { return c.command == 0x40; });
    EXPECT_EQ(timeConstants, 3);
}

// The first chunk of a voice block uses its pack code's command, every later chunk and every
// chunk of a following continuation the derived one. Pack codes above 10 play as 8-bit.
TEST(Playback, PackCodesPickTheCommands) {
    const struct {
        uint8_t pack;
        uint8_t first, later;
    } cases[] = {{0, 0x14, 0x14},   {1, 0x75, 0x74}, {2, 0x77, 0x76},  {3, 0x17, 0x16},
                 {4, 0x61, 0x69},   {5, 0x62, 0x6A}, {6, 0x63, 0x6B},  {7, 0x64, 0x6C},
                 {8, 0x65, 0x6D},   {9, 0x66, 0x6E}, {10, 0x67, 0x6F}, {11, 0x14, 0x14},
                 {0xFF, 0x14, 0x14}};
    for (const auto& k : cases) {
        SCOPED_TRACE(int(k.pack));
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(VocBuilder()
                                .voice(166, k.pack, pattern(5000))
                                .continuation(pattern(300))
                                .terminator()
                                .bytes());
        rig.record();
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        ASSERT_TRUE(rig.runUntilIdle());
        EXPECT_EQ(transfers(rig.events()),
                  (Transfers{{k.first, 4064}, {k.later, 936}, {k.later, 300}}));
    }
}

TEST(Playback, RepeatCountsPlayTheLoopCountPlusOneTimes) {
    const std::vector<uint8_t> body = pattern(400, 4), after = pattern(150, 5);
    for (const uint16_t count : {uint16_t(0), uint16_t(1), uint16_t(2)}) {
        SCOPED_TRACE(count);
        Rig rig;
        rig.startCard();
        const auto out = rig.play(VocBuilder()
                                      .repeatStart(count)
                                      .voice(211, 0, body)
                                      .repeatEnd()
                                      .voice(211, 0, after)
                                      .terminator()
                                      .bytes());
        EXPECT_EQ(out, concat({repeated(body, count + 1), after}));
        EXPECT_EQ(rig.ctx().inLoop, 0);
    }
}

// A chain and what the DAC must give for it, played from its first block to its end.
struct ChainCase {
    const char* name;
    std::vector<uint8_t> image;
    std::vector<uint8_t> expected;
};

// Each chain on a fresh machine; each run ends over, whatever the chain.
void expectEachPlays(const std::vector<ChainCase>& cases) {
    for (const ChainCase& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.startCard();
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        EXPECT_EQ(rig.play(k.image), k.expected);
        rig.expectRunOver(vectorBefore);
    }
}

// The voice block `before` (none if empty), a loop of `count` around what `body` adds, the voice
// block `after` (none if empty), the terminator; voice blocks at 22 kHz.
std::vector<uint8_t> loopBetween(const std::vector<uint8_t>& before, uint16_t count,
                                 const std::function<void(VocBuilder&)>& body,
                                 const std::vector<uint8_t>& after) {
    VocBuilder voc;
    if (!before.empty()) voc.voice(211, 0, before);
    voc.repeatStart(count);
    body(voc);
    voc.repeatEnd();
    if (!after.empty()) voc.voice(211, 0, after);
    return voc.terminator().bytes();
}

// Loops whose passes start no sound run their passes on the walk's time like any other; only an
// endless one, which would walk without end and never be heard, ends the run at its repeat end.
TEST(Playback, LoopsPlayAsTheWalkIsWritten) {
    const std::vector<uint8_t> a = pattern(300, 1), b = pattern(1000, 2), x = pattern(120, 3);
    const std::vector<uint8_t> sixteenBit(12 + 64, 0x40);
    const auto marker = [](VocBuilder& v) { v.marker(5); };
    const auto steppedOver = [](VocBuilder& v) {
        v.voice(131, 0, {}).continuation({}).block(0x20, {1, 2});
    };
    const auto soundOnlyOnce = [&](VocBuilder& v) { v.continuation(x).block(9, sixteenBit); };
    expectEachPlays({
        {"a counted loop of a marker falls through", loopBetween({}, 2, marker, b), b},
        {"a counted loop of text falls through",
         loopBetween(
             {}, 500, [](VocBuilder& v) { v.text("t"); }, b),
         b},
        {"the longest count over a marker falls through", loopBetween({}, 0xFFFE, marker, b), b},
        {"a counted loop of blocks stepped over falls through", loopBetween(a, 3, steppedOver, b),
         concat({a, b})},
        {"a counted loop that sounds only in its first pass runs every pass and falls through",
         loopBetween(a, 2, soundOnlyOnce, b), concat({a, x, b})},
        {"a counted silent loop replaces the endless one around it",
         loopBetween(
             {}, 0xFFFF,
             [&](VocBuilder& v) { v.voice(211, 0, a).repeatStart(3).markers(40).repeatEnd(); }, b),
         concat({a, b})},
        {"an endless loop of a marker ends the run", loopBetween(a, 0xFFFF, marker, b), a},
        {"an endless loop that sounds only in its first pass ends in its second",
         loopBetween(a, 0xFFFF, soundOnlyOnce, b), concat({a, x})},
        {"an endless loop of an empty voice block ends the run",
         loopBetween({}, 0xFFFF, [](VocBuilder& v) { v.voice(131, 0, {}); }, {}),
         {}},
    });
}

TEST(Playback, EndlessLoopRunsUntilStopOrBreak) {
    const std::vector<uint8_t> body = pattern(400, 4), after = pattern(150, 5);
    const auto image = VocBuilder()
                           .repeatStart(0xFFFF)
                           .voice(211, 0, body)
                           .repeatEnd()
                           .voice(211, 0, after)
                           .terminator()
                           .bytes();
    {
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(image);
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        rig.machine.runFor(200 * pc::kMillisecond); // about eleven passes
        EXPECT_EQ(rig.ctx().repeatCount, 0xFFFF);
        EXPECT_EQ(rig.ctx().VoiceStatus, 0xFFFF);
        EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
        EXPECT_EQ(rig.ctx().ioState, IoState::Idle);
        rig.machine.runFor(pc::kMillisecond);
        EXPECT_GT(rig.sink.samples().size(), 3 * body.size());
    }
    {
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(image);
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        rig.machine.runFor(50 * pc::kMillisecond);
        EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 0), 0);
        ASSERT_TRUE(rig.runUntilIdle());
        rig.machine.runFor(pc::kMillisecond);
        const auto& out = rig.sink.samples();
        ASSERT_EQ(out.size() % body.size(), after.size());
        EXPECT_EQ(out, concat({repeated(body, int(out.size() / body.size())), after}));
    }
}

// Break loop, mode 0, during the second pass of a count-5 loop: the pass finishes, the repeat end
// falls through, the blocks after the loop play.
TEST(Playback, BreakLoopAtTheEndOfThePass) {
    Rig rig;
    rig.startCard();
    const std::vector<uint8_t> body = pattern(2000, 6), after = pattern(300, 7);
    rig.loadVoiceBuffer(VocBuilder()
                            .repeatStart(5)
                            .voice(211, 0, body)
                            .repeatEnd()
                            .voice(211, 0, after)
                            .terminator()
                            .bytes());
    EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 0), 1); // not running, not in a loop
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    ASSERT_TRUE(rig.runUntil([&] { return rig.ctx().repeatCount == 4; })); // the second pass began
    rig.machine.runFor(20 * pc::kMillisecond);
    EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 0), 0);
    EXPECT_EQ(rig.ctx().inLoop, 0);
    EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 0), 1);
    ASSERT_TRUE(rig.runUntilIdle());
    rig.machine.runFor(pc::kMillisecond);
    EXPECT_EQ(rig.sink.samples(), concat({body, body, after}));
}

// Break loop with a non-zero mode halts the chunk under way and starts the first block after the
// repeat end at once; with only the terminator after the loop the run ends there.
TEST(Playback, BreakLoopAtOnce) {
    const std::vector<uint8_t> body = pattern(4000, 8), after = pattern(300, 9);
    {
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(VocBuilder()
                                .repeatStart(0xFFFF)
                                .voice(211, 0, body)
                                .text("x")
                                .repeatEnd()
                                .voice(211, 0, after)
                                .terminator()
                                .bytes());
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        rig.machine.runFor(100 * pc::kMillisecond); // inside a pass
        rig.record();
        EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 1), 0);
        const auto writes = writeTrace(rig.events());
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.front(), "out 022c d0");
        // The block after the loop has its samples at 4054: a first chunk of 42 bytes.
        EXPECT_EQ(transfers(rig.events()), (Transfers{{0x14, 42}}));
        ASSERT_TRUE(rig.runUntilIdle());
        rig.machine.runFor(pc::kMillisecond);
        const auto& out = rig.sink.samples();
        ASSERT_GE(out.size(), after.size());
        EXPECT_TRUE(std::equal(after.begin(), after.end(), out.end() - long(after.size())));
    }
    {
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(
            VocBuilder().repeatStart(3).voice(211, 0, body).repeatEnd().terminator().bytes());
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        rig.machine.runFor(100 * pc::kMillisecond);
        EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 1), 0);
        rig.expectRunOver(vectorBefore);
    }
    {
        // A loop without its repeat end: the search stops at the terminator and ends the run.
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(
            VocBuilder().repeatStart(3).voice(211, 0, body).marker(9).terminator().bytes());
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        rig.machine.runFor(100 * pc::kMillisecond);
        EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 1), 0);
        rig.expectRunOver(vectorBefore);
    }
}

TEST(Playback, UnknownTypesAreSteppedOverByTheirLength) {
    const std::vector<uint8_t> a = pattern(500, 1), b = pattern(600, 2);
    for (const uint8_t type :
         {uint8_t(8), uint8_t(9), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
        SCOPED_TRACE(int(type));
        Rig rig;
        rig.startCard();
        // The stepped-over body looks like a voice block, which must not be played.
        const std::vector<uint8_t> body = VocBuilder().voice(131, 0, pattern(40, 9)).bytes();
        EXPECT_EQ(rig.play(VocBuilder()
                               .voice(211, 0, a)
                               .block(type, {body.begin() + 26, body.end()})
                               .voice(211, 0, b)
                               .terminator()
                               .bytes()),
                  concat({a, b}));
    }
}

TEST(Playback, PauseContinueAndStopOnAPausedOutput) {
    Rig rig;
    const card::SoundCard& card = rig.startCard();
    const std::vector<uint8_t> data = pattern(6000);
    rig.loadVoiceBuffer(VocBuilder().voice(156, 0, data).terminator().bytes());
    EXPECT_EQ(rig.call(DriverFunction::PauseOutput), 1);
    EXPECT_EQ(rig.call(DriverFunction::ContinueOutput), 1);
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    rig.machine.runFor(100 * pc::kMillisecond);
    EXPECT_EQ(rig.call(DriverFunction::PauseOutput), 0);
    EXPECT_TRUE(card.state().transfer.halted);
    const uint16_t countWhilePaused = rig.machine.dma().state().channels[1].currentCount;
    rig.machine.runFor(300 * pc::kMillisecond);
    EXPECT_EQ(rig.machine.dma().state().channels[1].currentCount, countWhilePaused);
    EXPECT_EQ(rig.ctx().VoiceStatus, 0xFFFF);
    EXPECT_EQ(rig.call(DriverFunction::ContinueOutput), 0);
    ASSERT_TRUE(rig.runUntilIdle());
    rig.machine.runFor(pc::kMillisecond);
    EXPECT_EQ(rig.sink.samples(), data);

    const uint32_t vectorBefore = rig.machine.vector(kVector);
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    rig.machine.runFor(100 * pc::kMillisecond);
    ASSERT_EQ(rig.call(DriverFunction::PauseOutput), 0);
    EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
    rig.expectRunOver(vectorBefore);
}

// Stop while a chunk's end is pending: the chunk's interrupt runs inside Stop, once Stop has begun,
// and starts nothing, neither the block's next chunk nor the blocks after it. Timeline: 45 us a
// sample, so the first chunk of 4064 ends at 183 ms and a block of 100 at 4.5 ms; interrupts are
// off from the start until Stop, which holds the pending request in the controller.
TEST(Playback, StopMeetsAPendingChunkInterrupt) {
    const struct {
        const char* name;
        std::vector<uint8_t> image;
        uint32_t played;
    } cases[] = {
        {"the first of three chunks",
         VocBuilder().voice(211, 0, pattern(10000)).terminator().bytes(), 4064},
        {"the block's last chunk, more blocks after it",
         VocBuilder()
             .voice(211, 0, pattern(100))
             .marker(3)
             .voice(211, 0, pattern(200))
             .terminator()
             .bytes(),
         100},
        {"the block's last chunk, the terminator after it",
         VocBuilder().voice(211, 0, pattern(100)).terminator().bytes(), 100},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(k.image);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        rig.record();
        rig.machine.disableInterrupts();
        rig.machine.runFor(k.played * 45 * pc::kMicrosecond + 5 * pc::kMillisecond);
        ASSERT_TRUE(rig.machine.pic().state().irr & 1u << kLine);
        EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
        rig.expectRunOver(vectorBefore);
        rig.machine.runFor(50 * pc::kMillisecond);
        EXPECT_EQ(transfers(rig.events()), Transfers{});
        EXPECT_EQ(rig.sink.samples(), pattern(k.played));
        EXPECT_EQ(rig.card->card().state().transfer.kind, card::TransferKind::None);
    }
}

// On line 7 the interrupt controller gives line 7's vector for a request that went away before
// the CPU took it. Taken for the card's, it would start the next chunk over the one still
// playing; the routine asks the controller and leaves it alone.
TEST(Playback, SpuriousInterruptOnLineSevenIsIgnored) {
    Rig rig;
    card::CardConfig config;
    config.irqLine = 7;
    rig.ctx().irqLine = 7;
    rig.startCard(config);
    const std::vector<uint8_t> data = pattern(12000);
    rig.loadVoiceBuffer(VocBuilder().voice(211, 0, data).terminator().bytes());
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    rig.machine.runFor(50 * pc::kMillisecond);
    rig.record();
    rig.machine.disableInterrupts();
    rig.machine.irq(7).raise(); // a glitch on the line, gone before the acknowledge
    rig.machine.irq(7).lower();
    rig.machine.enableInterrupts();
    EXPECT_EQ(writeTrace(rig.events()),
              (std::vector<std::string>{"int 0f", "out 0020 0b", "iret"}));
    ASSERT_TRUE(rig.runUntilIdle());
    rig.machine.runFor(pc::kMillisecond);
    EXPECT_EQ(rig.sink.samples(), data);
}

// Without a VoiceBuffer (its selector not valid) nothing is read: output ends at once as at a
// terminator, input is refused.
TEST(Playback, NoVoiceBufferIsNeverRead) {
    Rig rig;
    rig.startCard();
    const uint32_t vectorBefore = rig.machine.vector(kVector);
    EXPECT_EQ(rig.call(DriverFunction::StartOutput), 0);
    EXPECT_EQ(rig.ctx().VoiceStatus, 0);
    EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
    rig.expectRunOver(vectorBefore);
    EXPECT_EQ(rig.call(DriverFunction::StartInput, 8000, kFirstBlock, 100), 2);
}

// Chains no well-made file has: each plays what can be played and ends, touching nothing outside
// the VoiceBuffer (a stray access would stop the test with a protection fault).
TEST(Playback, MalformedChainsPlayWithoutAFault) {
    const std::vector<uint8_t> a = pattern(500, 1), b = pattern(300, 2), x = pattern(200, 3);
    const std::vector<uint8_t> sixteenBit(12 + 64, 0x40);
    expectEachPlays({
        {"block length beyond the buffer",
         VocBuilder().voice(211, 0, a).block(1, {211, 0, 1, 2}, 100000).bytes(), a},
        {"first block beyond the buffer",
         VocBuilder().block(1, {211, 0, 1, 2}, 0xFFFFFF).bytes(),
         {}},
        {"header cut off at the end", concat({VocBuilder().voice(211, 0, a).bytes(), {1, 0x10}}),
         a},
        {"no terminator, ends with the buffer", VocBuilder().voice(211, 0, a).bytes(), a},
        {"repeat start without end",
         VocBuilder().repeatStart(3).voice(211, 0, a).terminator().bytes(), a},
        {"repeat end without start",
         VocBuilder().voice(211, 0, a).repeatEnd().voice(211, 0, b).terminator().bytes(),
         concat({a, b})},
        {"continuation first", VocBuilder().continuation(x).voice(211, 0, a).terminator().bytes(),
         a},
        {"continuation after a 16-bit block",
         VocBuilder().voice(211, 0, a).block(9, sixteenBit).continuation(x).terminator().bytes(),
         a},
        {"continuation after an extended block",
         VocBuilder().voice(211, 0, a).block(8, {0, 0, 0, 0}).continuation(x).terminator().bytes(),
         concat({a, x})},
        {"empty continuation",
         VocBuilder().voice(211, 0, a).continuation({}).voice(211, 0, b).terminator().bytes(),
         concat({a, b})},
        {"voice block without samples",
         VocBuilder().voice(131, 0, {}).voice(211, 0, a).terminator().bytes(), a},
        {"voice block of length 1",
         VocBuilder().block(1, {131}).voice(211, 0, a).terminator().bytes(), a},
        {"silence too short", VocBuilder().block(3, {5}).voice(211, 0, a).terminator().bytes(), a},
        {"marker too short", VocBuilder().block(4, {}).voice(211, 0, a).terminator().bytes(), a},
        {"repeat start too short",
         VocBuilder().block(6, {}).voice(211, 0, a).repeatEnd().terminator().bytes(), a},
        {"text of 24-bit length", VocBuilder().voice(211, 0, a).block(5, {}, 0xFFFFFF).bytes(), a},
    });
}

// A marker of 0 makes the output look finished while it still runs; the next Stop ends it.
TEST(Playback, MarkerZeroReadsIdleWhileOutputRuns) {
    Rig rig;
    rig.startCard();
    rig.loadVoiceBuffer(VocBuilder().marker(0).voice(131, 0, pattern(4000)).terminator().bytes());
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    EXPECT_EQ(rig.ctx().VoiceStatus, 0);
    EXPECT_EQ(rig.ctx().ioState, IoState::Output);
    rig.machine.runFor(50 * pc::kMillisecond);
    EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
    EXPECT_EQ(rig.ctx().ioState, IoState::Idle);
}

TEST(Playback, LaterChunkCommandIsIdempotent) {
    for (int c = 0; c < 256; ++c) {
        const uint8_t once = driver::VoiceDriver::laterChunkCommand(uint8_t(c));
        EXPECT_EQ(driver::VoiceDriver::laterChunkCommand(once), once) << c;
    }
}

// A card whose line rises a second time after each acknowledge: the second pulse comes while the
// output routine (or the walk it began) is at work, and is not taken for the end of a chunk, which
// would carry the run on from half-written fields, past the block. Every sample plays once, in
// order, as on a card that pulses once.
TEST(Playback, ALineThatPulsesTwicePlaysEverySampleOnce) {
    const struct {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"a block in three chunks",
         VocBuilder().voice(211, 0, pattern(10000)).terminator().bytes()},
        {"a counted loop of one short block",
         VocBuilder().repeatStart(3).voice(200, 0, pattern(500)).repeatEnd().terminator().bytes()},
        {"silence and continuation", VocBuilder()
                                         .voice(180, 0, pattern(3000))
                                         .silence(500, 180)
                                         .continuation(pattern(5000, 3))
                                         .terminator()
                                         .bytes()},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig once;
        once.startCard();
        Rig twice;
        twice.startCard(card::parseCardSetting("pulse=twice").config);
        const std::vector<uint8_t> heard = twice.play(k.image);
        EXPECT_EQ(heard, once.play(k.image));
        EXPECT_EQ(twice.ctx().ioState, IoState::Idle);
        EXPECT_EQ(twice.ctx().VoiceStatus, driver::kVoiceIdle);
    }
}

// An interrupt the card raised after the last run ended still holds its request at the controller
// when the next run unmasks the line (here the second pulse of the start-up's test, which came
// after the test had let go of the line). The run acknowledges it away first: it plays its block
// from the first sample and ends idle, rather than skip the block and leave VoiceStatus busy with
// nothing running.
TEST(Playback, AnInterruptLeftFromBeforeTheRunIsNotItsFirst) {
    Rig rig;
    rig.startCard(card::parseCardSetting("pulse=twice").config);
    rig.machine.runFor(pc::kMillisecond);
    ASSERT_TRUE(rig.card->card().state().interruptLatched) << "the test's second pulse waits";
    ASSERT_TRUE(rig.machine.pic().state().irr & 1u << kLine);
    const std::vector<uint8_t> image =
        VocBuilder().voice(211, 0, pattern(3000)).terminator().bytes();
    rig.loadVoiceBuffer(image);
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    EXPECT_EQ(rig.ctx().VoiceStatus, driver::kVoiceBusy);
    ASSERT_TRUE(rig.runUntilIdle(pc::kSecond));
    EXPECT_EQ(rig.ctx().ioState, IoState::Idle);
    EXPECT_EQ(rig.sink.samples(), pattern(3000));
}

// A card that stops taking bytes between two chunks: the run ends, VoiceStatus 0.
TEST(Playback, CardThatStopsAnsweringEndsTheRun) {
    Rig rig;
    rig.startCard();
    rig.loadVoiceBuffer(VocBuilder().voice(211, 0, pattern(9000)).terminator().bytes());
    const uint32_t vectorBefore = rig.machine.vector(kVector);
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    rig.machine.runFor(50 * pc::kMillisecond);
    rig.card.reset();
    ScriptedDsp::Script script;
    script.alwaysBusy = true;
    ScriptedDsp stuck(rig.machine, script);
    rig.machine.irq(kLine).raise(); // the chunk's end, as the card signalled it before it stopped
    rig.machine.runFor(pc::kMillisecond);
    const pc::Nanoseconds start = rig.machine.now();
    ASSERT_TRUE(rig.runUntilIdle(pc::kSecond));
    EXPECT_LT(rig.machine.now() - start, 2 * driver::kDspWaitLimit);
    rig.expectRunOver(vectorBefore);
    EXPECT_TRUE(stuck.written().empty());
}

} // namespace
} // namespace drivertest

namespace drivertest {
namespace {

using driver::DriverFunction;

// A file whose second block starts `before` bytes short of the first 64 KiB boundary, so that its
// length field (before 1 to 3) or its 16-bit value (before 4 and 5) lies across the boundary.
struct FieldAcrossBoundary {
    const char* name;
    uint32_t before;
    bool silence; // else a marker
};

class FieldsAcross64KiB : public ::testing::TestWithParam<FieldAcrossBoundary> {};

TEST_P(FieldsAcross64KiB, AreReadThroughTheNextSelector) {
    const FieldAcrossBoundary& p = GetParam();
    Rig rig(1 << 20);
    rig.startCard();
    const std::vector<uint8_t> head = pattern(0x10000 - p.before - 32, 1);
    const std::vector<uint8_t> tail = pattern(100, 9);
    VocBuilder voc;
    voc.voice(0xE9, 0, head);
    if (p.silence)
        voc.silence(300, 0xE9);
    else
        voc.marker(0x1234);
    rig.loadVoiceBuffer(voc.voice(0xE9, 0, tail).terminator().bytes());
    uint16_t statusSeen = 0;
    rig.machine.recorder().setListener([&](const pc::BusEvent&) {
        if (rig.ctx().VoiceStatus != 0xFFFF && rig.ctx().VoiceStatus != 0)
            statusSeen = rig.ctx().VoiceStatus;
    });
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    ASSERT_TRUE(rig.runUntilIdle());
    std::vector<uint8_t> expected = head;
    if (p.silence) expected.insert(expected.end(), 301, head.back());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(rig.sink.samples(), expected);
    if (!p.silence) {
        EXPECT_EQ(statusSeen, 0x1234);
    }
}

INSTANTIATE_TEST_SUITE_P(Offsets, FieldsAcross64KiB,
                         ::testing::Values(FieldAcrossBoundary{"LengthLowByteLast", 1, false},
                                           FieldAcrossBoundary{"LengthMiddle", 2, false},
                                           FieldAcrossBoundary{"LengthHighByteFirst", 3, false},
                                           FieldAcrossBoundary{"MarkerValue", 5, false},
                                           FieldAcrossBoundary{"SilenceLength", 5, true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// The walk of Start output stops on the terminator inside an open loop; Break loop at once must
// end the run there instead of stepping over the terminator, which has no length field.
TEST(Playback, BreakLoopAtOnceOnTheTerminatorEndsTheRun) {
    Rig rig;
    rig.startCard();
    rig.loadVoiceBuffer(VocBuilder().repeatStart(3).terminator().bytes());
    const uint32_t vectorBefore = rig.machine.vector(kVector);
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    EXPECT_EQ(rig.ctx().inLoop, 1);
    EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 1), 0);
    rig.expectRunOver(vectorBefore);
}

} // namespace
} // namespace drivertest
