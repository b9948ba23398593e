// The host's sound for a tool or the program: the device if there is one, else the null device.
//
// open() tries the output (or input) device; when there is none, note() holds the one line that
// says so, for the caller to print ("no sound output device (PulseAudio: no server; ALSA: ...)").
// With the configuration's `keepTrying` the stream is then the device all the same, waiting for a
// server on the clock (hasDevice() and note() both); else, and when the host sound module cannot
// be loaded, it is the NullDevice, paced by the wall clock. Either way sink() (output) or source()
// (input) is what the card is wired to and paced() is what the Pacer follows. fallback() is the
// end of the line the caller prints after note().
#pragma once

#include "device_sink.h"
#include "device_source.h"
#include "null_device.h"

#include <memory>
#include <string>

namespace audio {

class HostStream {
public:
    static HostStream open(Direction direction, const DeviceConfig& config = {}) {
        HostStream stream(direction);
        if (direction == Direction::Output) {
            Opened<DeviceSink> opened = DeviceSink::open(config);
            stream.note_ = opened.error;
            stream.output_ = std::move(opened.value);
        } else {
            Opened<DeviceSource> opened = DeviceSource::open(config);
            stream.note_ = opened.error;
            stream.input_ = std::move(opened.value);
        }
        return stream;
    }

    bool hasDevice() const { return output_ || input_; }
    // What happens meanwhile, for the end of the note: "playing to the null sink in real time".
    std::string fallback() const {
        const bool output = direction_ == Direction::Output;
        if (!hasDevice())
            return output ? "playing to the null sink in real time" : "recording silence";
        return std::string(output ? "playing to no device" : "recording silence") +
               " in real time until a sound server appears";
    }
    Device* device() {
        if (output_) return &output_->device();
        if (input_) return &input_->device();
        return nullptr;
    }
    // "" with a device, else why there is none.
    const std::string& note() const { return note_; }
    // "PulseAudio: Null Output, 48000 Hz", or "no device".
    std::string description() const {
        if (output_) return output_->device().description();
        if (input_) return input_->device().description();
        return "no device";
    }

    card::SampleSink& sink() { return output_ ? static_cast<card::SampleSink&>(*output_) : none_; }
    card::SampleSource& source() {
        return input_ ? static_cast<card::SampleSource&>(*input_) : none_;
    }
    PacedStream& paced() {
        if (output_) return *output_;
        if (input_) return *input_;
        return none_;
    }

private:
    explicit HostStream(Direction direction) : direction_(direction), none_(direction) {}

    Direction direction_;
    std::unique_ptr<DeviceSink> output_;
    std::unique_ptr<DeviceSource> input_;
    NullDevice none_;
    std::string note_;
};

} // namespace audio
