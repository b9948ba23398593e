// The CPU as the driver sees it: the interrupt flag, the interrupt vector table, and the routines
// that vectors can point at.
//
// A vector is a 32-bit far address (offset word, selector word). Routines of ours (interrupt
// handlers, the BIOS's defaults) are plain functions registered with the CPU, which gives each a
// far address in a code segment of its own; a data access through that selector is a fault.
// Delivery of interrupts belongs to the Machine, which knows the boundaries where it may happen.
//
// Left out: instruction execution, exceptions, the rest of FLAGS.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

// The register image of a software interrupt call (INT 21h, INT 31h), as the caller loads it.
struct Registers {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
    bool carry = false;

    uint8_t ah() const { return uint8_t(ax >> 8); }
    uint8_t al() const { return uint8_t(ax); }
    void setAh(uint8_t v) { ax = uint16_t(v << 8 | (ax & 0xFF)); }
    void setAl(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
};

inline constexpr uint16_t kCodeSelector = 0x000F; // descriptor index 1, reserved for routines

class Cpu {
public:
    using Routine = std::function<void()>;

    struct State {
        bool interruptFlag = true;
        std::array<uint32_t, 256> vectors{};
        int handlerDepth = 0; // interrupt handlers currently running
    };

    // Registers a routine and returns its far address.
    uint32_t installRoutine(Routine r);
    // The routine at a far address, or null when the address is not one of ours.
    const Routine* routineAt(uint32_t farAddress) const;

    State& state() { return state_; }
    const State& state() const { return state_; }

private:
    State state_{};
    std::vector<Routine> routines_;
};

} // namespace pc
