#include "tools/voc_run.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace tools {

namespace {

// A free run's step of emulated time: long enough to cost little per step, short enough that a
// time limit or Break loop lands close to its time and the end of a run is seen soon after it.
constexpr pc::Nanoseconds kFreeStep = 5 * pc::kMillisecond;

// Where a free step may end: kFreeStep on, or as many whole steps as come before the card's
// next interrupt. The driver's run changes at an interrupt, at a driver call, or in a walk over
// blocks, which runs while the DSP is idle; so while a transfer runs, the steps up to its
// interrupt would see nothing new, and taking them at once ends the run at the very step it
// would have ended at one by one. A long render takes one step a chunk instead of one in 5 ms.
pc::Nanoseconds freeStepEnd(pc::Nanoseconds now, const card::SoundCard* card) {
    const pc::Nanoseconds next = card ? card->nextEvent() : pc::kNever;
    if (next == pc::kNever || next - now < 2 * kFreeStep) return now + kFreeStep;
    return now + (next - now) / kFreeStep * kFreeStep;
}
// The longest a paced run sleeps between pumps, so that Ctrl-C is acted on at once.
constexpr auto kLongestSleep = std::chrono::milliseconds(40);

} // namespace

RunOutcome runVoice(VocSession& session, const RunPlan& plan) {
    using driver::DriverFunction;
    RunOutcome outcome;
    pc::Machine& machine = session.machine();
    app::AppState& app = session.app();
    const bool output = plan.direction == driver::Direction::Output;

    outcome.startResult =
        output ? session.call(DriverFunction::StartOutput, 0, 0, app.firstBlock.offset)
               : session.call(DriverFunction::StartInput, plan.inputRate, app.imageLength,
                              app.firstBlock.offset);
    if (outcome.startResult != driver::kResultOk) return outcome;

    const pc::Nanoseconds start = machine.now();
    if (plan.pacer) plan.pacer->start();
    // A walk that met its end before anything played (the terminator first, a loop that plays
    // nothing) leaves the output routine installed until Stop, with the status word idle; the
    // run is over then as well.
    auto running = [&] {
        const driver::DriverContext& c = session.context();
        if (c.ioState == driver::IoState::Idle) return false;
        return !(output && c.endOfData != 0);
    };
    auto installed = [&] { return session.context().ioState != driver::IoState::Idle; };

    while (running()) {
        const pc::Nanoseconds elapsed = machine.now() - start;
        if (plan.cancelled && plan.cancelled()) {
            outcome.wasCancelled = true;
            break;
        }
        if (elapsed >= plan.limit) {
            outcome.reachedLimit = true;
            break;
        }
        if (plan.breakLoopAt && !outcome.breakLoopCalled && elapsed >= *plan.breakLoopAt) {
            outcome.breakLoopCalled = true;
            outcome.breakLoopResult = session.call(DriverFunction::BreakLoop, plan.breakMode);
            continue;
        }
        // Never past the limit or the break time, so that both land where they were asked.
        pc::Nanoseconds until = start + plan.limit;
        if (plan.breakLoopAt && !outcome.breakLoopCalled)
            until = std::min(until, start + *plan.breakLoopAt);
        if (plan.pacer) {
            const auto wait = plan.pacer->pump(until);
            std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(wait, kLongestSleep));
        } else {
            machine.runUntil(std::min(until, freeStepEnd(machine.now(), session.card())));
        }
        if (plan.progress) plan.progress(machine.now() - start);
    }
    // A recording stopped early keeps what was sounding up to the moment it was stopped.
    if (outcome.wasCancelled && !output && plan.pacer) plan.pacer->catchUp(start + plan.limit);
    if (installed()) session.call(DriverFunction::Stop);
    outcome.elapsed = machine.now() - start;
    return outcome;
}

} // namespace tools
