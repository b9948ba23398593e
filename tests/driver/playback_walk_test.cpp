// The playback engine's walk on emulated time: every block it visits costs the processor's time,
// a long walk hands the machine back after its slice and goes on, markers inside passes show in
// VoiceStatus while the walk is under way, and Stop and Break loop meet such a walk.
//
// Timeline of a walk-bound chain: Start output walks kWalkSlice (250 blocks) and returns with the
// walk under way; each machine boundary after that carries it on by one slice more.
#include "driver_rig.h"

#include <gtest/gtest.h>
#include <set>

namespace drivertest {
namespace {

using driver::DriverFunction;
using driver::IoState;
using driver::kWalkSlice;
using driver::kWalkStepCost;

struct WalkCase {
    const char* name;
    std::vector<uint8_t> image;
    // Least share of the emulated time the walk itself takes: high where the chain is all blocks
    // and no sound, nothing where chunks and their interrupts take most of it.
    double walkShareAtLeast = 0;
};

std::vector<WalkCase> walkBoundChains() {
    const std::vector<uint8_t> one = pattern(1);
    return {
        {"an endless loop of one sample and 20000 markers",
         VocBuilder()
             .repeatStart(0xFFFF)
             .voice(211, 0, one)
             .markers(20000)
             .repeatEnd()
             .terminator()
             .bytes(),
         0.9},
        {"0xFFFE passes over 300 texts",
         VocBuilder()
             .repeatStart(0xFFFE)
             .block(5, {0})
             .markers(299)
             .repeatEnd()
             .voice(211, 0, one)
             .terminator()
             .bytes(),
         0.9},
        {"a counted silent loop inside an endless one",
         VocBuilder()
             .repeatStart(0xFFFF)
             .voice(211, 0, one)
             .repeatStart(1000)
             .markers(500)
             .repeatEnd()
             .repeatEnd()
             .terminator()
             .bytes(),
         0.9},
        {"0xFFFE passes of a marker and one sample",
         VocBuilder()
             .repeatStart(0xFFFE)
             .marker(3)
             .voice(211, 0, one)
             .repeatEnd()
             .terminator()
             .bytes(),
         0},
    };
}

// Whatever the chain, the walk visits at most one block per kWalkStepCost of emulated time, and a
// run of the machine ends within a slice of where it was asked to; on a chain that is all blocks,
// the walk goes on at close to that pace rather than stalling.
TEST(PlaybackWalk, VisitsAtMostOneBlockPerStepCostOfEmulatedTime) {
    constexpr pc::Nanoseconds kStep = 5 * pc::kMillisecond;
    constexpr pc::Nanoseconds kRun = 2 * pc::kSecond;
    // A slice ends at the first step past it; a handler that starts a chunk adds its port accesses.
    constexpr pc::Nanoseconds kOvershoot = kWalkSlice + kWalkStepCost + 200 * pc::kMicrosecond;
    for (const WalkCase& k : walkBoundChains()) {
        SCOPED_TRACE(k.name);
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(k.image);
        const uint64_t stepsBefore = rig.driver.walkSteps();
        const pc::Nanoseconds start = rig.machine.now();
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        EXPECT_LE(rig.machine.now() - start, kOvershoot);
        pc::Nanoseconds latest = 0;
        while (rig.machine.now() - start < kRun) {
            const pc::Nanoseconds target = rig.machine.now() + kStep;
            rig.machine.runUntil(target);
            latest = std::max(latest, rig.machine.now() - target);
        }
        EXPECT_LE(latest, kOvershoot);
        const pc::Nanoseconds elapsed = rig.machine.now() - start;
        const double steps = double(rig.driver.walkSteps() - stepsBefore);
        const double mostSteps = double(elapsed) / double(kWalkStepCost);
        EXPECT_LE(steps, mostSteps);
        EXPECT_GE(steps, k.walkShareAtLeast * mostSteps);
        EXPECT_EQ(rig.ctx().ioState, IoState::Output);
        EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
    }
}

// A counted loop over 600 markers, twice: while the walk is under way VoiceStatus shows the
// marker it has just passed, rising through a pass and starting low again in the next; the voice
// block after the loop plays with the last marker's value showing, and the run ends at 0.
TEST(PlaybackWalk, MarkersInsidePassesSetTheStatus) {
    Rig rig;
    rig.startCard();
    const std::vector<uint8_t> after = pattern(2000, 4);
    rig.loadVoiceBuffer(VocBuilder()
                            .repeatStart(1)
                            .markers(600, 1)
                            .repeatEnd()
                            .voice(211, 0, after)
                            .terminator()
                            .bytes());
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    EXPECT_TRUE(rig.driver.isWalkUnderWay());
    std::vector<uint16_t> seen{rig.ctx().VoiceStatus};
    while (rig.driver.isWalkUnderWay()) {
        rig.machine.runFor(pc::kMillisecond / 2);
        if (rig.ctx().VoiceStatus != seen.back()) seen.push_back(rig.ctx().VoiceStatus);
    }
    ASSERT_GE(seen.size(), 4u);
    int fallsBack = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 1);
        EXPECT_LE(seen[i], 600);
        if (i > 0 && seen[i] < seen[i - 1]) ++fallsBack;
    }
    EXPECT_EQ(fallsBack, 1); // the second pass
    EXPECT_EQ(seen.back(), 600);
    EXPECT_TRUE(rig.card->card().state().transfer.isRunning());
    ASSERT_TRUE(rig.runUntilIdle());
    rig.machine.runFor(pc::kMillisecond);
    EXPECT_EQ(rig.sink.samples(), after);
    EXPECT_EQ(rig.ctx().ioState, IoState::Idle);
}

