// The card's ADC fed from the host's input device, in step with emulated time.
//
// The source resamples what the device captured to the rate the card asks for, taking the frames
// that the emulated timeline, anchored to the frames the device has captured, puts at each read's
// time (ResamplingSource, OnTimeline). A pacer keeps the machine a little behind deviceTime(), so
// that what the card asks for has arrived; input nobody reads goes stale and is dropped, so the
// ring never fills while the card is not recording. Without a pacer the first read anchors the
// timeline to what has been captured by then.
#pragma once

#include "device.h"
#include "device_stream.h"
#include "opened.h"
#include "paced_stream.h"
#include "platform/card/sample_stream.h"
#include "resampling_source.h"

#include <memory>
#include <string>

namespace audio {

class DeviceSource : public card::SampleSource, public PacedStream {
public:
    static Opened<DeviceSource> open(const DeviceConfig& config = {}) {
        return openOnDevice<DeviceSource>(Direction::Input, config, [](std::unique_ptr<Device> d) {
            return new DeviceSource(std::move(d));
        });
    }

    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override {
        if (!source_.timeline().anchored) anchor(time);
        source_.read(out, count, rateHz, time);
    }

    Direction direction() const override { return Direction::Input; }
    void anchor(pc::Nanoseconds now) override { source_.anchor(now, device_->framesDone()); }
    pc::Nanoseconds deviceTime() const override {
        return source_.timeline().timeAt(device_->framesDone());
    }
    void advancedTo(pc::Nanoseconds now) override { source_.advanceTo(now); }

    const Device& device() const { return *device_; }
    const ResamplingSource::Counts& counts() const { return source_.counts(); }

private:
    explicit DeviceSource(std::unique_ptr<Device> device)
        : device_(std::move(device)), source_(*device_, Placement::OnTimeline) {}

    std::unique_ptr<Device> device_;
    ResamplingSource source_;
};

} // namespace audio
