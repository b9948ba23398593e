#include "device.h"

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <vector>

namespace audio {

namespace {

// Frames handled per step where the device has more than one channel.
constexpr size_t kPiece = 256;

// Where the module may be, by the running program's own place: this build's modules folder for
// one of this build's programs; else lib/parvane of the prefix it is installed in. Nothing is
// looked for on the library path or in the current directory.
std::vector<std::filesystem::path> moduleCandidates() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    if (error) return {};
    const fs::path build = fs::weakly_canonical(PARVANE_BUILD_DIR, error);
    const auto [inBuild, _] = std::mismatch(build.begin(), build.end(), self.begin(), self.end());
    if (!error && inBuild == build.end()) return {fs::path(PARVANE_MODULE_DIR) / kHostSoundModule};
    const fs::path dir = self.parent_path();
    return {(dir / PARVANE_MODULE_FROM_BIN / kHostSoundModule).lexically_normal(),
            (dir / PARVANE_MODULE_FROM_LIBEXEC / kHostSoundModule).lexically_normal()};
}

// The module's entry point, loaded once for the process and kept; null with `why` set when it
// cannot be loaded.
OpenApiStream hostSoundModule(std::string& why) {
    static std::once_flag once;
    static OpenApiStream entry = nullptr;
    static std::string failure;
    std::call_once(once, [] {
        failure = std::string("the host sound module ") + kHostSoundModule + " is not installed";
        for (const std::filesystem::path& path : moduleCandidates()) {
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error)) continue;
            void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                const char* text = dlerror();
                failure = "the host sound module cannot be loaded: " +
                          std::string(text ? text : path.string());
                return;
            }
            entry = reinterpret_cast<OpenApiStream>(dlsym(module, kOpenApiStreamSymbol));
            if (entry == nullptr) failure = path.string() + " is not the host sound module";
            return;
        }
    });
    why = failure;
    return entry;
}

} // namespace

Device::Device(Direction direction, size_t ringFrames) : direction_(direction), ring_(ringFrames) {}

Device::~Device() {
    stream_.reset(); // no callback runs once it is gone
}

Opened<Device> Device::open(Direction direction, const DeviceConfig& config) {
    const std::string what =
        direction == Direction::Output ? "no sound output device" : "no sound input device";
    std::string unloaded;
    const OpenApiStream openStream = hostSoundModule(unloaded);
    if (openStream == nullptr) return Opened<Device>::failure(what + " (" + unloaded + ")");
    const size_t ringFrames = size_t(std::max<int64_t>(
        int64_t(config.bufferFrames) * 4,
        int64_t(double(config.ringLength) * config.rateHz / double(pc::kSecond))));
    std::string reasons;
    for (HostApi api : config.apis) {
        std::unique_ptr<Device> device(new Device(direction, ringFrames));
        Opened<ApiStream> opened;
        openStream(api, direction, config, &Device::serviceStream, device.get(), &opened);
        if (opened) {
            device->stream_ = std::move(opened.value);
            device->rateHz_ = device->stream_->rateHz();
            device->channels_ = device->stream_->channels();
            return {std::move(device), ""};
        }
        reasons += (reasons.empty() ? "" : "; ") + std::string(apiName(api)) + ": " + opened.error;
    }
    return Opened<Device>::failure(reasons.empty() ? what : what + " (" + reasons + ")");
}

uint64_t Device::framesDone() const {
    const uint64_t done = framesDone_.load(std::memory_order_acquire);
    const auto failedAt = stream_->failedAt();
    if (!failedAt) return done;
    const double since =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - *failedAt).count();
    return done + uint64_t(std::max(0.0, since) * rateHz_);
}

uint64_t Device::streamErrors() const {
    return stream_->errors();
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

void Device::serviceStream(void* self, float* output, const float* input, unsigned frames,
                           unsigned channels) {
    static_cast<Device*>(self)->service(output, input, frames, channels);
}

void Device::service(float* output, const float* input, unsigned frames, unsigned channels) {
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
                std::fill_n(output + size_t(done + f) * channels, channels, mono[f]);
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
                for (unsigned c = 0; c < channels; ++c)
                    sum += input[size_t(done + f) * channels + c];
                mono[f] = sum / float(channels);
            }
            lost += n - ring_.push(mono, n);
            done += n;
        }
        framesLost_.fetch_add(lost, std::memory_order_release);
    }
    framesDone_.fetch_add(frames, std::memory_order_release);
}

} // namespace audio