// An endless loop of a short voice block and 5000 markers. Stop while the walk is under way ends
// the run and nothing of the walk goes on; Break loop while it is under way ends the loop: mode 0
// at its repeat end, mode 1 by searching on from the block the walk was about to visit.
TEST(PlaybackWalk, StopAndBreakLoopMeetAWalkUnderWay) {
    const std::vector<uint8_t> body = pattern(50, 5), after = pattern(400, 6);
    const auto image = VocBuilder()
                           .repeatStart(0xFFFF)
                           .voice(211, 0, body)
                           .markers(5000)
                           .repeatEnd()
                           .voice(211, 0, after)
                           .terminator()
                           .bytes();
    {
        SCOPED_TRACE("Stop");
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(image);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        ASSERT_TRUE(rig.runUntil([&] { return rig.driver.isWalkUnderWay(); }));
        EXPECT_EQ(rig.call(DriverFunction::Stop), 0);
        EXPECT_FALSE(rig.driver.isWalkUnderWay());
        rig.expectRunOver(vectorBefore);
        const uint64_t steps = rig.driver.walkSteps();
        const size_t samples = rig.sink.samples().size();
        rig.machine.runFor(100 * pc::kMillisecond);
        EXPECT_EQ(rig.driver.walkSteps(), steps);
        EXPECT_EQ(rig.sink.samples().size(), samples);
    }
    for (const uint16_t mode : {uint16_t(0), uint16_t(1)}) {
        SCOPED_TRACE(mode);
        Rig rig;
        rig.startCard();
        rig.loadVoiceBuffer(image);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
        // Into the markers of the first pass, after its voice block.
        ASSERT_TRUE(rig.runUntil([&] {
            const uint16_t marker = rig.ctx().VoiceStatus;
            return marker > 100 && marker <= 5000;
        }));
        ASSERT_TRUE(rig.driver.isWalkUnderWay());
        EXPECT_EQ(rig.call(DriverFunction::BreakLoop, mode), 0);
        ASSERT_TRUE(rig.runUntilIdle());
        rig.machine.runFor(pc::kMillisecond);
        EXPECT_EQ(rig.sink.samples(), concat({body, after}));
        rig.expectRunOver(vectorBefore);
    }
}

// Pause while the walk is under way stops the walk where it is, as it halts a transfer: nothing
// the walk would start plays while the run is paused. Continue takes the walk up again, and the
// voice block after the loop plays whole.
TEST(PlaybackWalk, PauseHoldsAWalkUnderWay) {
    Rig rig;
    rig.startCard();
    const std::vector<uint8_t> after = pattern(300, 7);
    rig.loadVoiceBuffer(VocBuilder()
                            .repeatStart(3)
                            .markers(600, 1)
                            .repeatEnd()
                            .voice(211, 0, after)
                            .terminator()
                            .bytes());
    const uint32_t vectorBefore = rig.machine.vector(kVector);
    ASSERT_EQ(rig.call(DriverFunction::StartOutput), 0);
    ASSERT_TRUE(rig.driver.isWalkUnderWay());
    EXPECT_EQ(rig.call(DriverFunction::PauseOutput), 0);
    const uint64_t steps = rig.driver.walkSteps();
    rig.machine.runFor(100 * pc::kMillisecond);
    EXPECT_EQ(rig.driver.walkSteps(), steps) << "the walk waits";
    EXPECT_TRUE(rig.sink.samples().empty()) << "a paused run plays nothing";
    EXPECT_EQ(rig.ctx().ioState, IoState::Output);

    EXPECT_EQ(rig.call(DriverFunction::ContinueOutput), 0);
    ASSERT_TRUE(rig.runUntilIdle());
    rig.machine.runFor(pc::kMillisecond);
    EXPECT_GT(rig.driver.walkSteps(), steps);
    EXPECT_EQ(rig.sink.samples(), after);
    rig.expectRunOver(vectorBefore);
}

} // namespace
} // namespace drivertest
