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
// With `keepTrying` a device that could not be opened is still made, without a stream, and goes
// on as it would after a loss (below).
//
// Between the machine's thread and the audio callback sits an SpscRing of frames. For output the
// callback takes what is there and, when the ring has run dry, plays the last sample it had again
// (the held sample); for input it stores what was captured and drops what does not fit.
//
// Loss and return. A stream that fails while running (its server went away) is seen at the next
// maintain() on the machine's thread, which says so once through the configuration's note. So is
// a stream that stands still for kStillLimit once it has moved, while the machine looked (a
// server that is stopped, or held under a debugger, fails nothing but answers nothing either):
// an output always moves, since the device feeds it the held sample when there is nothing else;
// an input may rest for seconds between bursts, and counts as standing still only while its
// server does not answer either (ApiStream::heardAt()). From then on the device is without a
// stream and runs on the clock, as the null device does: what is put goes nowhere and input is
// silence, frame for frame in real time, so that the emulation keeps its time. A thread of the
// device's own opens the stream again (DeviceConfig::retryQuickly at first, then retryEvery); once
// the new stream moves (a server that has just started stalls its first streams for a while),
// maintain() takes it up where the clock has got to, on a fresh ring, and says so. Closing the
// device abandons an opening that waits on the server (DeviceConfig::abandon), so that it never
// waits out the opening's own bound.
//
// Counters of frames are exact and run from the device's start, on one line of frames across
// losses (a reopened stream goes on from the frame the clock had reached):
//   framesDone  frames the device has taken (output) or given (input); without a stream, the
//               frames it would have taken in real time
//   framesHeld  output frames the callback had to fill with the held sample
//   framesLost  frames dropped because the ring was full (input: by the callback; output: by put)
//   framesWithoutDevice  frames that passed without a stream (the time of every outage, and for
//               an input the time its stream stood still before it counted as lost)
// Positions: the output's cursor() is the frame index at which the next put frame will be taken
// by the device (pushed + held; without a stream, framesDone); the input's position() that of the
// next frame take() gives. Input the device never captured (an outage, frames the callback
// dropped) reads as silence in its place.
//
// Buffering, which sets both how soon a Stop is heard and how often the host wakes us: PulseAudio
// holds `latencyMs` of output in all and asks for `bufferFrames` at a time (at most half its
// buffer), and hands input over `bufferFrames` at a time; ALSA's callbacks are `bufferFrames`
// long. What is queued in the ring comes on top of that; the pacer's lead bounds it.
//
// Threads: put()/cursor(), take()/skip()/position(), maintain() and the counters on the machine's
// thread; the service routine on the API's; the reopening on the device's own.
#pragma once

#include "frame_stream.h"
#include "host_api.h"
#include "opened.h"
#include "paced_stream.h"
#include "platform/pc/clock.h"
#include "spsc_ring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audio {

// The device is itself the FrameOutput (output) or FrameInput (input) of the sink or source on it.
class Device : public FrameOutput, public FrameInput {
public:
    using Clock = std::chrono::steady_clock;

    // How long a stream that has moved may stand still, while the machine looks, before it
    // counts as lost.
    static constexpr Clock::duration kStillLimit = std::chrono::seconds(1);
    // The most of one gap between two looks that counts towards it: a machine thread that did
    // not look for longer (the process was stopped, say) cannot tell whether the stream moved.
    static constexpr Clock::duration kLookGap = std::chrono::milliseconds(250);

    static Opened<Device> open(Direction direction, const DeviceConfig& config = {});
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device() override;

    Direction direction() const { return direction_; }
    uint32_t rateHz() const override { return rateHz_; }
    unsigned channels() const;
    // "PulseAudio: Null Output, 48000 Hz"; "no device" while without a stream.
    std::string description() const;
    // The clock the device runs on (the configuration's, else steady_clock).
    Clock::time_point now() const { return config_.clock ? config_.clock() : Clock::now(); }
    // A stream is open and well (as of the last maintain()).
    bool connected() const { return link_ != nullptr; }

    // Looks at the stream's health, says a loss or a return, and takes up a reopened stream.
    void maintain();

    // Output. A full ring loses what does not fit (counted in framesLost); without a stream what
    // is put goes nowhere.
    void put(const float* frames, size_t count) override;
    uint64_t cursor() const override;
    // Input. Up to `count` frames that have arrived; skip() drops them.
    size_t take(float* frames, size_t count) override { return pop(frames, count); }
    size_t skip(size_t count) override { return pop(nullptr, count); }
    uint64_t position() const override { return readFrom_; }
    bool exhausted() const override { return false; }
    // Frames in the ring (either direction).
    size_t waiting() const;

    uint64_t framesDone() const;
    // The frame a source that delivers in real time captures (or a sink plays) at this instant,
    // by the clock: where framesDone would be with no buffering at all.
    uint64_t framesByClock() const;
    uint64_t framesHeld() const;
    uint64_t framesLost() const;
    uint64_t framesWithoutDevice() const;
    // Streams lost while running (a failure not yet seen to by maintain() counts too).
    uint64_t losses() const;
    // Errors the running streams reported (a server that went away, say).
    uint64_t streamErrors() const;

private:
    // One opened stream and its ring; the service routine's own object.
    struct Link;

    Device(Direction direction, const DeviceConfig& config);
    uint64_t framesIn(Clock::duration span) const;
    // Opens a stream on `api` into a new link, or says why not.
    std::unique_ptr<Link> openLink(HostApi api, const DeviceConfig& config, std::string& why);
    size_t pop(float* frames, size_t count);
    // The frame the clock has reached without a stream.
    uint64_t downFrames() const;
    // The running stream has stood still too long, as of `at` (a look at it).
    bool standsStill(Clock::time_point at);
    void watchLink();
    void loseLink(Clock::time_point at, const char* why);
    void startRetrying();
    void stopRetrying();
    void retry();

    const Direction direction_;
    const DeviceConfig config_;
    const size_t ringFrames_;
    OpenApiStream moduleOpen_ = nullptr;
    uint32_t rateHz_ = 0;

    // Machine thread.
    std::unique_ptr<Link> link_;         // null without a stream
    std::unique_ptr<Link> candidate_;    // reopened, to be taken up once it moves...
    uint64_t candidateFrom_ = 0;         // ...from this many frames done
    std::unique_ptr<Link> lastCaptured_; // input: a lost link whose ring is still being read
    uint64_t lastBase_ = 0;
    uint64_t base_ = 0;           // frame index of the link's first frame
    uint64_t downFrame_ = 0;      // without a stream: the frame reached when it was lost...
    Clock::time_point downSince_; // ...at this time
    uint64_t readFrom_ = 0;       // input: the next frame take() gives
    uint64_t clockBase_ = 0;      // framesByClock(): this frame...
    Clock::time_point clockFrom_; // ...at this time, while a stream runs
    uint64_t withoutDevice_ = 0;  // frames of outages that are over
    uint64_t heldBefore_ = 0;     // framesHeld and framesLost of links that are gone
    uint64_t lostBefore_ = 0;
    uint64_t errorsBefore_ = 0;
    uint64_t losses_ = 0;
    uint64_t stillAt_ = 0;       // the link's frames done at the last look...
    Clock::duration stillFor_{}; // ...unchanged for this long of looking...
    Clock::time_point lookedAt_; // ...as of then
    bool moved_ = false;         // the link has moved since it was taken up

    // The reopening thread and what it hands over.
    std::thread retrier_;
    std::mutex retryMutex_;
    std::condition_variable retryWake_;
    std::atomic<bool> retryStop_{false};
    std::unique_ptr<Link> reopened_;
};

} // namespace audio
