/*
 * Runs one mono float stream on PulseAudio's threaded main loop. open() holds the loop's lock
 * while start() connects the context, picks the device and connects the stream, and waitFor() lets
 * go of the lock so that the loop's thread can make progress. After that the work happens in
 * callbacks on that thread: onWrite() and onRead() pass audio to and from the owner's service
 * routine, while the state callbacks and a repeating ping store the times of the first failure and
 * the last answer. Those times are atomics, so failedAt() and heardAt() read them without the
 * lock.
 */
#include "pulse_stream.h"

#include <algorithm>
#include <chrono>
#include <pulse/pulseaudio.h>
#include <thread>

namespace audio {

namespace {

// How long a step of open() may wait on the server.
constexpr auto kAnswerTime = std::chrono::seconds(5);
// How often a running stream asks the server whether it is there, in microseconds.
constexpr pa_usec_t kPingEvery = 250 * PA_USEC_PER_MSEC;

// Zero stands for "not yet" in failedAt_ and heardAt_, so a clock that happens to read zero is
// stored as 1.
int64_t ticksNow() {
    const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
    return now == 0 ? 1 : now;
}

// A sink or source from the server's list: the first whose name or description contains `want`,
// or, with `byName`, the one named exactly so.
struct Lookup {
    // Needed by the callback to wake whoever waits on the loop.
    pa_threaded_mainloop* loop = nullptr;
    std::string want;
    bool byName = false;
    // Set by the list's closing call, whether it ended normally or with an error, so it says that
    // the answer is over and not that something matched.
    bool done = false;
    // Empty until an entry matches; callers test this to tell whether the device was found.
    std::string name;
    std::string description;

    template <typename Info>
    static void onInfo(pa_context*, const Info* info, int eol, void* self) {
        auto& lookup = *static_cast<Lookup*>(self);
        if (eol != 0 || info == nullptr) {
            lookup.done = true;
            pa_threaded_mainloop_signal(lookup.loop, 0);
            return;
        }
        // The library still calls for the entries after a match; they are passed over so that the
        // first one stands.
        if (!lookup.name.empty()) return;
        const std::string name = info->name ? info->name : "";
        const std::string description = info->description ? info->description : name;
        const bool match = lookup.byName ? name == lookup.want
                                         : name.find(lookup.want) != std::string::npos ||
                                               description.find(lookup.want) != std::string::npos;
        if (match) {
            lookup.name = name;
            lookup.description = description;
        }
    }
};

std::string contextError(pa_context* context) {
    return pa_strerror(pa_context_errno(context));
}

} // namespace

// The caller must hold the loop's lock. done() is evaluated under it, so it may read state that
// callbacks write, and the lock is given up only for the sleep, which is when those callbacks can
// run. A false result means either that kAnswerTime passed or that abandon_ asked to stop; callers
// treat the two alike.
template <typename Done>
bool PulseStream::waitFor(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        if (abandon_ && abandon_()) return false;
        // The library signals on every change of state; a short sleep covers a server that
        // answers nothing at all.
        pa_threaded_mainloop_unlock(loop_);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pa_threaded_mainloop_lock(loop_);
    }
    return true;
}

Opened<PulseStream> PulseStream::open(const Request& request, Service service, void* self) {
    std::unique_ptr<PulseStream> stream(new PulseStream(service, self));
    stream->abandon_ = request.abandon;
    stream->loop_ = pa_threaded_mainloop_new();
    if (stream->loop_ == nullptr) return Opened<PulseStream>::failure("cannot start its client");
    pa_threaded_mainloop_lock(stream->loop_);
    const std::string reason = pa_threaded_mainloop_start(stream->loop_) < 0
                                   ? "cannot start its client"
                                   : stream->start(request);
    // Must come before the failure return below: that return destroys the stream, and its
    // destructor stops the loop, which joins the loop's thread and would deadlock with the lock
    // still held.
    pa_threaded_mainloop_unlock(stream->loop_);
    if (!reason.empty()) return Opened<PulseStream>::failure(reason);
    return {std::move(stream), ""};
}

