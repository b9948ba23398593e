// One stream on ALSA (or another API RtAudio was built with), through RtAudio. Part of the host
// sound module.
//
// open() takes the API's default device, or the first whose name contains `name`, with one
// channel if the device takes it, else two; float frames at the configured rate, `bufferFrames`
// per callback. It fails with the reason RtAudio gives, on one line without the name of the
// routine that failed. ALSA's own complaints on standard error and RtAudio's warnings are
// silenced; errors of a running stream are counted.
//
// Threads: open() and the destructor on the owner's thread; the service routine on RtAudio's.
#pragma once

#include "host_api.h"

#include <memory>
#include <string>

class RtAudio;

namespace audio {

class RtAudioStream final : public ApiStream {
public:
    static Opened<ApiStream> open(HostApi api, Direction direction, const DeviceConfig& config,
                                  Service service, void* self);
    RtAudioStream(const RtAudioStream&) = delete;
    RtAudioStream& operator=(const RtAudioStream&) = delete;
    ~RtAudioStream() override;

    uint32_t rateHz() const override { return rateHz_; }
    unsigned channels() const override { return channels_; }
    const std::string& description() const override { return description_; }
    uint64_t errors() const override;

private:
    RtAudioStream(Service service, void* self);
    std::string start(HostApi api, Direction direction, const DeviceConfig& config);
    static int callback(void* output, void* input, unsigned frames, double streamTime,
                        unsigned status, void* self);

    Service service_;
    void* self_;
    std::unique_ptr<RtAudio> rtaudio_;
    uint32_t rateHz_ = 0;
    unsigned channels_ = 1;
    std::string description_;
    uint64_t errorsAtOpen_ = 0;
};

} // namespace audio
