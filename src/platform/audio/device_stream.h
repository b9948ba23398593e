// Opening a sink or source on the host's device: the one routine that DeviceSink (output) and
// DeviceSource (input) open through, parameterised by direction.
#pragma once

#include "device.h"
#include "opened.h"

#include <memory>
#include <utility>

namespace audio {

// Opens the host's device in `direction` with `config` and builds a `Stream` on it with
// `make(std::unique_ptr<Device>)`, which returns the new Stream. Fails with the device's line
// when the device does not open; on success passes on whatever line its opening left.
template <typename Stream, typename Make>
Opened<Stream> openOnDevice(Direction direction, const DeviceConfig& config, Make make) {
    Opened<Device> device = Device::open(direction, config);
    if (!device) return Opened<Stream>::failure(std::move(device.error));
    return {std::unique_ptr<Stream>(make(std::move(device.value))), std::move(device.error)};
}

} // namespace audio
