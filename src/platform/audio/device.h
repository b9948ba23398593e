// The host's audio device, one direction per stream: PulseAudio through its own client library
// (PulseStream), ALSA through RtAudio.
//
// open() tries the host APIs in the order given (PulseAudio first, then ALSA) and the default
// device of each, or the first whose name contains `name`; it asks for mono float frames at the
// configured rate. It fails with one line that says why for each API tried ("no sound output
// device: PulseAudio: no server; ALSA: ..."), which a tool prints before falling back to the null
// sink. ALSA's own messages on standard error and RtAudio's warnings are silenced; errors of a
// running stream are counted instead of printed.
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

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "frame_stream.h"
#include "opened.h"
#include "paced_stream.h"
#include "platform/pc/clock.h"
#include "pulse_stream.h"
#include "spsc_ring.h"

class RtAudio;

namespace audio {

enum class HostApi { PulseAudio, Alsa };

struct DeviceConfig {
    // Twice the top of what the card's usual rates (up to about 22 kHz) carry, and low enough
    // that resampling to it costs little; the server converts to the sink's own rate.
    uint32_t rateHz = 22050;
    std::vector<HostApi> apis{HostApi::PulseAudio, HostApi::Alsa};
    std::string name;                              // empty: the API's default device
    unsigned bufferFrames = 256;                   // frames per callback asked for
    unsigned latencyMs = 30;                       // PulseAudio's whole output buffer
    pc::Nanoseconds ringLength = 2 * pc::kSecond;  // frames the ring holds
};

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
    const std::string& description() const { return description_; }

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
    // Opens and starts the stream on one API; returns "" or why not.
    std::string openWith(HostApi api, const DeviceConfig& config);
    std::string openPulse(const DeviceConfig& config);
    static int callback(void* output, void* input, unsigned frames, double streamTime, unsigned status,
                        void* self);
    static void servicePulse(void* self, float* output, const float* input, unsigned frames);
    // Fills `output` (output) or takes `input`, null for silence (input).
    void service(float* output, const float* input, unsigned frames);

    const Direction direction_;
    uint32_t rateHz_ = 0;
    unsigned channels_ = 1;
    std::string description_;
    std::unique_ptr<RtAudio> rtaudio_;
    std::unique_ptr<PulseStream> pulse_;
    SpscRing<float> ring_;
    uint64_t pushed_ = 0; // machine thread
    uint64_t popped_ = 0; // machine thread
    float held_ = 0.0f;   // callback thread
    uint64_t errorsAtOpen_ = 0;
    std::atomic<uint64_t> framesDone_{0};
    std::atomic<uint64_t> framesHeld_{0};
    std::atomic<uint64_t> framesLost_{0};
};

} // namespace audio
