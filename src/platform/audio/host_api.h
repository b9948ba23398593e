// What the device asks of a host sound API, and the module that speaks them.
//
// The host APIs (PulseAudio through its own client library, ALSA through RtAudio) live in a
// module of their own, libparvane-host-sound.so, which the device loads the first time it opens
// a stream. Those client libraries and what they pull in (some thirty shared objects) take longer
// to map and relocate than a long render takes to run, and a render, a conversion or an info never
// touches them; so only a program that opens the host's sound pays for them.
//
// The module is found by the running program's own place: in the build's modules folder for a
// program of that build, in lib/parvane of the prefix it is installed in otherwise (never on the
// library path or in the current directory). It is built from the same sources with the same
// compiler as the program, so C++ crosses the boundary as it is.
//
// An ApiStream is one running stream on one API, mono or not as the device would have it; it
// calls the owner's service routine on the API's thread until it is destroyed, and no call runs
// after its destructor returns:
//   output  fill `frames` frames of `channels` interleaved floats at `output`;
//   input   take `frames` frames of `channels` at `input` (null for a hole in the capture, which
//           stands for silence).
// The owner's state that the routine reads must be settled before the stream is opened: the
// first call may come before the opening returns.
#pragma once

#include "opened.h"
#include "paced_stream.h"
#include "platform/pc/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace audio {

enum class HostApi { PulseAudio, Alsa };

class ApiStream;

struct DeviceConfig {
    // Twice the top of what the card's usual rates (up to about 22 kHz) carry, and low enough
    // that resampling to it costs little; the server converts to the sink's own rate.
    uint32_t rateHz = 22050;
    std::vector<HostApi> apis{HostApi::PulseAudio, HostApi::Alsa};
    std::string name;            // empty: the API's default device
    unsigned bufferFrames = 256; // frames per callback asked for
    unsigned latencyMs = 30;     // PulseAudio's whole output buffer
    // Frames the ring holds: enough for a source that hands over seconds at once, ahead of or
    // behind the clock (a server's fixed-latency source delivers two seconds at a time).
    pc::Nanoseconds ringLength = 4 * pc::kSecond;

    // After the stream is lost (its server went away) or, with `keepTrying`, when none could be
    // opened, it is opened again on a thread of the device's own, through the PulseAudio API only
    // (the one whose streams report a loss), until one opens: every `retryQuickly` for the first
    // `quickFor` (a desktop's server that restarts is back within a second or two, and is then
    // taken up at once), every `retryEvery` after that (an opening that finds no server costs a
    // thread and a client's set-up, about a third of a millisecond of a core).
    std::chrono::milliseconds retryEvery{250};
    std::chrono::milliseconds retryQuickly{50};
    std::chrono::milliseconds quickFor{5000};
    bool keepTrying = false;
    // Told once each, on the machine's thread: the stream was lost; it is back.
    std::function<void(const std::string& line)> note;
    // Set by the device for its reopening: an opening that waits on the server gives up as soon
    // as this says so (the device is closing), so that a server that stops answering never holds
    // up a close. Null: an opening waits out its own bound.
    std::function<bool()> abandon;

    // Stand-ins for tests: the opener of the API's stream (null: the host sound module's) and the
    // clock (null: steady_clock).
    std::function<void(HostApi api, Direction direction, const DeviceConfig& config,
                       void (*service)(void*, float*, const float*, unsigned, unsigned), void* self,
                       Opened<ApiStream>* result)>
        openStream;
    std::function<std::chrono::steady_clock::time_point()> clock;
};

class ApiStream {
public:
    using Service = void (*)(void* self, float* output, const float* input, unsigned frames,
                             unsigned channels);

    virtual ~ApiStream() = default;
    virtual uint32_t rateHz() const = 0;
    virtual unsigned channels() const = 0;
    // "PulseAudio: Null Output, 22050 Hz"
    virtual const std::string& description() const = 0;
    // Errors the running stream reported (a server that went away, say).
    virtual uint64_t errors() const = 0;
    // When the running stream failed and stopped calling the service routine, if it has.
    virtual std::optional<std::chrono::steady_clock::time_point> failedAt() const {
        return std::nullopt;
    }
    // When the server last answered the stream's connection, for an API whose server can be
    // asked (a server that is stopped, or held under a debugger, answers nothing but fails
    // nothing either); none where the API cannot say.
    virtual std::optional<std::chrono::steady_clock::time_point> heardAt() const {
        return std::nullopt;
    }
};

// The module's one entry point, with C linkage so that it is found by a plain name: opens and
// starts a stream on `api` into `result`, or says there in a few words why not ("no server", "no
// device named X").
using OpenApiStream = void (*)(HostApi api, Direction direction, const DeviceConfig& config,
                               ApiStream::Service service, void* self, Opened<ApiStream>* result);
inline constexpr const char* kHostSoundModule = "libparvane-host-sound.so";
inline constexpr const char* kOpenApiStreamSymbol = "parvaneOpenApiStream";

inline const char* apiName(HostApi api) {
    return api == HostApi::PulseAudio ? "PulseAudio" : "ALSA";
}

} // namespace audio
