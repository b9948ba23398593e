#include "device.h"

#include "stream_timeline.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <optional>
#include <vector>

namespace audio {

namespace {

// Frames handled per step where the device has more than one channel.
constexpr size_t kPiece = 256;

// How much a reopened stream must have moved before it is taken up.
constexpr pc::Nanoseconds kFlowing = 50 * pc::kMillisecond;

// "1.234 s"
std::string secondsText(pc::Nanoseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", double(time) / double(pc::kSecond));
    return text;
}

// Where the module may be, by the running program's own place: this build's modules folder for
// one of this build's programs; else lib/parvane of the prefix it is installed in. Nothing is
// looked for on the library path or in the current directory.
std::vector<std::filesystem::path> moduleCandidates() {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path self = fs::canonical("/proc/self/exe", error);
    if (error) return {};
    const fs::path build = fs::weakly_canonical(PARVANE_BUILD_DIR, error);
    // Paths are compared component by component, so /a/build2 does not count as lying inside
    // /a/build.
    const auto [inBuild, _] = std::mismatch(build.begin(), build.end(), self.begin(), self.end());
    // A failed weakly_canonical leaves build empty, and an empty path matches any program, so
    // error has to be tested as well.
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

struct Device::Link {
    Link(Direction d, size_t ringFrames) : direction(d), ring(ringFrames) {}
    static void service(void* self, float* output, const float* input, unsigned frames,
                        unsigned channels) {
        static_cast<Link*>(self)->serve(output, input, frames, channels);
    }
    // Fills `output` (output) or takes `input`, null for silence (input), of `channels` each.
    void serve(float* output, const float* input, unsigned frames, unsigned channels);
    std::optional<Clock::time_point> failedAt() const { return stream->failedAt(); }

    const Direction direction;
    SpscRing<float> ring;
    std::unique_ptr<ApiStream> stream;
    Clock::time_point startedAt;
    uint64_t pushed = 0; // machine thread
    uint64_t popped = 0; // machine thread
    float held = 0.0f;   // callback thread
    std::atomic<uint64_t> done{0};
    std::atomic<uint64_t> framesHeld{0};
    std::atomic<uint64_t> framesLost{0};
};

void Device::Link::serve(float* output, const float* input, unsigned frames, unsigned channels) {
    float mono[kPiece];
    if (direction == Direction::Output) {
        uint64_t heldFrames = 0;
        for (unsigned at = 0; at < frames;) {
            const unsigned n = std::min<unsigned>(frames - at, kPiece);
            const size_t got = ring.pop(mono, n);
            if (got > 0) held = mono[got - 1];
            std::fill(mono + got, mono + n, held);
            heldFrames += n - got;
            for (unsigned f = 0; f < n; ++f)
                std::fill_n(output + size_t(at + f) * channels, channels, mono[f]);
            at += n;
        }
        // Held frames are counted before the frames done, so that a reader of both never sees a
        // cursor behind the device.
        framesHeld.fetch_add(heldFrames, std::memory_order_release);
    } else {
        uint64_t lost = 0;
        for (unsigned at = 0; at < frames;) {
            const unsigned n = std::min<unsigned>(frames - at, kPiece);
            for (unsigned f = 0; f < n && input == nullptr; ++f) mono[f] = 0.0f;
            for (unsigned f = 0; f < n && input != nullptr; ++f) {
                float sum = 0.0f;
                for (unsigned c = 0; c < channels; ++c) sum += input[size_t(at + f) * channels + c];
                mono[f] = sum / float(channels);
            }
            lost += n - ring.push(mono, n);
            at += n;
        }
        framesLost.fetch_add(lost, std::memory_order_release);
    }
    done.fetch_add(frames, std::memory_order_release);
}

Device::Device(Direction direction, const DeviceConfig& config)
    : direction_(direction), config_(config),
      ringFrames_(size_t(std::max<int64_t>(
          int64_t(config.bufferFrames) * 4,
          int64_t(double(config.ringLength) * config.rateHz / double(pc::kSecond))))),
      rateHz_(config.rateHz) {}

Device::~Device() {
    stopRetrying();
    lastCaptured_.reset();
    link_.reset(); // no callback runs once its stream is gone
}

Opened<Device> Device::open(Direction direction, const DeviceConfig& config) {
    const std::string what =
        direction == Direction::Output ? "no sound output device" : "no sound input device";
    std::unique_ptr<Device> device(new Device(direction, config));
    if (!config.openStream) {
        std::string unloaded;
        device->moduleOpen_ = hostSoundModule(unloaded);
        if (device->moduleOpen_ == nullptr)
            return Opened<Device>::failure(what + " (" + unloaded + ")");
    }
    std::string reasons;
    for (HostApi api : config.apis) {
        std::string why;
        std::unique_ptr<Link> link = device->openLink(api, device->config_, why);
        if (link) {
            device->rateHz_ = link->stream->rateHz();
            device->clockFrom_ = link->startedAt;
            device->link_ = std::move(link);
            device->watchLink();
            return {std::move(device), ""};
        }
        reasons += (reasons.empty() ? "" : "; ") + std::string(apiName(api)) + ": " + why;
    }
    std::string error = reasons.empty() ? what : what + " (" + reasons + ")";
    const bool pulse =
        std::find(config.apis.begin(), config.apis.end(), HostApi::PulseAudio) != config.apis.end();
    if (!config.keepTrying || !pulse) return Opened<Device>::failure(std::move(error));
    // Without a stream from the start: on the clock from now, as after a loss.
    device->downSince_ = device->now();
    device->startRetrying();
    return {std::move(device), std::move(error)};
}

std::unique_ptr<Device::Link> Device::openLink(HostApi api, const DeviceConfig& config,
                                               std::string& why) {
    auto link = std::make_unique<Link>(direction_, ringFrames_);
    Opened<ApiStream> opened;
    if (config.openStream)
        config.openStream(api, direction_, config, &Link::service, link.get(), &opened);
    else
        moduleOpen_(api, direction_, config, &Link::service, link.get(), &opened);
    if (!opened) {
        why = opened.error;
        return nullptr;
    }
    link->stream = std::move(opened.value);
    link->startedAt = now();
    return link;
}

unsigned Device::channels() const {
    return link_ ? link_->stream->channels() : 1;
}

std::string Device::description() const {
    return link_ ? link_->stream->description() : std::string("no device");
}

uint64_t Device::framesIn(Clock::duration span) const {
    if (span <= Clock::duration::zero()) return 0;
    return uint64_t(std::chrono::duration<double>(span).count() * rateHz_);
}

uint64_t Device::downFrames() const {
    return downFrame_ + framesIn(now() - downSince_);
}

uint64_t Device::framesDone() const {
    if (!link_) return downFrames();
    const uint64_t done = base_ + link_->done.load(std::memory_order_acquire);
    // A stream that failed and has not been seen to yet: on the clock since it failed.
    if (const auto failedAt = link_->failedAt()) return done + framesIn(now() - *failedAt);
    return done;
}

uint64_t Device::framesByClock() const {
    if (!link_) return downFrames();
    return clockBase_ + framesIn(now() - clockFrom_);
}

uint64_t Device::framesHeld() const {
    return heldBefore_ + (link_ ? link_->framesHeld.load(std::memory_order_relaxed) : 0);
}

uint64_t Device::framesLost() const {
    return lostBefore_ + (link_ ? link_->framesLost.load(std::memory_order_relaxed) : 0);
}

uint64_t Device::framesWithoutDevice() const {
    if (!link_) return withoutDevice_ + downFrames() - downFrame_;
    if (const auto failedAt = link_->failedAt())
        return withoutDevice_ + framesIn(now() - *failedAt);
    return withoutDevice_;
}

uint64_t Device::losses() const {
    return losses_ + (link_ && link_->failedAt() ? 1 : 0);
}

uint64_t Device::streamErrors() const {
    return errorsBefore_ + (link_ ? link_->stream->errors() : 0);
}

size_t Device::waiting() const {
    return link_ ? link_->ring.level() : 0;
}

uint64_t Device::cursor() const {
    if (!link_) return downFrames();
    const uint64_t queued =
        base_ + link_->pushed + link_->framesHeld.load(std::memory_order_acquire);
    return std::max(queued, framesDone());
}

void Device::put(const float* frames, size_t count) {
    if (!link_ || link_->failedAt()) return; // nobody hears it
    const size_t stored = link_->ring.push(frames, count);
    link_->pushed += stored;
    if (stored < count) link_->framesLost.fetch_add(count - stored, std::memory_order_relaxed);
}

size_t Device::pop(float* frames, size_t count) {
    size_t given = 0;
    // Silence for `n` frames the device never captured.
    auto silence = [&](uint64_t n) {
        n = std::min<uint64_t>(n, count - given);
        if (frames != nullptr) std::fill_n(frames + given, size_t(n), 0.0f);
        given += size_t(n);
        readFrom_ += n;
    };
    // What `link`, whose first frame is frame `base`, captured from readFrom_ on.
    auto fromRing = [&](Link& link, uint64_t base) {
        auto ringHead = [&] {
            return base + link.popped + link.framesLost.load(std::memory_order_acquire);
        };
        // Frames a reopened stream captured before the time the machine has read up to.
        if (ringHead() < readFrom_) link.popped += link.ring.pop(nullptr, readFrom_ - ringHead());
        if (readFrom_ < ringHead()) silence(ringHead() - readFrom_);
        const size_t got = link.ring.pop(frames ? frames + given : nullptr, count - given);
        link.popped += got;
        given += got;
        readFrom_ += got;
    };
    if (link_) {
        fromRing(*link_, base_);
    } else if (lastCaptured_) {
        // The lost stream's last frames are still read, before the silence of the outage.
        fromRing(*lastCaptured_, lastBase_);
        if (lastCaptured_->ring.readable() == 0) lastCaptured_.reset();
    }
    // Without a stream (or with one that failed), the clock's frames are silence.
    if (!link_ || link_->failedAt()) {
        const uint64_t done = framesDone();
        if (done > readFrom_) silence(done - readFrom_);
    }
    return given;
}

void Device::maintain() {
    if (link_) {
        const Clock::time_point at = now();
        if (const auto failedAt = link_->failedAt())
            loseLink(*failedAt, "the sound server went away");
        else if (standsStill(at)) {
            // An input was recorded as silence while it stood still: that time went without a
            // device too. (An output held the machine back meanwhile: nothing played then.)
            if (direction_ == Direction::Input) withoutDevice_ += framesIn(stillFor_);
            loseLink(at, "the sound server stopped answering");
        }
    }
    if (link_) return;
    if (!candidate_) {
        {
            std::lock_guard lock(retryMutex_);
            candidate_ = std::move(reopened_);
        }
        if (!candidate_) return;
        if (retrier_.joinable()) retrier_.join(); // it ends once it has handed the link over
        candidateFrom_ = candidate_->done.load(std::memory_order_acquire);
    }
    // A server that has just started stalls its first streams for a second or two: the stream is
    // taken up once it moves, so that meanwhile the clock keeps the time.
    const uint64_t moved = candidate_->done.load(std::memory_order_acquire) - candidateFrom_;
    if (moved < uint64_t(timeToSamples(kFlowing, rateHz_))) return;
    std::unique_ptr<Link> back = std::move(candidate_);
    // The new stream goes on from where the clock had got to: its newest frame is the present,
    // unless it has delivered more than it can have captured since it opened (a source that
    // delivers ahead of its time), whose first frame is the moment it opened.
    const uint64_t reached = downFrames();
    const uint64_t done = back->done.load(std::memory_order_acquire);
    base_ = reached - std::min({reached, done, framesIn(now() - back->startedAt)});
    withoutDevice_ += reached - downFrame_;
    clockBase_ = reached;
    clockFrom_ = now();
    const pc::Nanoseconds away = samplesToTime(reached - downFrame_, rateHz_);
    link_ = std::move(back);
    watchLink();
    lastCaptured_.reset();
    if (config_.note) {
        const std::string what = direction_ == Direction::Output ? "sound output" : "sound input";
        config_.note(losses_ == 0 ? what + " now on " + link_->stream->description()
                                  : what + " back on " + link_->stream->description() + " after " +
                                        secondsText(away));
    }
}

void Device::watchLink() {
    stillAt_ = link_->done.load(std::memory_order_acquire);
    stillFor_ = Clock::duration::zero();
    lookedAt_ = now();
    moved_ = false;
}

bool Device::standsStill(Clock::time_point at) {
    const uint64_t done = link_->done.load(std::memory_order_acquire);
    if (done != stillAt_) {
        stillAt_ = done;
        stillFor_ = Clock::duration::zero();
        moved_ = true;
    } else {
        stillFor_ += std::clamp(at - lookedAt_, Clock::duration::zero(), kLookGap);
    }
    lookedAt_ = at;
    // A stream that has not started yet is the server's to start (a fresh sink holds its first
    // streams for a second or two).
    if (!moved_ || stillFor_ < kStillLimit) return false;
    if (direction_ == Direction::Output) return true;
    // A source may rest between bursts for longer: it stands still only while nobody answers.
    const auto heard = link_->stream->heardAt();
    return heard && at - *heard >= kStillLimit;
}

void Device::loseLink(Clock::time_point at, const char* why) {
    Link& link = *link_;
    downFrame_ = base_ + link.done.load(std::memory_order_acquire);
    downSince_ = at;
    heldBefore_ += link.framesHeld.load(std::memory_order_relaxed);
    lostBefore_ += link.framesLost.load(std::memory_order_relaxed);
    errorsBefore_ += link.stream->errors();
    ++losses_;
    if (direction_ == Direction::Input) {
        link.stream.reset(); // no callback comes any more: the ring is the machine's alone
        lastCaptured_ = std::move(link_);
        lastBase_ = base_;
    }
    link_.reset();
    if (config_.note)
        config_.note(direction_ == Direction::Output
                         ? "sound output lost (" + std::string(why) +
                               "); playing on to no device until it returns"
                         : "sound input lost (" + std::string(why) +
                               "); recording silence until it returns");
    startRetrying();
}

void Device::startRetrying() {
    if (retrier_.joinable()) return;
    {
        std::lock_guard lock(retryMutex_);
        retryStop_.store(false);
    }
    retrier_ = std::thread([this] { retry(); });
}

void Device::stopRetrying() {
    candidate_.reset();
    {
        std::lock_guard lock(retryMutex_);
        retryStop_.store(true);
    }
    retryWake_.notify_all();
    if (retrier_.joinable()) retrier_.join();
    reopened_.reset();
}

void Device::retry() {
    // Each opening gives up as soon as the device closes, however long the server keeps it
    // waiting.
    DeviceConfig config = config_;
    config.abandon = [this] { return retryStop_.load(); };
    const auto quickUntil = std::chrono::steady_clock::now() + config_.quickFor;
    std::unique_lock lock(retryMutex_);
    while (!retryStop_) {
        lock.unlock();
        std::string why;
        std::unique_ptr<Link> link = openLink(HostApi::PulseAudio, config, why);
        // A stream at another rate would not fit the line of frames the sink and source keep.
        if (link && link->stream->rateHz() != rateHz_) link.reset();
        lock.lock();
        if (link && !retryStop_) {
            reopened_ = std::move(link);
            return;
        }
        if (link) {
            lock.unlock();
            link.reset();
            return;
        }
        const bool quick = std::chrono::steady_clock::now() < quickUntil;
        retryWake_.wait_for(lock, quick ? config_.retryQuickly : config_.retryEvery,
                            [&] { return retryStop_.load(); });
    }
}

} // namespace audio
