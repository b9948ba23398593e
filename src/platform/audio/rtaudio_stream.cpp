/*
 * Opens one host audio stream through RtAudio and passes each of its callbacks to a service
 * routine. The static open() builds the object and start() settles API, device and channel count,
 * then fills in what the accessors report; on the way up an empty reason string means success.
 * Failures arrive both as exceptions and through an error callback, which leaves its text and a
 * count in process-wide variables.
 */
#include "rtaudio_stream.h"

#include <algorithm>
#include <atomic>
#include <dlfcn.h>
#include <mutex>
#include <rtaudio/RtAudio.h>
#include <vector>

namespace audio {

namespace {

// RtAudio reports errors through one callback for the whole process, with no stream attached.
std::mutex gErrorMutex;
// Guarded by gErrorMutex; empty when nothing was reported since the last take.
std::string gLastError;
// Only grows. A stream remembers the value at its opening and reports the difference.
std::atomic<uint64_t> gStreamErrors{0};

// Keeps the newest error's text only; warnings neither count nor replace it.
void onRtAudioError(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
    // Relaxed is enough: the count orders no other data, and the text has its mutex.
    gStreamErrors.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard lock(gErrorMutex);
    gLastError = text;
}

// Swapping empties the stored text, so one message is not reported for two failures.
std::string takeLastError() {
    const std::lock_guard lock(gErrorMutex);
    std::string text;
    std::swap(text, gLastError);
    return text;
}

// RtAudio's messages name the routine that failed ("RtApiPulse::probeDeviceOpen: error ...");
// the user needs only the reason, on one line.
std::string reasonOf(std::string text) {
    // The prefix goes only when "::" stands before the first ": ", so "error: device busy" stays
    // whole.
    if (const size_t colon = text.find(": "); colon != std::string::npos && text.find("::") < colon)
        text.erase(0, colon + 2);
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    // Must not be empty: open() and start() read an empty reason as success.
    return text.empty() ? "failed" : text;
}

// ALSA prints its complaints to standard error unless given a handler. It is looked up in the
// library RtAudio loaded, if any: it is there only when RtAudio was built with ALSA.
void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        // RTLD_NOLOAD gives a handle only if the library is in the process already; it loads
        // nothing.
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
        if (alsa == nullptr) return;
        if (void* symbol = dlsym(alsa, "snd_lib_error_set_handler"))
            reinterpret_cast<SetHandler>(symbol)(&quietAlsaHandler);
        dlclose(alsa); // only drops the reference taken above; RtAudio's stays
    });
}

RtAudio::Api rtApi(HostApi api) {
    return api == HostApi::PulseAudio ? RtAudio::LINUX_PULSE : RtAudio::LINUX_ALSA;
}

// Asked for an API it was built without, RtAudio turns to another one, so start() checks this
// before constructing it.
bool isCompiled(RtAudio::Api api) {
    std::vector<RtAudio::Api> apis;
    RtAudio::getCompiledApi(apis);
    return std::find(apis.begin(), apis.end(), api) != apis.end();
}

unsigned channelsFor(Direction direction, const RtAudio::DeviceInfo& info) {
    return direction == Direction::Output ? info.outputChannels : info.inputChannels;
}

// The device to use: the default, or the first whose name contains `name`. Returns the count of
// devices when there is none.
unsigned chooseDevice(RtAudio& rt, Direction direction, const std::string& name, unsigned count) {
    if (name.empty()) {
        const unsigned id = direction == Direction::Output ? rt.getDefaultOutputDevice()
                                                           : rt.getDefaultInputDevice();
        // The default counts only if its id is in range and it has channels in this direction;
        // otherwise the scan below takes the first probed device that has, since an empty name
        // matches any.
        if (id < count && channelsFor(direction, rt.getDeviceInfo(id)) > 0) return id;
    }
    for (unsigned id = 0; id < count; ++id) {
        const RtAudio::DeviceInfo info = rt.getDeviceInfo(id);
        if (info.probed && channelsFor(direction, info) > 0 &&
            (name.empty() || info.name.find(name) != std::string::npos))
            return id;
    }
    // One past the last id, so it cannot be mistaken for a device.
    return count;
}

} // namespace

RtAudioStream::RtAudioStream(Service service, void* self) : service_(service), self_(self) {}

