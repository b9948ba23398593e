#include "device.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <rtaudio/RtAudio.h>

namespace audio {

namespace {

// Frames handled per step where the device has more than one channel.
constexpr size_t kPiece = 256;

// RtAudio reports errors through one callback for the whole process, with no stream attached.
std::mutex gErrorMutex;
std::string gLastError;
std::atomic<uint64_t> gStreamErrors{0};

void onRtAudioError(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
    gStreamErrors.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard lock(gErrorMutex);
    gLastError = text;
}

std::string takeLastError() {
    const std::lock_guard lock(gErrorMutex);
    std::string text;
    std::swap(text, gLastError);
    return text;
}

// RtAudio's messages name the routine that failed ("RtApiPulse::probeDeviceOpen: error ...");
// the user needs only the reason, on one line.
std::string reasonOf(std::string text) {
    if (const size_t colon = text.find(": "); colon != std::string::npos && text.find("::") < colon)
        text.erase(0, colon + 2);
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text.empty() ? "failed" : text;
}

// ALSA prints its complaints to standard error unless given a handler. It is reached through the
// dynamic loader because it is there only when RtAudio was built with ALSA.
void quietAlsaHandler(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsa() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        if (void* symbol = dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler"))
            reinterpret_cast<SetHandler>(symbol)(&quietAlsaHandler);
    });
}

const char* apiName(HostApi api) { return api == HostApi::PulseAudio ? "PulseAudio" : "ALSA"; }

RtAudio::Api rtApi(HostApi api) { return api == HostApi::PulseAudio ? RtAudio::LINUX_PULSE : RtAudio::LINUX_ALSA; }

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
        const unsigned id = direction == Direction::Output ? rt.getDefaultOutputDevice() : rt.getDefaultInputDevice();
        if (id < count && channelsFor(direction, rt.getDeviceInfo(id)) > 0) return id;
    }
    for (unsigned id = 0; id < count; ++id) {
        const RtAudio::DeviceInfo info = rt.getDeviceInfo(id);
        if (info.probed && channelsFor(direction, info) > 0 &&
            (name.empty() || info.name.find(name) != std::string::npos))
            return id;
    }
    return count;
}

} // namespace

Device::Device(Direction direction, size_t ringFrames) : direction_(direction), ring_(ringFrames) {}

Device::~Device() {
    pulse_.reset(); // no callback runs once it is gone
    if (rtaudio_ && rtaudio_->isStreamOpen()) {
        try {
            if (rtaudio_->isStreamRunning()) rtaudio_->abortStream();
            rtaudio_->closeStream();
        } catch (const RtAudioError&) {
            // The stream is going away either way.
        }
    }
}

Opened<Device> Device::open(Direction direction, const DeviceConfig& config) {
    silenceAlsa();
    const size_t ringFrames = size_t(std::max<int64_t>(
        int64_t(config.bufferFrames) * 4, int64_t(double(config.ringLength) * config.rateHz / double(pc::kSecond))));
    std::string reasons;
    for (HostApi api : config.apis) {
        std::unique_ptr<Device> device(new Device(direction, ringFrames));
        const std::string reason = device->openWith(api, config);
        if (reason.empty()) return {std::move(device), ""};
        reasons += (reasons.empty() ? "" : "; ") + std::string(apiName(api)) + ": " + reason;
    }
    const std::string what = direction == Direction::Output ? "no sound output device" : "no sound input device";
    return Opened<Device>::failure(reasons.empty() ? what : what + " (" + reasons + ")");
}

std::string Device::openPulse(const DeviceConfig& config) {
    PulseStream::Request request;
    request.direction = direction_;
    request.rateHz = config.rateHz;
    request.name = config.name;
    request.bufferFrames = std::max<uint32_t>(2, uint32_t(uint64_t(config.latencyMs) * config.rateHz / 1000));
    request.requestFrames = std::max<uint32_t>(1, config.bufferFrames);
    // A request of at most two fifths of the buffer leaves the server a tenth of it for the sink's
    // own buffer (what twice the request leaves, halved): larger requests would have the sink
    // wake many times for each of ours.
    if (direction_ == Direction::Output)
        request.requestFrames = std::max<uint32_t>(1, std::min(request.requestFrames, request.bufferFrames * 2 / 5));
    // The service routine may run on PulseAudio's thread before open() returns, so what it reads
    // is settled first. The stream's rate is the one asked for: the server converts to the
    // device's own.
    rateHz_ = request.rateHz;
    channels_ = 1;
    Opened<PulseStream> opened = PulseStream::open(request, &Device::servicePulse, this);
    if (!opened) return opened.error;
    pulse_ = std::move(opened.value);
    description_ =
        std::string(apiName(HostApi::PulseAudio)) + ": " + pulse_->deviceName() + ", " + std::to_string(rateHz_) + " Hz";
    return "";
}

