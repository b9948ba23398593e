/*
 * Moves the machine toward a goal worked out from the stream's deviceTime(). pump() does this in
 * one bounded step per call and returns how long to wait. catchUp() instead blocks, alternating
 * runs and short sleeps until an input has delivered what it owes. Both anchor the stream first if
 * start() has not been called, since deviceTime() means nothing before that.
 */
#include "pacer.h"

#include <algorithm>
#include <thread>

namespace audio {

Pacer::Pacer(pc::Machine& machine, PacedStream* stream, Config config)
    : machine_(machine), stream_(stream), config_(config) {}

void Pacer::start() {
    if (stream_ != nullptr) stream_->anchor(machine_.now());
    started_ = true;
}

pc::Nanoseconds Pacer::target() const {
    const pc::Nanoseconds lead =
        stream_->direction() == Direction::Output ? config_.lead : -config_.lead;
    return stream_->deviceTime() + lead;
}

std::chrono::nanoseconds Pacer::pump(pc::Nanoseconds notPast) {
    if (!started_) start();
    if (stream_ == nullptr) {
        machine_.runUntil(std::min(notPast, machine_.now() + config_.freeStep));
        return std::chrono::nanoseconds(0);
    }
    const pc::Nanoseconds goal = target();
    // With the default configuration, an output at 1000 ms gives a goal of 1040 ms. A machine at
    // 700 ms is run only to 950 ms, and the remaining 90 ms make pump() return 0, so the caller
    // comes straight back.
    const pc::Nanoseconds step = std::min({goal, machine_.now() + config_.maxStep, notPast});
    if (step > machine_.now()) machine_.runUntil(step);
    stream_->advancedTo(machine_.now());

    const pc::Nanoseconds behind = goal - machine_.now();
    if (behind > config_.maxLag) {
        // Take up from here: the device's present becomes where the machine should be now.
        const pc::Nanoseconds lead =
            stream_->direction() == Direction::Output ? config_.lead : -config_.lead;
        // Taking the lead off again makes the next target() equal the machine's time, so the lag
        // restarts from zero.
        stream_->anchor(machine_.now() - lead);
        ++resyncs_;
        return std::chrono::nanoseconds(0);
    }
    if (behind > 0) return std::chrono::nanoseconds(0);
    return std::chrono::nanoseconds(config_.lead / 2);
}

void Pacer::catchUp(pc::Nanoseconds notPast) {
    if (stream_ == nullptr || stream_->direction() != Direction::Input) return;
    if (!started_) start();
    const pc::Nanoseconds until = std::min(stream_->presentTime(), notPast);
    // The stream's bound ends the wait well before this; it only guards against a stream that
    // keeps none.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (machine_.now() < until) {
        const bool late = std::chrono::steady_clock::now() >= giveUp;
        // Past the deadline the machine runs the rest in one go, without waiting for the input.
        const pc::Nanoseconds to = late ? until : std::min(stream_->deviceTime(), until);
        if (to > machine_.now()) machine_.runUntil(to);
        stream_->advancedTo(machine_.now());
        if (machine_.now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

pc::Nanoseconds Pacer::ahead() const {
    if (stream_ == nullptr || !started_) return 0;
    return machine_.now() - stream_->deviceTime();
}

bool Pacer::reached(pc::Nanoseconds time) const {
    return stream_ == nullptr || (started_ && stream_->deviceTime() >= time);
}

} // namespace audio