// Runs with the loop's lock held and returns an empty string on success, else the reason. An early
// return leaves whatever was created in the members, for the destructor to release.
std::string PulseStream::start(const Request& request) {
    const bool output = request.direction == Direction::Output;
    context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), request.streamName.c_str());
    if (context_ == nullptr) return "cannot start its client";
    pa_context_set_state_callback(context_, &PulseStream::onContextState, this);
    // Without the no-autospawn flag the client library might launch a server itself instead of
    // reporting that there is none.
    if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return "no server";
    // A failed state ends the wait too, so a refused connection is reported at once rather than
    // after five seconds. The state is therefore read again afterwards to tell the two apart.
    const bool connected = waitFor([&] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!connected) return "the server does not answer";
    if (pa_context_get_state(context_) != PA_CONTEXT_READY) return "no server";

    // The device: the one asked for by name, else the server's default.
    auto list = [&](Lookup& lookup) -> bool {
        lookup.loop = loop_;
        pa_operation* operation =
            output ? pa_context_get_sink_info_list(context_, &Lookup::onInfo<pa_sink_info>, &lookup)
                   : pa_context_get_source_info_list(context_, &Lookup::onInfo<pa_source_info>,
                                                     &lookup);
        if (operation == nullptr) return false;
        const bool answered = waitFor([&] { return lookup.done; });
        // The operation holds a pointer to a Lookup on start()'s stack. Cancelling it keeps a late
        // answer from writing there after start() has returned.
        if (!answered) pa_operation_cancel(operation);
        pa_operation_unref(operation);
        return answered;
    };
    Lookup chosen;
    chosen.want = request.name;
    if (!request.name.empty()) {
        if (!list(chosen)) return "the server does not answer";
        if (chosen.name.empty()) return "no device named " + request.name;
    }

    pa_sample_spec format{PA_SAMPLE_FLOAT32LE, request.rateHz, 1};
    if (!pa_sample_spec_valid(&format))
        return "cannot play at " + std::to_string(request.rateHz) + " Hz";
    stream_ = pa_stream_new(context_, request.streamName.c_str(), &format, nullptr);
    if (stream_ == nullptr) return contextError(context_);
    // Callbacks are installed before the stream is connected, so that no state change or first
    // request for data is missed.
    pa_stream_set_state_callback(stream_, &PulseStream::onStreamState, this);
    const uint32_t frameBytes = uint32_t(pa_frame_size(&format));
    pa_buffer_attr attr{};
    // The value uint32_t(-1) leaves a field to the server's choice; only the fields that matter
    // for the stream's direction are set below.
    attr.maxlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    // Sizes are in bytes, four to a frame. The default 30 ms at 22050 Hz arrives here as 661
    // frames, or 2644 bytes, with a minimum request of 256 frames, or 1024 bytes.
    attr.tlength = output ? request.bufferFrames * frameBytes : uint32_t(-1);
    attr.minreq = output ? request.requestFrames * frameBytes : uint32_t(-1);
    attr.fragsize = output ? uint32_t(-1) : request.requestFrames * frameBytes;
    // The server sizes the sink's own buffer to fit ours, so that the whole of it is what we asked.
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
    const char* device = chosen.name.empty() ? nullptr : chosen.name.c_str();
    int connectResult;
    if (output) {
        pa_stream_set_write_callback(stream_, &PulseStream::onWrite, this);
        connectResult = pa_stream_connect_playback(stream_, device, &attr, flags, nullptr, nullptr);
    } else {
        pa_stream_set_read_callback(stream_, &PulseStream::onRead, this);
        connectResult = pa_stream_connect_record(stream_, device, &attr, flags);
    }
    if (connectResult < 0) return contextError(context_);
    const bool ready = waitFor([&] {
        const pa_stream_state_t state = pa_stream_get_state(stream_);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!ready) return "the server does not answer";
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        const std::string what = device ? chosen.description : std::string("the default device");
        return "cannot open " + what + ": " + contextError(context_);
    }
    // The lock has been held since the state was checked, so no failure can slip in between. From
    // here on noteFailure() records a loss, where before it left the reporting to start().
    running_ = true;
    rateHz_ = pa_stream_get_sample_spec(stream_)->rate;
    // Becoming ready counts as an answer, so heardAt() has a value before the first ping returns.
    heard();
    // The timer fires once; onPingTime() sets it again each time.
    ping_ = pa_context_rttime_new(context_, pa_rtclock_now() + kPingEvery, &PulseStream::onPingTime,
                                  this);

    if (device == nullptr) {
        // The default device's own description, for the line that names it.
        Lookup actual;
        actual.want = pa_stream_get_device_name(stream_) ? pa_stream_get_device_name(stream_) : "";
        // An exact match is needed because one device's name may be contained in another's.
        actual.byName = true;
        // The result is ignored on purpose: the stream already runs, and without an answer the
        // line falls back to the device's bare name.
        list(actual);
        chosen.description = actual.description.empty() ? actual.want : actual.description;
    }
    description_ = std::string(apiName(HostApi::PulseAudio)) + ": " + chosen.description + ", " +
                   std::to_string(rateHz_) + " Hz";
    return "";
}

