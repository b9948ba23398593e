// The card's ADC fed from the host's input device, in step with emulated time.
//
// The source resamples what the device captured to the rate the card asks for, taking the frames
// that the emulated timeline puts at each read's time (ResamplingSource, OnTimeline). The card's
// ADC runs on the machine's clock, at real time; the device's ring absorbs a source's bursts (a
// fixed-latency source hands over two seconds at once, ahead of its time or behind it).
//
// anchor() ties the machine's present to the newest frame that can already belong to it: what
// has been delivered, but no more than a source capturing in real time can have captured since
// the stream opened (Device::framesByClock()), so that a source that delivers ahead is read from
// its start. The pace (deviceTime()) is the time up to which input has been delivered, but never
// past the clock (emulated time running at real time from the anchor), so that the machine never
// records ahead of time, and never more than kOwedBound behind it, so that a source that delivers
// late or not at all does not hold the machine back for longer. Past that bound the card records
// silence in real time, the timeline slips so that what is delivered later is taken as the
// present (kSlipMargin from it), and `note` says once that the source delivers nothing; while it
// goes on delivering nothing the pace is the clock itself. A pacer keeps the machine a little
// behind deviceTime(), so that what the card asks for has arrived; presentTime() is the clock's own
// time, which a pacer catches up with when the recording stops (Pacer::catchUp()). Input nobody
// reads goes stale and is dropped, so the ring never fills while the card is not recording. Without
// a pacer the first read anchors the timeline.
#pragma once

#include "device.h"
#include "device_stream.h"
#include "opened.h"
#include "paced_stream.h"
#include "platform/card/sample_stream.h"
#include "resampling_source.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace audio {

class DeviceSource : public card::SampleSource, public PacedStream {
public:
    // How long the machine waits for what a source owes before recording silence in its place.
    static constexpr pc::Nanoseconds kOwedBound = 500 * pc::kMillisecond;
    // How far the machine may read past what was delivered (one read's jitter) before the
    // timeline slips.
    static constexpr pc::Nanoseconds kSlipTolerance = 20 * pc::kMillisecond;
    // After a slip the newest frame delivered is read this much later, so that a source that
    // goes on delivering at its new lateness is followed with room for its jitter.
    static constexpr pc::Nanoseconds kSlipMargin = 100 * pc::kMillisecond;

    static Opened<DeviceSource> open(const DeviceConfig& config = {}) {
        return openOnDevice<DeviceSource>(Direction::Input, config,
                                          [&config](std::unique_ptr<Device> d) {
                                              return new DeviceSource(std::move(d), config);
                                          });
    }

    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override {
        if (!source_.timeline().anchored) anchor(time);
        source_.read(out, count, rateHz, time);
    }

    Direction direction() const override { return Direction::Input; }
    void anchor(pc::Nanoseconds now) override {
        const uint64_t frame = std::max(device_->position(),
                                        std::min(device_->framesDone(), device_->framesByClock()));
        source_.anchor(now, frame);
        clockTime_ = now;
        clockWall_ = device_->now();
    }
    pc::Nanoseconds deviceTime() const override {
        const pc::Nanoseconds clock = presentTime();
        // A source that is delivering nothing owes nothing worth waiting for.
        if (slipping_) return clock;
        return std::clamp(source_.timeline().timeAt(device_->framesDone()), clock - kOwedBound,
                          clock);
    }
    pc::Nanoseconds presentTime() const override {
        const auto elapsed = device_->now() - clockWall_;
        return clockTime_ + std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count();
    }
    void advancedTo(pc::Nanoseconds now) override {
        device_->maintain();
        const StreamTimeline& timeline = source_.timeline();
        const int64_t done = int64_t(device_->framesDone());
        const bool past =
            timeline.anchored &&
            timeline.frameAt(now) > done + timeToSamples(kSlipTolerance, device_->rateHz());
        // Still delivering nothing since the last slip, or gone past what came once more.
        slipping_ = past || (slipping_ && done == doneAtSlip_);
        if (past) {
            doneAtSlip_ = done;
            // The machine went on past what was delivered: it heard silence there, and what
            // comes from now on is the present.
            source_.anchor(now + kSlipMargin, uint64_t(done));
            if (!starved_ && note_) note_("the sound input delivers nothing; recording silence");
            starved_ = true;
        }
        source_.advanceTo(now);
    }

    // The source fell more than kOwedBound behind the clock at some time.
    bool starved() const { return starved_; }
    const Device& device() const { return *device_; }
    Device& device() { return *device_; }
    const ResamplingSource::Counts& counts() const { return source_.counts(); }

private:
    DeviceSource(std::unique_ptr<Device> device, const DeviceConfig& config)
        : device_(std::move(device)), source_(*device_, Placement::OnTimeline), note_(config.note) {
    }

    std::unique_ptr<Device> device_;
    ResamplingSource source_;
    std::function<void(const std::string&)> note_;
    bool starved_ = false;
    bool slipping_ = false;  // the machine went past what came, and nothing has come since...
    int64_t doneAtSlip_ = 0; // ...this frame
    pc::Nanoseconds clockTime_ = 0;                   // the clock's origin: this emulated time...
    std::chrono::steady_clock::time_point clockWall_; // ...at this instant
};

} // namespace audio
