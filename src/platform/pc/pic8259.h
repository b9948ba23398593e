// The master 8259A interrupt controller of a PC AT, alone (no slave: line 2 is an ordinary line).
//
// Port map:
//   0x20  W ICW1 (bit 4 set) / OCW2 (bits 4-3 = 00: EOI commands) / OCW3 (bits 4-3 = 01)
//         R the IRR or ISR, as the last OCW3 chose (IRR after initialisation)
//   0x21  W ICW2-ICW4 during initialisation, else the IMR / R the IMR
//
// Behaviour: edge-triggered requests (a rising edge latches the IRR bit; a line that falls before
// the acknowledge withdraws its request); the IMR stops a request from being delivered but not
// from being latched; fully nested priority, line 0 highest; non-specific EOI (0x20) clears the
// highest in-service bit, specific EOI (0x60 + n) clears bit n; vectors base + line, base 8 after
// the BIOS's initialisation. Once the controller has signalled the CPU, the signal stays until
// the acknowledge; if no request is left then, the acknowledge answers with line 7's vector and
// sets no in-service bit (a spurious interrupt).
//
// Left out: level-triggered mode, special mask and special fully nested modes, rotation, poll
// mode, automatic EOI, cascading.
#pragma once

#include "interrupt_line.h"
#include "port_device.h"

#include <array>
#include <cstdint>

namespace pc {

class Pic8259 : public PortDevice {
public:
    // Where the controller is in its initialisation: the word that the next write to 0x21 is.
    enum class InitStep : uint8_t { Operating, Icw2, Icw3, Icw4 };

    struct State {
        uint8_t irr = 0;
        uint8_t isr = 0;
        uint8_t imr = 0xFF;
        uint8_t lineLevels = 0;
        uint8_t vectorBase = 0x08;
        bool readIsr = false;
        bool intSignalled = false; // INT output as the CPU saw it, held until the acknowledge
        InitStep initStep = InitStep::Operating;
        bool expectIcw4 = false;
        bool singleMode = false;
        friend bool operator==(const State&, const State&) = default;
    };

    Pic8259();

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    uint8_t peek(uint16_t port) const override;

    InterruptLine& line(unsigned n) { return lines_[n % lines_.size()]; } // n modulo 8

    // Whether the INT output is up (a request is deliverable, or a signal awaits acknowledge).
    bool hasInterrupt() const { return state_.intSignalled; }
    // The CPU's acknowledge: returns the vector and moves the request into service.
    uint8_t acknowledge();

    const State& state() const { return state_; }

private:
    class Line : public InterruptLine {
    public:
        void setLevel(bool high) override;
        bool level() const override;
        Pic8259* pic = nullptr;
        unsigned number = 0;
    };

    void setLineLevel(unsigned n, bool high);
    int deliverableLine() const;
    void updateOutput();

    State state_{};
    std::array<Line, 8> lines_{};
};

} // namespace pc
