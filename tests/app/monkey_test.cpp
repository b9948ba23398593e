// The monkey's short run: a few programs on cards with and without faults, a few hundred steps
// each, every invariant checked after every step; the same seed repeating itself step for step;
// and faults planted in the program's state that the checks must catch. The long run is
// scripts/monkey.sh.
#include "driver/driver_context.h"
#include "monkey.h"
#include "platform/win/user/user.h"
#include "program/program.h"

#include <gtest/gtest.h>

namespace {

using apptest::MonkeyOptions;
using apptest::MonkeyResult;
using apptest::runMonkey;

MonkeyOptions options(uint64_t seed) {
    MonkeyOptions o;
    o.seed = seed;
    o.stepsPerRun = 300;
    o.samples = PARVANE_SAMPLES_DIR;
    return o;
}

TEST(Monkey, ShortRunsKeepEveryInvariant) {
    for (const uint64_t seed : {1u, 2u, 3u}) {
        const MonkeyResult r = runMonkey(options(seed), 1500);
        EXPECT_TRUE(r.ok) << r.failure;
        EXPECT_GE(r.runs, 5u) << seed;
        EXPECT_GT(r.plays, 0u) << seed;
        EXPECT_GT(r.boxes, 0u) << seed;
    }
}

// A second seed, for longer: more runs end in a close that asks about unsaved data and then goes
// through file dialogs and overwrite questions (one did at step 15,828 of this seed), under each
// of which the monkey lets time pass as a user reading it would. That time is the user's: the
// close is bounded by what it costs itself, as every step is.
TEST(Monkey, ASecondSeedKeepsEveryInvariantForLonger) {
    MonkeyOptions o = options(77);
    o.stepsPerRun = 400;
    const MonkeyResult r = runMonkey(o, 16000);
    EXPECT_TRUE(r.ok) << r.failure;
    EXPECT_EQ(r.steps, 16000u);
    EXPECT_GT(r.boxes, 1000u);
}

TEST(Monkey, TheSameSeedRepeatsStepForStep) {
    const MonkeyResult first = runMonkey(options(11), 600);
    const MonkeyResult second = runMonkey(options(11), 600);
    ASSERT_TRUE(first.ok) << first.failure;
    EXPECT_EQ(first.digest, second.digest);
    EXPECT_EQ(first.runs, second.runs);
    const MonkeyResult other = runMonkey(options(12), 600);
    EXPECT_NE(first.digest, other.digest);
}

// Each fault is planted at step 50 of the first run and must be reported there.
TEST(Monkey, ChecksCatchPlantedFaults) {
    struct Plant {
        const char* name;
        std::function<void()> fault;
        const char* reported;
    };
    const Plant plants[] = {
        {"paused without playing",
         [] {
             app::appState.isPaused = 1;
             app::appState.isPlaying = 0;
         },
         "paused without playing"},
        {"About greyed",
         [] {
             win::EnableMenuItem(win::GetMenu(app::appState.mainWindow), app::kMenuAbout,
                                 win::MF_BYPOSITION | win::MF_GRAYED);
             win::DrawMenuBar(app::appState.mainWindow);
         },
         "About is greyed"},
        {"menu bar not redrawn",
         [] {
             win::EnableMenuItem(win::GetMenu(app::appState.mainWindow), app::kMenuAbout,
                                 win::MF_BYPOSITION | win::MF_GRAYED);
         },
         "the menu bar shows entry 3"},
        {"a status word left busy",
         [] {
             app::driverContext().ioState = driver::IoState::Idle;
             app::driverContext().VoiceStatus = driver::kVoiceBusy;
         },
         "VoiceStatus says busy"},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.name);
        MonkeyOptions o = options(5);
        o.plant = [&p](uint64_t run, uint64_t step) {
            if (run == 0 && step == 50) p.fault();
        };
        const MonkeyResult r = runMonkey(o, 300);
        ASSERT_FALSE(r.ok);
        EXPECT_NE(r.failure.find(p.reported), std::string::npos) << r.failure;
        EXPECT_NE(r.failure.find("run 0, step 50"), std::string::npos) << r.failure;
    }
}

} // namespace
