// A stand-in for the sound server behind a Device: the streams it opens call the device's service
// routine only when the test says so (deliver() for input, pull() for output), on the test's own
// thread, and the clock is the test's. The server can go away (its running stream fails at the
// clock's present, as a stream whose server died does) and come back; while it is away opening
// fails as with no server. It can also stop answering (freeze(), a server that is stopped): its
// stream then fails nothing but says when it was last heard from, and an opening waits until the
// server answers again (thaw()) or the device abandons it, or 20 s of real time pass, which
// counts as a fault (timedOut()). The device's reopening thread opens through it, so it is
// guarded.
#pragma once

#include "platform/audio/device.h"
#include "platform/audio/host_api.h"

#include <chrono>
#include <condition_variable>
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
        c.retryQuickly = std::chrono::milliseconds(1);
        c.clock = [&clock] { return clock.now(); };
        clock_ = &clock;
        c.openStream = [this, &clock](audio::HostApi, audio::Direction,
                                      const audio::DeviceConfig& asked,
                                      audio::ApiStream::Service service, void* self,
                                      audio::Opened<audio::ApiStream>* result) {
            std::unique_lock lock(mutex_);
            if (frozen_) {
                ++waiting_;
                const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                bool abandoned = false;
                while (frozen_ && !abandoned && std::chrono::steady_clock::now() < bound) {
                    wake_.wait_for(lock, std::chrono::milliseconds(1));
                    abandoned = asked.abandon && asked.abandon();
                }
                --waiting_;
                if (frozen_) {
                    ++(abandoned ? abandoned_ : timedOut_);
                    *result =
                        audio::Opened<audio::ApiStream>::failure("the server does not answer");
                    return;
                }
            }
            if (!up_) {
                *result = audio::Opened<audio::ApiStream>::failure("no server");
                return;
            }
            auto stream = std::make_unique<Stream>(*this, rateHz_, service, self, clock);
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
    // The server stops answering, as of the clock's present, and answers again.
    void freeze() {
        std::lock_guard lock(mutex_);
        frozen_ = true;
        frozenAt_ = clock_->now();
    }
    void thaw() {
        {
            std::lock_guard lock(mutex_);
            frozen_ = false;
        }
        wake_.notify_all();
    }
    int opened() const {
        std::lock_guard lock(mutex_);
        return opened_;
    }
    // Openings waiting now on the frozen server; ended by the device's abandon; ended by the
    // bound instead.
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int abandoned() const {
        std::lock_guard lock(mutex_);
        return abandoned_;
    }
    int timedOut() const {
        std::lock_guard lock(mutex_);
        return timedOut_;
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
        Stream(FakeServer& s, uint32_t rate, Service serve, void* owner, FakeClock& c)
            : server(s), rateHz_(rate), service(serve), self(owner), clock(c) {}
        // The device drops a stream that stood still: the server has no running stream then.
        ~Stream() override {
            std::lock_guard lock(server.mutex_);
            if (server.current_ == this) server.current_ = nullptr;
        }
        uint32_t rateHz() const override { return rateHz_; }
        unsigned channels() const override { return 1; }
        const std::string& description() const override { return description_; }
        uint64_t errors() const override { return failed_ ? 1 : 0; }
        std::optional<std::chrono::steady_clock::time_point> failedAt() const override {
            std::lock_guard lock(mutex_);
            return failed_;
        }
        std::optional<std::chrono::steady_clock::time_point> heardAt() const override {
            std::lock_guard lock(server.mutex_);
            return server.frozen_ ? server.frozenAt_ : clock.now();
        }
        void fail() {
            std::lock_guard lock(mutex_);
            failed_ = clock.now();
        }

        FakeServer& server;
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
    std::condition_variable wake_;
    FakeClock* clock_ = nullptr;
    bool up_ = true;
    bool frozen_ = false;
    FakeClock::Clock::time_point frozenAt_;
    Stream* current_ = nullptr; // owned by the device that opened it
    int opened_ = 0;
    int waiting_ = 0;
    int abandoned_ = 0;
    int timedOut_ = 0;
};

} // namespace audio_test
