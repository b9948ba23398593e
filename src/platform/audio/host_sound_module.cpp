// The host sound module's entry point (host_api.h): PulseAudio through its own client library,
// the other APIs through RtAudio.
#include "host_api.h"
#include "pulse_stream.h"
#include "rtaudio_stream.h"

#include <algorithm>

extern "C" __attribute__((visibility("default"))) void
parvaneOpenApiStream(audio::HostApi api, audio::Direction direction,
                     const audio::DeviceConfig& config, audio::ApiStream::Service service,
                     void* self, audio::Opened<audio::ApiStream>* result) {
    using namespace audio;
    if (api != HostApi::PulseAudio) {
        *result = RtAudioStream::open(api, direction, config, service, self);
        return;
    }
    PulseStream::Request request;
    request.direction = direction;
    request.rateHz = config.rateHz;
    request.name = config.name;
    request.abandon = config.abandon;
    request.bufferFrames =
        std::max<uint32_t>(2, uint32_t(uint64_t(config.latencyMs) * config.rateHz / 1000));
    request.requestFrames = std::max<uint32_t>(1, config.bufferFrames);
    // A request of at most two fifths of the buffer leaves the server a tenth of it for the sink's
    // own buffer (what twice the request leaves, halved): larger requests would have the sink
    // wake many times for each of ours.
    if (direction == Direction::Output)
        request.requestFrames =
            std::max<uint32_t>(1, std::min(request.requestFrames, request.bufferFrames * 2 / 5));
    Opened<PulseStream> opened = PulseStream::open(request, service, self);
    *result = {std::move(opened.value), std::move(opened.error)};
}
