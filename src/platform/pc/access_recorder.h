// Records what crosses the I/O bus and the CPU's interrupt entry, for tests and traces.
//
// Off by default; when on, every port access is kept in order with its direction, port, value
// and time, and every interrupt handler entered (with its vector) and left. A listener, when set,
// sees each event as it happens (the tools' --trace), whether or not events are kept.
#pragma once

#include "clock.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

struct BusEvent {
    enum class Kind : uint8_t { In, Out, InterruptEnter, InterruptLeave };
    Kind kind = Kind::In;
    uint16_t port = 0; // the vector for InterruptEnter
    uint8_t value = 0;
    Nanoseconds time = 0;
    friend bool operator==(const BusEvent&, const BusEvent&) = default;
};

// "out 0226 01", "in  022e ff", "int 0b", "iret".
std::string formatBusEvent(const BusEvent& e);

class AccessRecorder {
public:
    void setKeeping(bool on) { keeping_ = on; }
    bool isKeeping() const { return keeping_; }
    void setListener(std::function<void(const BusEvent&)> listener) {
        listener_ = std::move(listener);
    }
    bool isActive() const { return keeping_ || listener_ != nullptr; }

    void record(const BusEvent& e) {
        if (keeping_) events_.push_back(e);
        if (listener_) listener_(e);
    }

    const std::vector<BusEvent>& events() const { return events_; }
    void clear() { events_.clear(); }

private:
    bool keeping_ = false;
    std::function<void(const BusEvent&)> listener_;
    std::vector<BusEvent> events_;
};

} // namespace pc
