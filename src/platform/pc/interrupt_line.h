// An interrupt request line from a device to the interrupt controller.
//
// A device drives the line's level; the controller watches for rising edges. The line remembers
// its level so that a device can raise it idempotently.
#pragma once

namespace pc {

class InterruptLine {
public:
    virtual ~InterruptLine() = default;
    virtual void setLevel(bool high) = 0;
    virtual bool level() const = 0;
    void raise() { setLevel(true); }
    void lower() { setLevel(false); }
};

} // namespace pc
