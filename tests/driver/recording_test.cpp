// The recording engine against the emulated card, its ADC reading a known source.
#include "driver_rig.h"
#include "platform/card/sample_sources.h"

#include <gtest/gtest.h>

namespace drivertest {
namespace {

using driver::DriverFunction;
using driver::IoState;
using Transfers = std::vector<std::pair<uint8_t, uint16_t>>;

// A machine ready to record: the card with a source of `sourceBytes` distinct non-zero samples,
// and a zero-filled VoiceBuffer with the header and room for `length` bytes at offset 26, as
// the application's recording buffer has them. Bytes after the room read 0xEE.
struct RecordRig : Rig {
    explicit RecordRig(uint32_t length, card::CardConfig config = {})
        : Rig(16 << 20), sourceData(pattern(length + 64, 11)), source(sourceData) {
        startCard(config).setSource(&source);
        std::vector<uint8_t> image = VocBuilder().bytes();
        image.resize(kFirstBlock + length, 0);
        image.resize(kFirstBlock + length + 16, 0xEE);
        loadVoiceBuffer(image);
    }
    uint16_t start(uint32_t length, uint16_t rate = 12000, uint16_t blockOffset = kFirstBlock) {
        return call(DriverFunction::StartInput, rate, blockOffset, length);
    }
    uint32_t blockLength() {
        return machine.memory().read24(pc::FarPtr{kFirstBlock + 1, voiceSelector});
    }
    std::vector<uint8_t> samples(uint32_t n) { return voiceBytes(kFirstBlock + 6, n); }
    std::vector<uint8_t> sourceBytes(uint32_t n) const {
        return std::vector<uint8_t>(sourceData.begin(), sourceData.begin() + n);
    }

