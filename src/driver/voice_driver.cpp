// The call interface: dispatch through functionTable, and the functions that need no card.
//
// Dispatch reads the seven request words first, then refuses with 0xFFFF, touching no port and no
// field, a number of 14 or more, a number from 4 on while `initialised` is 0, and the empty
// numbers 1, 2 and 5. Everything else runs the table's operation.
#include "driver/voice_driver.h"

namespace driver {

namespace {

uint16_t refuse(VoiceDriver&, const DriverRequest&) {
    return kResultRefused;
}

} // namespace

const std::array<DriverOperation, kFunctionCount> kFunctionTable = {
    [](VoiceDriver& d, const DriverRequest&) -> uint16_t { return d.getVersion(); },
    refuse,
    refuse,
    [](VoiceDriver& d, const DriverRequest&) -> uint16_t { return d.initialise(); },
    [](VoiceDriver& d, const DriverRequest& r) -> uint16_t { return d.speaker(r); },
    refuse,
    [](VoiceDriver& d, const DriverRequest& r) -> uint16_t { return d.startOutput(r); },
    [](VoiceDriver& d, const DriverRequest& r) -> uint16_t { return d.startInput(r); },
    [](VoiceDriver& d, const DriverRequest&) -> uint16_t { return d.stop(); },
    [](VoiceDriver& d, const DriverRequest&) -> uint16_t { return d.terminate(); },
    [](VoiceDriver& d, const DriverRequest&) -> uint16_t { return d.pauseOutput(); },
    [](VoiceDriver& d, const DriverRequest&) -> uint16_t { return d.continueOutput(); },
    [](VoiceDriver& d, const DriverRequest& r) -> uint16_t { return d.breakLoop(r); },
    [](VoiceDriver& d, const DriverRequest& r) -> uint16_t { return d.setFarAddress(r); },
};

VoiceDriver::VoiceDriver(pc::Machine& machine) : machine_(machine) {
    testRoutine_ = machine_.installRoutine([this] { testInterrupt(); });
    outputRoutine_ = machine_.installRoutine([this] { outputInterrupt(); });
    inputRoutine_ = machine_.installRoutine([this] { inputInterrupt(); });
}

// The routines stay registered with the machine; a vector that still points at one of them is
// put back, so that a line raised later does not reach a driver that is gone, and a walk under
// way is dropped.
VoiceDriver::~VoiceDriver() {
    cancelWalk();
    if (hooked_ && context_.irqLine <= 7)
        machine_.setVector(uint8_t(context_.irqLine + 8), context_.savedVector);
}

uint16_t VoiceDriver::CallDriver(const DriverRequest* request) {
    if (request == nullptr) return kResultRefused;
    const DriverRequest r = *request;
    if (r.function >= kFunctionCount) return kResultRefused;
    if (r.function >= kFirstCardFunction && context_.initialised == 0) return kResultRefused;
    return context_.functionTable[r.function](*this, r);
}

uint16_t VoiceDriver::speaker(const DriverRequest& r) {
    setSpeaker(uint8_t(r.value) != 0);
    return kResultOk;
}

uint16_t VoiceDriver::setFarAddress(const DriverRequest& r) {
    context_.userAddress = RealModeAddress{r.value, r.lengthHigh};
    return r.value;
}

} // namespace driver