PulseStream::~PulseStream() {
    // The loop is the first thing open() creates, so without it there is nothing else to release.
    if (loop_ == nullptr) return;
    // Stopping the loop first means no callback runs while the stream and context go away.
    pa_threaded_mainloop_stop(loop_);
    // The timer belongs to the loop's API and has to go before the loop is freed; the stream
    // likewise goes before the context it was made on.
    if (ping_ != nullptr) pa_threaded_mainloop_get_api(loop_)->time_free(ping_);
    if (stream_ != nullptr) {
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
    }
    if (context_ != nullptr) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
}

std::optional<std::chrono::steady_clock::time_point> PulseStream::failedAt() const {
    const int64_t ticks = failedAt_.load(std::memory_order_acquire);
    if (ticks == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

std::optional<std::chrono::steady_clock::time_point> PulseStream::heardAt() const {
    const int64_t ticks = heardAt_.load(std::memory_order_acquire);
    if (ticks == 0) return std::nullopt;
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks));
}

void PulseStream::heard() {
    heardAt_.store(ticksNow(), std::memory_order_release);
}

void PulseStream::onPingTime(pa_mainloop_api*, pa_time_event* event, const struct timeval*,
                             void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    // At most one question is outstanding, so a server that has stopped answering does not gather
    // a queue of them. heardAt() then simply stays at the last answer.
    if (!stream.pingAsked_) {
        // The cheapest question there is; its answer is all that counts.
        if (pa_operation* operation =
                pa_context_get_server_info(stream.context_, &PulseStream::onPingAnswer, self)) {
            stream.pingAsked_ = true;
            // Drops only our reference; the request goes on and its answer still arrives.
            pa_operation_unref(operation);
        }
    }
    // Set again even when nothing was asked, so that pinging resumes once the pending answer
    // comes.
    pa_context_rttime_restart(stream.context_, event, pa_rtclock_now() + kPingEvery);
}

void PulseStream::onPingAnswer(pa_context*, const pa_server_info* info, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    stream.pingAsked_ = false;
    if (info != nullptr) stream.heard(); // null: the connection failed under the question
}

// One lost connection can be reported by both the context and the stream. Each report adds to
// errors_, but the exchange succeeds only while failedAt_ is zero, so the time of the first one is
// kept.
void PulseStream::noteFailure() {
    if (!running_) return; // open() reports it
    errors_.fetch_add(1, std::memory_order_relaxed);
    int64_t well = 0;
    failedAt_.compare_exchange_strong(well, ticksNow(), std::memory_order_acq_rel);
}

void PulseStream::onContextState(pa_context* context, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context))) stream.noteFailure();
    // Signalled on every change, good or bad, and not only on failures.
    pa_threaded_mainloop_signal(stream.loop_, 0);
}

void PulseStream::onStreamState(pa_stream* s, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    if (pa_stream_get_state(s) == PA_STREAM_FAILED) stream.noteFailure();
    pa_threaded_mainloop_signal(stream.loop_, 0);
}

void PulseStream::onWrite(pa_stream* s, size_t bytes, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    // The library may offer less room than was requested, so the request is filled in pieces. If
    // 2644 bytes are wanted and 2048 offered, the first pass writes 512 frames and the second the
    // other 149.
    while (bytes >= sizeof(float)) {
        void* data = nullptr;
        size_t room = bytes;
        if (pa_stream_begin_write(s, &data, &room) < 0 || data == nullptr) return;
        const unsigned frames = unsigned(std::min(room, bytes) / sizeof(float));
        if (frames == 0) {
            // Gives back the buffer that begin_write handed out, since nothing will be written
            // into it.
            pa_stream_cancel_write(s);
            return;
        }
        stream.service_(stream.self_, static_cast<float*>(data), nullptr, frames, 1);
        if (pa_stream_write(s, data, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return;
        bytes -= frames * sizeof(float);
    }
}

// Takes every fragment that is waiting, not just the one announced. Zero bytes means the buffer is
// empty, and then nothing may be dropped; a hole has a length but no data, and must be dropped
// like any other fragment for the reading to move on.
void PulseStream::onRead(pa_stream* s, size_t, void* self) {
    auto& stream = *static_cast<PulseStream*>(self);
    for (;;) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) return;
        // A hole in the capture (data null) is handed on as silence.
        stream.service_(stream.self_, nullptr, static_cast<const float*>(data),
                        unsigned(bytes / sizeof(float)), 1);
        pa_stream_drop(s);
    }
}

} // namespace audio
