// A stand-in for the sound server behind a Device: the streams it opens call the device's service
// routine only when the test says so (deliver() for input, pull() for output), on the test's own
// thread, and the clock is the test's. The server can go away (its running stream fails at the
// clock's present, as a stream whose server died does) and come back; while it is away opening
// fails as with no server. The device's reopening thread opens through it, so it is guarded.
#pragma once

#include "platform/audio/device.h"
#include "platform/audio/host_api.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace audio_test {

class FakeClock {
public:
    using Clock = std::chrono::steady_clock;
    Clock::time_point now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void advance(std::chrono::nanoseconds step) {
        std::lock_guard lock(mutex_);
        now_ += step;
    }

private:
    mutable std::mutex mutex_;
    Clock::time_point now_{std::chrono::seconds(1000)};
};

class FakeServer {
public:
    explicit FakeServer(uint32_t rateHz) : rateHz_(rateHz) {}

    // A configuration whose device opens through this server on this clock.
    audio::DeviceConfig config(FakeClock& clock) {
        audio::DeviceConfig c;
        c.rateHz = rateHz_;
        c.apis = {audio::HostApi::PulseAudio};
        c.retryEvery = std::chrono::milliseconds(1);
        c.clock = [&clock] { return clock.now(); };
        c.openStream = [this, &clock](audio::HostApi, audio::Direction, const audio::DeviceConfig&,
                                      audio::ApiStream::Service service, void* self,
                                      audio::Opened<audio::ApiStream>* result) {
            std::lock_guard lock(mutex_);
            if (!up_) {
                *result = audio::Opened<audio::ApiStream>::failure("no server");
                return;
            }
            auto stream = std::make_unique<Stream>(rateHz_, service, self, clock);
            current_ = stream.get();
            ++opened_;
            *result = {std::move(stream), ""};
        };
        return c;
    }

    // The server goes away: its stream fails now.
    void die() {
        std::lock_guard lock(mutex_);
        up_ = false;
        if (current_) current_->fail();
        current_ = nullptr;
    }
    void comeBack() {
        std::lock_guard lock(mutex_);
        up_ = true;
    }
    int opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }

    // Input: the running stream hands over these frames (null: a hole).
    void deliver(const float* frames, unsigned count) {
        if (Stream* s = running()) s->service(s->self, nullptr, frames, count, 1);
    }
    // Output: the running stream takes `count` frames (nothing without one).
    std::vector<float> pull(unsigned count) {
        std::vector<float> out(count, 0.0f);
        if (Stream* s = running()) s->service(s->self, out.data(), nullptr, count, 1);
        return out;
    }

private:
    struct Stream final : audio::ApiStream {
        Stream(uint32_t rate, Service serve, void* owner, FakeClock& c)
            : rateHz_(rate), service(serve), self(owner), clock(c) {}
        uint32_t rateHz() const override { return rateHz_; }
        unsigned channels() const override { return 1; }
        const std::string& description() const override { return description_; }
        uint64_t errors() const override { return failed_ ? 1 : 0; }
        std::optional<std::chrono::steady_clock::time_point> failedAt() const override {
            std::lock_guard lock(mutex_);
            return failed_;
        }
        void fail() {
            std::lock_guard lock(mutex_);
            failed_ = clock.now();
        }

        uint32_t rateHz_;
        Service service;
        void* self;
        FakeClock& clock;
        std::string description_ = "Fake: Test Device, " + std::to_string(rateHz_) + " Hz";
        mutable std::mutex mutex_;
        std::optional<std::chrono::steady_clock::time_point> failed_;
    };

    Stream* running() {
        std::lock_guard lock(mutex_);
        return current_;
    }

    const uint32_t rateHz_;
    mutable std::mutex mutex_;
    bool up_ = true;
    Stream* current_ = nullptr; // owned by the device that opened it
    int opened_ = 0;
};

} // namespace audio_test