Opened<ApiStream> RtAudioStream::open(HostApi api, Direction direction, const DeviceConfig& config,
                                      Service service, void* self) {
    silenceAlsa();
    std::unique_ptr<RtAudioStream> stream(new RtAudioStream(service, self));
    std::string reason;
    try {
        reason = stream->start(api, direction, config);
    } catch (const RtAudioError& e) {
        // Catches what start() does not handle itself, such as an exception from the device
        // queries or startStream().
        reason = reasonOf(e.getMessage());
    }
    if (!reason.empty()) return Opened<ApiStream>::failure(reason);
    return {std::move(stream), ""};
}

// Returns "" once the stream runs, else the reason. The RtAudio object stays a local until then,
// so a failure on any path destroys it and leaves rtaudio_ null.
std::string RtAudioStream::start(HostApi api, Direction direction, const DeviceConfig& config) {
    const RtAudio::Api rt = rtApi(api);
    if (!isCompiled(rt)) return "not available";
    auto audio = std::make_unique<RtAudio>(rt);
    audio->showWarnings(false);
    const unsigned count = audio->getDeviceCount();
    if (count == 0) return api == HostApi::PulseAudio ? "no server" : "no devices";
    const unsigned id = chooseDevice(*audio, direction, config.name, count);
    if (id == count) return config.name.empty() ? "no device" : "no device named " + config.name;
    const RtAudio::DeviceInfo info = audio->getDeviceInfo(id);

    std::string reason = "cannot open " + info.name;
    // One channel first, then two; a device with a single channel gets one attempt.
    for (unsigned channels = 1; channels <= std::min(2u, channelsFor(direction, info));
         ++channels) {
        RtAudio::StreamParameters parameters;
        parameters.deviceId = id;
        parameters.nChannels = channels;
        RtAudio::StreamOptions options;
        options.streamName = "Parvane";
        // RtAudio may write the size it chose back into this, so each attempt starts again from
        // the configured one.
        unsigned frames = config.bufferFrames;
        const bool output = direction == Direction::Output;
        // Throws away older text, so that a message read below was reported during this attempt.
        takeLastError();
        // What the callback reads is settled before the stream can start.
        channels_ = channels;
        try {
            audio->openStream(output ? &parameters : nullptr, output ? nullptr : &parameters,
                              RTAUDIO_FLOAT32, config.rateHz, &frames, &RtAudioStream::callback,
                              this, &options, &onRtAudioError);
        } catch (const RtAudioError& e) {
            reason = reasonOf(e.getMessage());
            continue;
        }
        // With an error callback set, a failed open can return normally; the stream's state shows
        // it and the callback has the text.
        if (!audio->isStreamOpen()) {
            reason = reasonOf(takeLastError());
            continue;
        }
        // The rate the stream really has, which may differ from the configured one.
        rateHz_ = audio->getStreamSampleRate();
        // Taken after the open, so errors of failed attempts are left out while those from
        // starting the stream on count.
        errorsAtOpen_ = gStreamErrors.load(std::memory_order_relaxed);
        audio->startStream();
        if (!audio->isStreamRunning()) {
            reason = reasonOf(takeLastError());
            // The next attempt uses the same RtAudio object, which holds one stream at a time.
            audio->closeStream();
            continue;
        }
        description_ =
            std::string(apiName(api)) + ": " + info.name + ", " + std::to_string(rateHz_) + " Hz";
        rtaudio_ = std::move(audio);
        return "";
    }
    // After several attempts this is the last one's reason.
    return reason;
}

// rtaudio_ is null when start() failed. Once closeStream() is done the service routine is no
// longer called, so the owner must keep what self_ points to until then.
RtAudioStream::~RtAudioStream() {
    if (!rtaudio_ || !rtaudio_->isStreamOpen()) return;
    try {
        // abortStream() drops queued output, where stopStream() would play it out first.
        if (rtaudio_->isStreamRunning()) rtaudio_->abortStream();
        rtaudio_->closeStream();
    } catch (const RtAudioError&) {
        // The stream is going away either way.
    }
}

// With 3 errors in the process at opening and 5 now, this gives 2, whichever stream they came
// from.
uint64_t RtAudioStream::errors() const {
    return gStreamErrors.load(std::memory_order_relaxed) - errorsAtOpen_;
}

// Runs on RtAudio's thread. `self` is the stream given to openStream(), while stream.self_ is the
// service's own pointer. Only one direction is opened, so the other buffer is null.
int RtAudioStream::callback(void* output, void* input, unsigned frames, double, unsigned,
                            void* self) {
    auto& stream = *static_cast<RtAudioStream*>(self);
    stream.service_(stream.self_, static_cast<float*>(output), static_cast<const float*>(input),
                    frames, stream.channels_);
    // Zero keeps the stream running; other values tell RtAudio to stop it.
    return 0;
}

} // namespace audio
