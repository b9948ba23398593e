/*
 * Holds the state that the routine groups share and passes driver calls through one request block.
 * The hook and the bound driver are kept apart from the records, and a driver must be bound before
 * the first call.
 */
#include "program/program.h"

#include <cassert>

namespace app {

AppState appState;
driver::DriverRequest driverRequest;
SoundSystemState soundSystem;

namespace {
driver::VoiceDriver* boundDriver = nullptr;
std::function<void(driver::DriverFunction)> driverCallHook;
} // namespace

void setDriverCallHook(std::function<void(driver::DriverFunction function)> hook) {
    driverCallHook = std::move(hook);
}

void bindVoiceDriver(driver::VoiceDriver* voiceDriver) {
    boundDriver = voiceDriver;
}

driver::VoiceDriver& voiceDriver() {
    assert(boundDriver != nullptr && "the platform's start-up binds the driver before WinMain");
    return *boundDriver;
}

// Sets the function word only, so callers fill the block's other fields beforehand; an empty hook
// is skipped.
uint16_t callDriver(driver::DriverFunction function) {
    if (driverCallHook) driverCallHook(function);
    driverRequest.function = uint16_t(function);
    return voiceDriver().CallDriver(&driverRequest);
}

// The bound driver and the hook survive a reset.
void resetProgram() {
    appState = AppState{};
    driverRequest = driver::DriverRequest{};
    soundSystem = SoundSystemState{};
}

// Two selector steps past the start, with equal offsets, give 2 * kSegmentSize.
uint32_t offsetInImage(pc::FarPtr p) {
    const pc::FarPtr start = appState.imageStart;
    const uint32_t pieces =
        uint32_t(uint16_t(p.selector - start.selector)) / pc::kSelectorIncrement;
    return pieces * pc::kSegmentSize + p.offset - start.offset;
}

} // namespace app