    std::vector<uint8_t> sourceData;
    card::MemorySource source;
};

struct CapacityCase {
    const char* name;
    uint32_t length;
    Transfers chunks;
};

// The whole capacity recorded: chunks of 4064, then 4096, then the rest; the block's length is
// the capacity + 2; nothing after the capacity is touched; the header is the driver's.
TEST(Recording, FillsTheCapacityInChunks) {
    Transfers sixteen = {{0x24, 4064}};
    for (int i = 0; i < 15; ++i) sixteen.emplace_back(0x24, 4096);
    sixteen.emplace_back(0x24, 65532 - 4064 - 15 * 4096);
    const std::vector<CapacityCase> cases = {
        {"length 8", 8, {{0x24, 1}}},
        {"capacity 10000", 10007, {{0x24, 4064}, {0x24, 4096}, {0x24, 1840}}},
        {"capacity 4064", 4071, {{0x24, 4064}}},
        {"capacity 4065", 4072, {{0x24, 4064}, {0x24, 1}}},
        {"length 65539, across 64 KiB", 65539, sixteen},
    };
    for (const CapacityCase& k : cases) {
        SCOPED_TRACE(k.name);
        RecordRig rig(k.length);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        rig.record();
        ASSERT_EQ(rig.start(k.length), 0);
        EXPECT_EQ(rig.ctx().VoiceStatus, 0xFFFF);
        EXPECT_EQ(rig.ctx().ioState, IoState::Input);
        EXPECT_EQ(rig.machine.vector(kVector), rig.driver.inputRoutine());
        ASSERT_TRUE(rig.runUntilIdle());
        rig.machine.runFor(10 * pc::kMillisecond);

        const uint32_t capacity = k.length - 7;
        EXPECT_EQ(transfers(rig.events()), k.chunks);
        EXPECT_EQ(rig.blockLength(), capacity + 2);
        EXPECT_EQ(rig.voiceBytes(kFirstBlock, 1)[0], 1);
        EXPECT_EQ(rig.voiceBytes(kFirstBlock + 4, 2), (std::vector<uint8_t>{173, 0}));
        EXPECT_EQ(rig.samples(capacity), rig.sourceBytes(capacity));
        EXPECT_EQ(rig.voiceBytes(kFirstBlock + 6 + capacity, 1)[0], 0); // the terminator's room
        EXPECT_EQ(rig.voiceBytes(kFirstBlock + k.length, 16), std::vector<uint8_t>(16, 0xEE));
        rig.expectRunOver(vectorBefore);
        EXPECT_EQ(rig.call(DriverFunction::Stop), 1);
    }
}

// Refused with 2, touching no port and no byte of the block.
TEST(Recording, RefusesWhatCannotBeRecordedSafely) {
    const struct {
        const char* name;
        uint32_t length;
        uint16_t rate;
        uint16_t blockOffset;
    } cases[] = {
        {"length 0", 0, 8000, kFirstBlock},
        {"length 7", 7, 8000, kFirstBlock},
        {"rate 3905", 100, 3905, kFirstBlock},
        {"rate 16", 100, 16, kFirstBlock},
        {"rate 0", 100, 0, kFirstBlock},
        {"samples off the 4096-byte alignment", 100, 8000, 27},
        {"block past the buffer's end", 5000, 8000, kFirstBlock},
        {"capacity beyond the 24-bit length", 16777214 + 8, 8000, kFirstBlock},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RecordRig rig(1000);
        const std::vector<uint8_t> before = rig.voiceBytes(0, rig.voiceSize);
        const driver::DriverContext contextBefore = rig.ctx();
        rig.record();
        EXPECT_EQ(rig.start(k.length, k.rate, k.blockOffset), 2);
        EXPECT_TRUE(rig.events().empty());
        EXPECT_TRUE(rig.ctx() == contextBefore);
        EXPECT_EQ(rig.voiceBytes(0, rig.voiceSize), before);
    }
    // The same words, aligned and in the buffer, are accepted: the refusals above are their own.
    RecordRig rig(1000);
    EXPECT_EQ(rig.start(100, 3906), 0);
    EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
}

TEST(Recording, RateGivesTheTimeConstant) {
    const struct {
        uint16_t rate;
        uint8_t timeConstant;
    } cases[] = {{8000, 131},  {3906, 0},    {4000, 6},   {11025, 166},
                 {12000, 173}, {22222, 211}, {65535, 241}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.rate);
        RecordRig rig(100);
        rig.record();
        ASSERT_EQ(rig.start(100, k.rate), 0);
        EXPECT_EQ(rig.ctx().recordTimeConstant, k.timeConstant);
        const auto commands = dspCommands(rig.events());
        ASSERT_FALSE(commands.empty());
        EXPECT_EQ(commands.front(), (DspCommandSeen{0x40, {k.timeConstant}}));
        EXPECT_EQ(rig.voiceBytes(kFirstBlock + 4, 1)[0], k.timeConstant);
        EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
    }
}

// Stop after exactly 1000 bytes of the first chunk: the block's length is 1002, the 1000 samples
// are followed by the 3064 zeros of the copied chunk, and nothing after the chunk is written.
TEST(Recording, StopInsideTheFirstChunk) {
    const uint32_t length = 20000;
    RecordRig rig(length);
    // Mark everything after the first chunk, to see that it stays as it was.
    rig.machine.memory().fill(pc::FarPtr{kFirstBlock + 6 + 4064, rig.voiceSelector}, 0xEE,
                              length - 7 - 4064);
    ASSERT_EQ(rig.start(length, 8000), 0);
    const auto& channel = rig.machine.dma().state().channels[1];
    while (channel.currentCount > 4063 - 1000 && rig.machine.now() < pc::kSecond)
        rig.machine.runFor(5 * pc::kMicrosecond);
    ASSERT_EQ(channel.currentCount, 4063 - 1000);
    const uint32_t vectorBefore = rig.ctx().savedVector;
    EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
    EXPECT_EQ(rig.blockLength(), 1002u);
    std::vector<uint8_t> expected = rig.sourceBytes(1000);
    expected.resize(4064, 0);
    EXPECT_EQ(rig.samples(4064), expected);
    EXPECT_EQ(rig.voiceBytes(kFirstBlock + 6 + 4064, 16), std::vector<uint8_t>(16, 0xEE));
    rig.expectRunOver(vectorBefore);
    EXPECT_EQ(rig.call(DriverFunction::Stop), 1);
}

// Stop while a chunk's end is pending: the chunk's interrupt runs inside Stop. It copies the chunk
// once, starts no new one, and the run ends with the length of what arrived.
TEST(Recording, StopMeetsAPendingChunkInterrupt) {
    const struct {
        const char* name;
        uint32_t length;
        uint32_t arrived;
    } cases[] = {{"the last chunk", 107, 100}, {"the first of three", 10007, 4064}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RecordRig rig(k.length);
        ASSERT_EQ(rig.start(k.length, 12000), 0);
        rig.machine.disableInterrupts();
        rig.machine.runFor(k.arrived * 84 * pc::kMicrosecond + 5 * pc::kMillisecond);
        ASSERT_TRUE(rig.machine.pic().state().irr & 1u << kLine);
        EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
        EXPECT_EQ(rig.ctx().ioState, IoState::Idle);
        EXPECT_EQ(rig.blockLength(), k.arrived + 2);
        EXPECT_EQ(rig.samples(k.arrived), rig.sourceBytes(k.arrived));
        EXPECT_EQ(rig.voiceBytes(kFirstBlock + k.length, 16), std::vector<uint8_t>(16, 0xEE));
        rig.machine.runFor(50 * pc::kMillisecond);
        EXPECT_EQ(rig.card->card().state().transfer.kind, card::TransferKind::None);
    }
}

// A line that pulses twice rises again a few microseconds after the input routine has
// acknowledged it, while the next chunk has only begun. The take is the plain card's byte for
// byte: the same chunks, the same block length, the same samples and nothing written past them,
// for a run that uses up its capacity, one stopped in the middle of a chunk, and a second run
// whose start meets the second pulse left over from the first.
TEST(Recording, ALineThatPulsesTwiceRecordsWhatAPlainOneDoes) {
    const struct {
        const char* name;
        uint32_t length;
        pc::Nanoseconds stopAfter; // 0: until the capacity is used up
        int runs;
    } cases[] = {
        {"capacity 10000", 10007, 0, 1},
        {"length 65539, across 64 KiB", 65539, 0, 1},
        {"stopped in the fourth chunk", 20007, 1200 * pc::kMillisecond, 1},
        {"two runs, one after the other", 10007, 0, 2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        struct Take {
            std::vector<uint8_t> buffer;
            Transfers chunks;
        };
        const auto take = [&](const char* setting) {
            RecordRig rig(k.length, card::parseCardSetting(setting).config);
            Take t;
            for (int run = 0; run < k.runs; ++run) {
                rig.record();
                EXPECT_EQ(rig.start(k.length, 12000), 0);
                if (k.stopAfter == 0) {
                    EXPECT_TRUE(rig.runUntilIdle());
                } else {
                    rig.machine.runFor(k.stopAfter);
                    EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
                }
                rig.machine.runFor(10 * pc::kMillisecond);
                EXPECT_EQ(rig.ctx().ioState, IoState::Idle);
                EXPECT_EQ(rig.ctx().VoiceStatus, driver::kVoiceIdle);
                const Transfers chunks = transfers(rig.events());
                t.chunks.insert(t.chunks.end(), chunks.begin(), chunks.end());
            }
            t.buffer = rig.voiceBytes(0, rig.voiceSize);
            return t;
        };
        const Take once = take("pulse=once");
        const Take twice = take("pulse=twice");
        EXPECT_EQ(twice.chunks, once.chunks);
        EXPECT_TRUE(twice.buffer == once.buffer);
        // The plain take itself holds the source's samples (so the comparison means something).
        RecordRig plain(k.length);
        if (k.runs == 1) {
            EXPECT_EQ(std::vector<uint8_t>(once.buffer.begin() + kFirstBlock + 6,
                                           once.buffer.begin() + kFirstBlock + 6 + 4064),
                      plain.sourceBytes(4064));
        }
    }
}

TEST(Recording, OtherFunctionsDuringARecording) {
    const uint32_t length = 3000;
    RecordRig rig(length);
    ASSERT_EQ(rig.start(length, 12000), 0);
    rig.machine.runFor(50 * pc::kMillisecond);
    const driver::DriverContext before = rig.ctx();
    rig.record();
    EXPECT_EQ(rig.call(DriverFunction::PauseOutput), 1);
    EXPECT_EQ(rig.call(DriverFunction::ContinueOutput), 1);
    EXPECT_EQ(rig.start(length, 12000), 1);
    EXPECT_EQ(rig.call(DriverFunction::StartOutput), 1);
    EXPECT_EQ(rig.call(DriverFunction::BreakLoop, 1), 1);
    EXPECT_TRUE(rig.events().empty());
    EXPECT_TRUE(rig.ctx() == before);
    ASSERT_TRUE(rig.runUntilIdle());
    EXPECT_EQ(rig.blockLength(), length - 7 + 2);
    EXPECT_EQ(rig.samples(length - 7), rig.sourceBytes(length - 7));
}

} // namespace
} // namespace drivertest
