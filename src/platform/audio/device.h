// The host's audio device, one direction per stream: PulseAudio through its own client library
// (PulseStream), ALSA through RtAudio, both in the host sound module (host_api.h), loaded the
// first time a device is opened.
//
// open() tries the host APIs in the order given (PulseAudio first, then ALSA) and the default
// device of each, or the first whose name contains `name`; it asks for mono float frames at the
// configured rate. It fails with one line that says why for each API tried ("no sound output
// device (PulseAudio: no server; ALSA: ...)"), or that the module cannot be loaded, which a tool
// prints before falling back to the null sink. ALSA's own messages on standard error and
// RtAudio's warnings are silenced; errors of a running stream are counted instead of printed.
//
// Between the machine's thread and the audio callback sits an SpscRing of frames. For output the
// callback takes what is there and, when the ring has run dry, plays the last sample it had again
// (the held sample); for input it stores what was captured and drops what does not fit. Counters
// of frames are exact and run from the stream's start:
//   framesDone  frames the device has taken (output) or given (input); after a failure of the
//               stream, the frames it would have taken since in real time
//   framesHeld  output frames the callback had to fill with the held sample
//   framesLost  frames dropped because the ring was full (input: by the callback; output: by put)
// Positions: the output's writeCursor() is the frame index at which the next pushed frame will
// be taken by the device (pushed + held); the input's readPosition() that of the next popped frame.
//
// Buffering, which sets both how soon a Stop is heard and how often the host wakes us: PulseAudio
// holds `latencyMs` of output in all and asks for `bufferFrames` at a time (at most half its
// buffer), and hands input over `bufferFrames` at a time; ALSA's callbacks are `bufferFrames`
// long. What is queued in the ring comes on top of that; the pacer's lead bounds it.
//
// Threads: push()/writeCursor() or pop()/readPosition() on the machine's thread, the counters from
// anywhere.
#pragma once

#include "frame_stream.h"
#include "host_api.h"
#include "opened.h"
#include "paced_stream.h"
#include "platform/pc/clock.h"
#include "spsc_ring.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace audio {

// The device is itself the FrameOutput (output) or FrameInput (input) of the sink or source on it.
class Device : public FrameOutput, public FrameInput {
public:
    static Opened<Device> open(Direction direction, const DeviceConfig& config = {});
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() override;

    Direction direction() const { return direction_; }
    uint32_t rateHz() const override { return rateHz_; }
    unsigned channels() const { return channels_; }
    // "PulseAudio: Null Output, 48000 Hz"
    const std::string& description() const { return stream_->description(); }

    // Output.
    size_t push(const float* frames, size_t count);
    uint64_t writeCursor() const { return pushed_ + framesHeld_.load(std::memory_order_acquire); }
    // Input. pop() with null `frames` drops them.
    size_t pop(float* frames, size_t count);
    uint64_t readPosition() const { return popped_ + framesLost_.load(std::memory_order_acquire); }
    // Frames in the ring (either direction).
    size_t waiting() const { return ring_.level(); }

    // FrameOutput: a full ring loses what does not fit (counted in framesLost).
    void put(const float* frames, size_t count) override;
    uint64_t cursor() const override { return writeCursor(); }
    // FrameInput.
    size_t take(float* frames, size_t count) override { return pop(frames, count); }
    size_t skip(size_t count) override { return pop(nullptr, count); }
    uint64_t position() const override { return readPosition(); }
    bool exhausted() const override { return false; }

    // A PulseAudio stream that failed while running (its server went away) is taken on by the
    // wall clock from then on, as the null device is, so that a run paced by it still ends.
    uint64_t framesDone() const;
    uint64_t framesHeld() const { return framesHeld_.load(std::memory_order_relaxed); }
    uint64_t framesLost() const { return framesLost_.load(std::memory_order_relaxed); }
    // Errors the running stream reported (a server that went away, say).
    uint64_t streamErrors() const;

private:
    Device(Direction direction, size_t ringFrames);
    static void serviceStream(void* self, float* output, const float* input, unsigned frames,
                              unsigned channels);
    // Fills `output` (output) or takes `input`, null for silence (input), of `channels` each.
    void service(float* output, const float* input, unsigned frames, unsigned channels);

    const Direction direction_;
    uint32_t rateHz_ = 0;
    unsigned channels_ = 1;
    std::unique_ptr<ApiStream> stream_;
    SpscRing<float> ring_;
    uint64_t pushed_ = 0; // machine thread
    uint64_t popped_ = 0; // machine thread
    float held_ = 0.0f;   // callback thread
    std::atomic<uint64_t> framesDone_{0};
    std::atomic<uint64_t> framesHeld_{0};
    std::atomic<uint64_t> framesLost_{0};
};

} // namespace audio
