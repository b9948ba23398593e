// A recording from start to finish, as the program makes one: a recording buffer from the global
// heap, the driver recording into its first block from the card's ADC, and the seal that finds
// the recorded length, writes the terminator and shrinks the block in place.
#include "driver_rig.h"
#include "platform/card/sample_sources.h"
#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "program/app_state.h"
#include "voice/voice_buffer.h"

#include <gtest/gtest.h>

namespace voice {
namespace {

using driver::DriverFunction;
using drivertest::pattern;
using drivertest::Rig;

// The largest block the heap gives is 10042 bytes: a capacity of 10007 for the request's
// length, of which the driver fills 10000.
win::KernelConfig smallHeap() {
    win::KernelConfig k;
    k.heapSize = 1 << 20;
    k.largestBlock = 10042;
    return k;
}

struct SealRig {
    explicit SealRig(std::vector<uint8_t> sourceBytes)
        : rig(win::machineConfig(smallHeap()).extendedMemory), kernel(rig.machine, smallHeap()),
          source(std::move(sourceBytes)) {
        rig.startCard().setSource(&source);
        EXPECT_EQ(createVoiceBuffer(app, rig.ctx()), 1);
        EXPECT_EQ(app.imageLength, 10007u);
        EXPECT_EQ(rig.ctx().voiceBuffer, app.imageStart);
    }
    uint16_t start() {
        rig.call(DriverFunction::Speaker, 0);
        return rig.call(DriverFunction::StartInput, 12000, app.firstBlock.offset, app.imageLength);
    }
    pc::Memory& memory() { return rig.machine.memory(); }
    uint32_t blockLength() { return memory().read24(pc::hugeAdvance(app.firstBlock, 1)); }

    Rig rig;
    win::ScopedKernel kernel;
    card::MemorySource source;
    app::AppState app;
};

TEST(RecordAndSeal, TrailingZerosAreDroppedAndTheBlockShrinksInPlace) {
    std::vector<uint8_t> heard = pattern(10000, 21);
    std::fill(heard.end() - 300, heard.end(), 0); // the last 300 samples are silence at 0
    SealRig s(heard);
    const pc::FarPtr start = s.app.imageStart;
    ASSERT_EQ(s.start(), 0);
    ASSERT_TRUE(s.rig.runUntilIdle());
    EXPECT_EQ(s.blockLength(), 10002u); // the driver's own count: the whole capacity

    sealRecording(s.app, s.rig.ctx());
    const uint32_t n = 9700;
    EXPECT_EQ(s.blockLength(), n + 2);
    EXPECT_EQ(s.app.imageLength, n + 33);
    EXPECT_EQ(s.memory().read8(pc::hugeAdvance(s.app.sampleData, n)), 0);
    EXPECT_EQ(s.memory().read8(pc::hugeAdvance(s.app.sampleData, n - 1)), heard[n - 1]);
    EXPECT_EQ(s.app.imageStart, start);
    EXPECT_EQ(win::GlobalSize(s.app.voiceHandle), n + 34);
    std::vector<uint8_t> recorded(n);
    s.memory().copyOut(recorded.data(), s.app.sampleData, n);
    EXPECT_EQ(recorded, std::vector<uint8_t>(heard.begin(), heard.begin() + n));
}

// Stopped after some samples: the stopped chunk's zeros are not counted, so the seal agrees with
// the driver's own length field.
TEST(RecordAndSeal, StoppedRecordingSealsToWhatArrived) {
    SealRig s(pattern(10000, 22));
    ASSERT_EQ(s.start(), 0);
    s.rig.machine.runFor(400 * pc::kMillisecond); // into the second chunk
    ASSERT_EQ(s.rig.call(DriverFunction::Stop), 0);
    const uint32_t driverCount = s.blockLength() - 2;
    EXPECT_GT(driverCount, 4064u);
    EXPECT_LT(driverCount, 10000u);
    sealRecording(s.app, s.rig.ctx());
    EXPECT_EQ(s.blockLength(), driverCount + 2);
    EXPECT_EQ(s.app.imageLength, driverCount + 33);
    EXPECT_EQ(s.memory().read8(pc::hugeAdvance(s.app.sampleData, driverCount)), 0);
    EXPECT_EQ(win::GlobalSize(s.app.voiceHandle), driverCount + 34);
}

} // namespace
} // namespace voice