std::string Device::openWith(HostApi api, const DeviceConfig& config) {
    if (api == HostApi::PulseAudio) return openPulse(config);
    const RtAudio::Api rt = rtApi(api);
    if (!isCompiled(rt)) return "not available";
    try {
        auto audio = std::make_unique<RtAudio>(rt);
        audio->showWarnings(false);
        const unsigned count = audio->getDeviceCount();
        if (count == 0) return api == HostApi::PulseAudio ? "no server" : "no devices";
        const unsigned id = chooseDevice(*audio, direction_, config.name, count);
        if (id == count) return config.name.empty() ? "no device" : "no device named " + config.name;
        const RtAudio::DeviceInfo info = audio->getDeviceInfo(id);

        std::string reason = "cannot open " + info.name;
        for (unsigned channels = 1; channels <= std::min(2u, channelsFor(direction_, info)); ++channels) {
            RtAudio::StreamParameters parameters;
            parameters.deviceId = id;
            parameters.nChannels = channels;
            RtAudio::StreamOptions options;
            options.streamName = "Parvane";
            unsigned frames = config.bufferFrames;
            const bool output = direction_ == Direction::Output;
            takeLastError();
            try {
                audio->openStream(output ? &parameters : nullptr, output ? nullptr : &parameters, RTAUDIO_FLOAT32,
                                  config.rateHz, &frames, &Device::callback, this, &options, &onRtAudioError);
            } catch (const RtAudioError& e) {
                reason = reasonOf(e.getMessage());
                continue;
            }
            if (!audio->isStreamOpen()) {
                reason = reasonOf(takeLastError());
                continue;
            }
            rateHz_ = audio->getStreamSampleRate();
            channels_ = channels;
            errorsAtOpen_ = gStreamErrors.load(std::memory_order_relaxed);
            audio->startStream();
            if (!audio->isStreamRunning()) {
                reason = reasonOf(takeLastError());
                audio->closeStream();
                continue;
            }
            description_ = std::string(apiName(api)) + ": " + info.name + ", " + std::to_string(rateHz_) + " Hz";
            rtaudio_ = std::move(audio);
            return "";
        }
        return reason;
    } catch (const RtAudioError& e) {
        return reasonOf(e.getMessage());
    }
}

uint64_t Device::framesDone() const {
    const uint64_t done = framesDone_.load(std::memory_order_acquire);
    const auto failedAt = pulse_ ? pulse_->failedAt() : std::nullopt;
    if (!failedAt) return done;
    const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - *failedAt).count();
    return done + uint64_t(std::max(0.0, since) * rateHz_);
}

uint64_t Device::streamErrors() const {
    if (pulse_) return pulse_->errors();
    return gStreamErrors.load(std::memory_order_relaxed) - errorsAtOpen_;
}

size_t Device::push(const float* frames, size_t count) {
    const size_t stored = ring_.push(frames, count);
    pushed_ += stored;
    return stored;
}

void Device::put(const float* frames, size_t count) {
    const size_t stored = push(frames, count);
    if (stored < count) framesLost_.fetch_add(count - stored, std::memory_order_relaxed);
}

size_t Device::pop(float* frames, size_t count) {
    const size_t taken = ring_.pop(frames, count);
    popped_ += taken;
    return taken;
}

void Device::servicePulse(void* self, float* output, const float* input, unsigned frames) {
    static_cast<Device*>(self)->service(output, input, frames);
}

int Device::callback(void* output, void* input, unsigned frames, double, unsigned, void* self) {
    static_cast<Device*>(self)->service(static_cast<float*>(output), static_cast<const float*>(input), frames);
    return 0;
}

void Device::service(float* output, const float* input, unsigned frames) {
    float mono[kPiece];
    if (direction_ == Direction::Output) {
        uint64_t held = 0;
        for (unsigned done = 0; done < frames;) {
            const unsigned n = std::min<unsigned>(frames - done, kPiece);
            const size_t got = ring_.pop(mono, n);
            if (got > 0) held_ = mono[got - 1];
            std::fill(mono + got, mono + n, held_);
            held += n - got;
            for (unsigned f = 0; f < n; ++f)
                std::fill_n(output + size_t(done + f) * channels_, channels_, mono[f]);
            done += n;
        }
        // Held frames are counted before the frames done, so that a reader of both never sees a
        // cursor behind the device.
        framesHeld_.fetch_add(held, std::memory_order_release);
    } else {
        uint64_t lost = 0;
        for (unsigned done = 0; done < frames;) {
            const unsigned n = std::min<unsigned>(frames - done, kPiece);
            for (unsigned f = 0; f < n && input == nullptr; ++f) mono[f] = 0.0f;
            for (unsigned f = 0; f < n && input != nullptr; ++f) {
                float sum = 0.0f;
                for (unsigned c = 0; c < channels_; ++c) sum += input[size_t(done + f) * channels_ + c];
                mono[f] = sum / float(channels_);
            }
            lost += n - ring_.push(mono, n);
            done += n;
        }
        framesLost_.fetch_add(lost, std::memory_order_release);
    }
    framesDone_.fetch_add(frames, std::memory_order_release);
}

} // namespace audio
