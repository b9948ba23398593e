// One stream on a PulseAudio server, through the server's own asynchronous client library.
//
// The device reaches PulseAudio this way rather than through RtAudio's blocking wrapper, because
// only here can it say how much the server asks for at a time: the server then wakes its client
// once per request, and a request of tens of milliseconds costs a small share of a core where the
// wrapper's fixed 20 ms requests and its extra thread cost several times as much.
//
// open() connects to the default server (or PULSE_SERVER; a server is never started for us) and
// opens a mono float stream at `rateHz` on the default sink or source, or the first whose name or
// description contains `name`. Buffer, in frames of the stream:
//   output  the server holds `bufferFrames` in all (its queue and the sink's own buffer together)
//           and asks for `requestFrames` at a time;
//   input   the server hands over `requestFrames` at a time.
// PULSE_LATENCY_MSEC, when the user has set it, stands over both (the library applies it).
// Every step that waits on the server gives up after a few seconds, so that a server that stops
// answering never hangs the caller, and at once when the request's `abandon` says so; open() then
// fails with one line that says why. A stream that fails later (the server went away, or killed
// it) stops calling the service routine and says since when (failedAt()), so that its owner can
// keep time without it. A server that stops answering fails nothing: the running stream asks it
// how it is every 250 ms, one question at a time, and says when it last answered (heardAt()).
//
// The service routine (host_api.h) runs on the library's own thread, always with one channel.
// Part of the host sound module.
//
// Threads: open() and the destructor on the owner's thread; the service routine on the library's.
#pragma once

#include "host_api.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_mainloop_api;
struct pa_time_event;
struct pa_server_info;
struct timeval;

namespace audio {

class PulseStream final : public ApiStream {
public:
    struct Request {
        Direction direction = Direction::Output;
        uint32_t rateHz = 48000;
        std::string name;           // empty: the server's default
        uint32_t bufferFrames = 0;  // output: the server's whole buffer
        uint32_t requestFrames = 0; // frames asked for (output) or handed over (input) at a time
        std::string streamName = "Parvane";
        std::function<bool()> abandon; // null: never
    };

    static Opened<PulseStream> open(const Request& request, Service service, void* self);
    PulseStream(const PulseStream&) = delete;
    PulseStream& operator=(const PulseStream&) = delete;
    ~PulseStream() override;

    uint32_t rateHz() const override { return rateHz_; }
    unsigned channels() const override { return 1; }
    // "PulseAudio: Null Output, 22050 Hz"
    const std::string& description() const override { return description_; }
    // Times the stream or its connection failed while running.
    uint64_t errors() const override { return errors_.load(std::memory_order_relaxed); }
    std::optional<std::chrono::steady_clock::time_point> failedAt() const override;
    std::optional<std::chrono::steady_clock::time_point> heardAt() const override;

private:
    PulseStream(Service service, void* self) : service_(service), self_(self) {}
    // Runs the steps of open() with the loop locked; returns "" or why not.
    std::string start(const Request& request);
    // Waits with the loop locked until `done` says so or the deadline passes.
    template <typename Done>
    bool waitFor(Done done);

    static void onContextState(pa_context* context, void* self);
    static void onStreamState(pa_stream* stream, void* self);
    static void onWrite(pa_stream* stream, size_t bytes, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    static void onPingTime(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
                           void* self);
    static void onPingAnswer(pa_context* context, const pa_server_info* info, void* self);
    void heard();
    void noteFailure();

    Service service_;
    void* self_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    pa_time_event* ping_ = nullptr;
    bool pingAsked_ = false; // a question to the server is unanswered (the loop's thread)
    std::function<bool()> abandon_;
    uint32_t rateHz_ = 0;
    std::string description_;
    bool running_ = false; // the stream got ready: a failure from here on is a stream error
    std::atomic<uint64_t> errors_{0};
    std::atomic<int64_t> failedAt_{0}; // steady_clock ticks; 0 while the stream is well
    std::atomic<int64_t> heardAt_{0};  // steady_clock ticks of the server's last answer
};

} // namespace audio
