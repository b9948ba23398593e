// Runs the emulated machine in step with a real-time stream.
//
// A tool's loop or the main window's timer calls pump() every few milliseconds. Against an output
// it runs the machine until `lead` of emulated time past what the device has taken to play, so
// that what the card plays next is already queued: the card's chunk boundaries never starve the
// device, and a Stop or halt is heard as soon as the queued lead has played. Against an input it
// runs the machine until `lead` short of what the device has captured, so that what the card asks
// to record has arrived. With no stream (a render to a file) each pump runs a fixed step, as fast
// as the machine goes.
//
// A pump runs at most `maxStep` of emulated time, so that a machine slower than real time (or a
// long stall of the caller) never holds the caller for long. When the machine has fallen more than
// `maxLag` behind where it should be, the stream is anchored afresh at the machine's time: the
// sound skips, rather than the machine racing to catch up for seconds.
//
// pump() returns how long the caller may wait before the next pump without the lead running out.
// Single-threaded: the machine's thread.
#pragma once

#include "paced_stream.h"
#include "platform/pc/machine.h"

#include <chrono>
#include <cstdint>
#include <limits>

namespace audio {

class Pacer {
public:
    static constexpr pc::Nanoseconds kNoBound = std::numeric_limits<pc::Nanoseconds>::max();

    struct Config {
        pc::Nanoseconds lead = 40 * pc::kMillisecond;
        pc::Nanoseconds maxStep = 250 * pc::kMillisecond;
        pc::Nanoseconds maxLag = 500 * pc::kMillisecond;
        pc::Nanoseconds freeStep = 20 * pc::kMillisecond; // per pump without a stream
    };

    // `stream` may be null: then the machine runs free.
    Pacer(pc::Machine& machine, PacedStream* stream, Config config);
    Pacer(pc::Machine& machine, PacedStream* stream) : Pacer(machine, stream, Config{}) {}

    // Anchors the stream at the machine's present time. pump() does it when nobody has.
    void start();
    std::chrono::nanoseconds pump() { return pump(kNoBound); }
    // The same, never running the machine past emulated time `notPast` (a run's time limit or
    // the moment a call is due), so that what happens there happens on time however long the
    // caller stalled.
    std::chrono::nanoseconds pump(pc::Nanoseconds notPast);

    // Against an input: runs the machine up to the stream's present by the clock (presentTime()),
    // that is over what the source still owes for the time before now, as fast as it arrives;
    // the stream's own bound on what it owes ends the wait. Never past `notPast`. A recording
    // that stops (Stop, Ctrl-C) then keeps all that was sounding until that moment. Nothing
    // against an output, or without a stream.
    void catchUp(pc::Nanoseconds notPast = kNoBound);

    // Emulated time the machine is ahead of the device (negative behind); 0 without a stream.
    pc::Nanoseconds ahead() const;
    // True once the device has played (or captured) up to emulated time `time`.
    bool reached(pc::Nanoseconds time) const;
    uint64_t resyncs() const { return resyncs_; }
    bool free() const { return stream_ == nullptr; }

private:
    // Emulated time the machine should be at.
    pc::Nanoseconds target() const;

    pc::Machine& machine_;
    PacedStream* stream_;
    const Config config_;
    bool started_ = false;
    uint64_t resyncs_ = 0;
};

} // namespace audio
