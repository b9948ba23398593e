// The emulated PC: everything a driver can touch.
//
// One Machine holds the I/O bus (port ranges mapped to devices; an unmapped port reads 0xFF and
// ignores writes, as an empty ISA bus does), the 8237 DMA controller at 0x00-0x0F and its page
// registers, the master 8259 at 0x20-0x21, the CPU's interrupt flag and vector table, memory with
// its descriptor table, the DOS memory allocator, the clock and the access recorder. Nothing of it
// is global: tests build a fresh Machine each, and two can live side by side.
//
// Time advances only by port accesses (kPortAccessCost each), idle steps (kIdleStepCost), code
// that touches no port (execute(), at the cost its caller gives), and runUntil()/runFor(). At each
// advance except execute() the timed devices first catch up to the new time, events scheduled up
// to it run, and then pending interrupts are delivered, provided the interrupt flag is set. So a
// handler can run in the middle of driver code at a port access, a change of the flag or an idle
// step, exactly where hardware would let it, and never elsewhere; code that only reads and writes
// memory is no such boundary, and what fell due during it is seen at the next one.
//
// Delivery of an interrupt: the PIC is acknowledged, the event is recorded, the flag is cleared
// as an interrupt gate does, the routine at the vector runs, and on its return the flag is set
// again (the IRET). A handler that sets the flag can be interrupted by a higher-priority line.
//
// Software interrupts (int86): INT 21h AH=35h get vector (AL) into ES:BX; AH=25h set vector (AL)
// from DS:DX; INT 31h AX=0003h selector increment into AX. Anything else returns with carry set.
//
// Single-threaded: a Machine runs on the thread that owns it.
#pragma once

#include "access_recorder.h"
#include "clock.h"
#include "cpu.h"
#include "dma8237.h"
#include "dos_memory.h"
#include "memory.h"
#include "pic8259.h"
#include "port_device.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pc {

class Machine {
public:
    struct Config {
        uint32_t extendedMemory = 0; // bytes beyond the first 1 MiB
    };

    Machine() : Machine(Config{}) {}
    explicit Machine(Config config);
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    // I/O bus. Ranges are inclusive and must not overlap a range already attached.
    void attach(uint16_t first, uint16_t last, PortDevice& device);
    void detach(PortDevice& device);
    uint8_t in(uint16_t port);
    void out(uint16_t port, uint8_t value);
    // What a read would give, without side effects or time (diagnostics and tests).
    uint8_t peek(uint16_t port) const;

    // Time.
    Nanoseconds now() const { return now_; }
    void idle() { advanceBy(kIdleStepCost); }
    // A stretch of code that touches no port and takes `cost` of the processor's time.
    void execute(Nanoseconds cost) { now_ += cost; }
    void runUntil(Nanoseconds t);
    void runFor(Nanoseconds d) { runUntil(now_ + d); }
    void addTimedDevice(TimedDevice& device);
    void removeTimedDevice(TimedDevice& device);
    // Runs fn once emulated time reaches `at` (at an advance boundary). Returns an id for cancel.
    uint64_t schedule(Nanoseconds at, std::function<void()> fn);
    void cancel(uint64_t id);

    // CPU.
    bool interruptsEnabled() const { return cpu_.state().interruptFlag; }
    void enableInterrupts();  // STI
    void disableInterrupts(); // CLI
    // PUSHF + CLI: returns the flag that was in force, for restoreInterrupts (POPF).
    bool saveAndDisableInterrupts();
    void restoreInterrupts(bool enabled);
    uint32_t installRoutine(Cpu::Routine routine) {
        return cpu_.installRoutine(std::move(routine));
    }
    void int86(uint8_t interrupt, Registers& regs);
    uint32_t vector(uint8_t n) const { return cpu_.state().vectors[n]; }
    void setVector(uint8_t n, uint32_t farAddress) { cpu_.state().vectors[n] = farAddress; }
    // Interrupt handlers currently running (0 outside any).
    int handlerDepth() const { return cpu_.state().handlerDepth; }
    // The BIOS's default handler for vectors 08h-0Fh (EOI unless spurious).
    uint32_t defaultHardwareVector() const { return defaultHardwareVector_; }

    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    DosMemory& dos() { return dos_; }
    Dma8237& dma() { return dma_; }
    Pic8259& pic() { return pic_; }
    InterruptLine& irq(unsigned line) { return pic_.line(line); }
    AccessRecorder& recorder() { return recorder_; }

private:
    struct Mapping {
        uint16_t first;
        uint16_t last;
        PortDevice* device;
    };

    void advanceBy(Nanoseconds d);
    void settle(); // catch up devices, run due events, deliver interrupts
    void catchUpDevices();
    void runDueEvents();
    void deliverInterrupts();
    PortDevice* deviceAt(uint16_t port) const { return ports_[port]; }

    Memory memory_;
    DosMemory dos_;
    Dma8237 dma_;
    Pic8259 pic_;
    Cpu cpu_;
    AccessRecorder recorder_;
    std::vector<PortDevice*> ports_; // 65536 entries, null when unmapped
    std::vector<Mapping> mappings_;
    std::vector<TimedDevice*> timed_;
    std::multimap<Nanoseconds, std::pair<uint64_t, std::function<void()>>> events_;
    uint64_t nextEventId_ = 1;
    Nanoseconds now_ = 0;
    uint32_t defaultHardwareVector_ = 0;
    uint32_t defaultVector_ = 0;
};

} // namespace pc
