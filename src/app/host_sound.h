// The program's sound on the host: the card's DAC on the host's output device for the whole run,
// its ADC on the host's input device while a recording runs, and the pacer that keeps the
// emulated machine in step with the one of the two that the card is using.
//
// The output is opened at once; without an output device the card plays to no device, paced by
// the wall clock, and `note` is told so. The input is opened when the driver starts a recording
// and closed when the recording ends, so that the host's microphone is in use only then; without
// an input device the card records silence in real time, and `note` is told so once for the whole
// run. A sound server that goes away is said once and taken up again by itself when it is back
// (Device); one that was not there at the start is taken up once it appears, by the output for the
// next Play and by the input for the next Start.
//
// When the driver is about to stop a recording, catchUpInput() runs the machine over what the
// input still owes for the time up to that moment (Pacer::catchUp()), so that the take lasts from
// Start to Stop.
//
// pump() is the window's idle hook: it first follows the driver's state (a recording under way
// or not), then runs the machine against the stream that sets the pace. While output plays the
// machine runs a little ahead of what the device has played, so that the card's next samples
// are always queued; while input is recorded it runs a little behind what the device has
// captured, so that what the card asks for has arrived. Each change of pace anchors the stream
// afresh at the machine's present time.
//
// Single-threaded: the window's thread, which owns the machine.
#pragma once

#include "driver/driver_context.h"
#include "platform/audio/device.h"
#include "platform/audio/host_stream.h"
#include "platform/audio/pacer.h"
#include "platform/card/sound_card.h"
#include "platform/pc/machine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

class HostSound {
public:
    using Note = std::function<void(const std::string& line)>;

    // The program's margins: PulseAudio holds 50 ms of output, and the machine runs 60 ms ahead
    // of what the device has played (60 ms behind what it has captured). The window's thread
    // also paints, opens dialogs and waits on the X server; on a busy host these margins keep
    // a steady tone whole, where 30 and 40 ms let it break up. A Stop is heard after what is
    // queued, about a tenth of a second at the most. The server asks for 20 ms of output at a
    // time (two fifths of its buffer, the most the device asks it for): the client's thread
    // then wakes 50 times a second rather than 86, and costs about half as much.
    // The output runs at 48 kHz, the rate PipeWire's graph runs at, so that its server passes
    // the stream through unconverted: a long-lived stream at 22050 Hz, converted there, lost a
    // whole period of the graph (a few milliseconds of silence) now and then on a busy host,
    // where one at the graph's own rate loses none. Converting here costs the window's thread
    // a little more per second of sound; the wake-ups and margins stay as they are.
    static audio::DeviceConfig programOutput() {
        audio::DeviceConfig config;
        config.rateHz = 48000;
        config.latencyMs = 50;
        config.bufferFrames = config.rateHz / 50;
        config.keepTrying = true;
        return config;
    }
    static audio::DeviceConfig programInput() {
        audio::DeviceConfig config;
        config.keepTrying = true;
        return config;
    }
    static audio::Pacer::Config programPacing() {
        audio::Pacer::Config config;
        config.lead = 60 * pc::kMillisecond;
        return config;
    }

    struct Config {
        audio::DeviceConfig output = programOutput();
        audio::DeviceConfig input = programInput();
        audio::Pacer::Config pacing = programPacing();
    };

    // `card` may be null (a machine without one): then only the machine is paced.
    HostSound(pc::Machine& machine, card::SoundCard* card, const driver::DriverContext& driver,
              Note note, const Config& config);
    HostSound(pc::Machine& machine, card::SoundCard* card, const driver::DriverContext& driver,
              Note note)
        : HostSound(machine, card, driver, std::move(note), Config{}) {}
    ~HostSound();
    HostSound(const HostSound&) = delete;
    HostSound& operator=(const HostSound&) = delete;

    void pump();
    // Before a recording stops: the machine catches up with the input's present.
    void catchUpInput();

    // The input is open (a recording is under way as of the last pump).
    bool inputOpen() const { return input_ != nullptr; }
    const audio::HostStream& output() const { return *output_; }
    // The pace of the output: how far the machine runs ahead of what the device has played.
    const audio::Pacer& outputPacer() const { return outputPacer_; }
    const audio::HostStream* input() const { return input_.get(); }

private:
    audio::DeviceConfig withNote(audio::DeviceConfig config) const;
    void openInput();
    void closeInput();

    pc::Machine& machine_;
    card::SoundCard* card_;
    const driver::DriverContext& driver_;
    Note note_;
    const Config config_;
    std::unique_ptr<audio::HostStream> output_;
    audio::Pacer outputPacer_;
    std::unique_ptr<audio::HostStream> input_;
    std::optional<audio::Pacer> inputPacer_;
    bool toldNoInput_ = false;
};

} // namespace app
