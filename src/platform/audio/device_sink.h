// The card's DAC heard through the host's output device, in step with emulated time.
//
// The sink resamples the card's runs to the device's rate and places them on the emulated
// timeline (ResamplingSink, OnTimeline) anchored to the frames the device has taken, so that a
// pacer keeping the machine a little ahead of deviceTime() keeps the device's ring a little full:
// chunk boundaries and idle stretches sound as the held sample, and a Stop is heard as soon as the
// queued lead has played. Without a pacer the first write anchors the timeline; a machine run
// faster than real time then overfills the ring, which drops what does not fit. Each advance
// looks after the device (Device::maintain()): a lost stream is said and taken up again.
#pragma once

#include "device.h"
#include "device_stream.h"
#include "opened.h"
#include "paced_stream.h"
#include "platform/card/sample_stream.h"
#include "resampling_sink.h"

#include <memory>
#include <string>

namespace audio {

class DeviceSink : public card::SampleSink, public PacedStream {
public:
    static Opened<DeviceSink> open(const DeviceConfig& config = {}) {
        return openOnDevice<DeviceSink>(Direction::Output, config, [](std::unique_ptr<Device> d) {
            return new DeviceSink(std::move(d));
        });
    }

    void write(const uint8_t* samples, size_t count, uint32_t rateHz,
               pc::Nanoseconds time) override {
        sink_.write(samples, count, rateHz, time);
    }
    void idle(pc::Nanoseconds time) override { sink_.idle(time); }

    Direction direction() const override { return Direction::Output; }
    void anchor(pc::Nanoseconds now) override { sink_.anchor(now, device_->framesDone()); }
    pc::Nanoseconds deviceTime() const override {
        return sink_.timeline().timeAt(device_->framesDone());
    }
    void advancedTo(pc::Nanoseconds now) override {
        device_->maintain();
        sink_.advanceTo(now);
    }

    // True when the device has taken everything queued for it.
    bool drained() const { return device_->waiting() == 0; }
    const Device& device() const { return *device_; }
    Device& device() { return *device_; }
    const ResamplingSink::Counts& counts() const { return sink_.counts(); }

private:
    explicit DeviceSink(std::unique_ptr<Device> device)
        : device_(std::move(device)), sink_(*device_, Placement::OnTimeline) {}

    std::unique_ptr<Device> device_;
    ResamplingSink sink_;
};

} // namespace audio
