// Carrying one run of the driver, output or input, from its start to its end.
//
// The run starts with Start output (from the image's first block) or Start input (into it, at a
// rate and for the image's capacity), and then the machine runs: free, in fixed steps of
// emulated time, or paced against a real-time stream by a Pacer. It ends when the driver's run
// ends (its ioState idle again, or its walk at its end before anything played; a marker of value
// 0 in VoiceStatus does not end it), when the time limit of emulated time has passed, or when
// `cancelled` says so; the driver's Stop then takes down whatever is still installed. Break loop
// can be called at a given emulated time.
#pragma once

#include "driver/voice_driver.h"
#include "platform/audio/pacer.h"
#include "tools/voc_session.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tools {

struct RunPlan {
    driver::Direction direction = driver::Direction::Output;
    uint16_t inputRate = 8000;                  // Hz, input only
    pc::Nanoseconds limit = 600 * pc::kSecond;  // emulated time from the start
    std::optional<pc::Nanoseconds> breakLoopAt; // from the start
    uint16_t breakMode = 0;
    audio::Pacer* pacer = nullptr;                         // null: as fast as the machine goes
    std::function<bool()> cancelled;                       // polled between steps
    std::function<void(pc::Nanoseconds elapsed)> progress; // after every step
};

struct RunOutcome {
    uint16_t startResult = 0;    // the driver's answer to the start request
    pc::Nanoseconds elapsed = 0; // emulated time from the start to the run's end
    bool reachedLimit = false;   // stopped at the limit
    bool wasCancelled = false;   // stopped because `cancelled` said so
    bool breakLoopCalled = false;
    uint16_t breakLoopResult = 0;
};

RunOutcome runVoice(VocSession& session, const RunPlan& plan);

} // namespace tools
