// A device on the PC's I/O bus.
//
// The bus hands a device every access to a port of the range it was attached at, with the full
// port number. read() may have side effects (a status read that acknowledges, a flip-flop that
// toggles); peek() must not, and serves tests and diagnostics.
#pragma once

#include <cstdint>

namespace pc {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint8_t read(uint16_t port) = 0;
    virtual void write(uint16_t port, uint8_t value) = 0;
    virtual uint8_t peek(uint16_t port) const = 0;
};

} // namespace pc
