#include "machine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {
constexpr uint8_t kOpenBus = 0xFF;
constexpr uint8_t kFirstHardwareVector = 0x08;
constexpr uint8_t kDosServices = 0x21;
constexpr uint8_t kDpmiServices = 0x31;
constexpr uint8_t kDosGetVector = 0x35;
constexpr uint8_t kDosSetVector = 0x25;
constexpr uint16_t kDpmiGetSelectorIncrement = 0x0003;
constexpr uint8_t kOcw3ReadIsr = 0x0B;
constexpr uint8_t kNonSpecificEoi = 0x20;
} // namespace

Machine::Machine(Config config)
    : memory_(config.extendedMemory), dos_(memory_), dma_(memory_.conventional()),
      ports_(0x10000, nullptr) {
    attach(0x00, 0x0F, dma_);
    attach(0x81, 0x83, dma_);
    attach(0x87, 0x87, dma_);
    attach(0x20, 0x21, pic_);

    // What the BIOS leaves behind: the PIC at vector 8, every line masked, and default handlers.
    // The default hardware handler sends EOI unless the interrupt was spurious (no ISR bit).
    defaultVector_ = installRoutine([] {});
    defaultHardwareVector_ = installRoutine([this] {
        pic_.write(0x20, kOcw3ReadIsr);
        const uint8_t isr = pic_.read(0x20);
        if (isr != 0) pic_.write(0x20, kNonSpecificEoi);
    });
    for (auto& v : cpu_.state().vectors) v = defaultVector_;
    for (unsigned n = 0; n < 8; ++n)
        cpu_.state().vectors[kFirstHardwareVector + n] = defaultHardwareVector_;
}

Machine::~Machine() = default;

void Machine::attach(uint16_t first, uint16_t last, PortDevice& device) {
    assert(first <= last);
    for (uint32_t p = first; p <= last; ++p) {
        if (ports_[p] != nullptr) {
            std::fprintf(stderr, "emulated machine: port %04x is already taken\n", unsigned(p));
            std::abort();
        }
        ports_[p] = &device;
    }
    mappings_.push_back({first, last, &device});
}

void Machine::detach(PortDevice& device) {
    for (auto& p : ports_)
        if (p == &device) p = nullptr;
    std::erase_if(mappings_, [&](const Mapping& m) { return m.device == &device; });
}

uint8_t Machine::in(uint16_t port) {
    now_ += kPortAccessCost;
    catchUpDevices();
    runDueEvents();
    PortDevice* d = deviceAt(port);
    const uint8_t v = d ? d->read(port) : kOpenBus;
    if (recorder_.isActive()) recorder_.record({BusEvent::Kind::In, port, v, now_});
    deliverInterrupts();
    return v;
}

void Machine::out(uint16_t port, uint8_t value) {
    now_ += kPortAccessCost;
    catchUpDevices();
    runDueEvents();
    if (recorder_.isActive()) recorder_.record({BusEvent::Kind::Out, port, value, now_});
    if (PortDevice* d = deviceAt(port)) d->write(port, value);
    deliverInterrupts();
}

uint8_t Machine::peek(uint16_t port) const {
    const PortDevice* d = ports_[port];
    return d ? d->peek(port) : kOpenBus;
}

void Machine::advanceBy(Nanoseconds d) {
    now_ += d;
    settle();
}

void Machine::settle() {
    catchUpDevices();
    runDueEvents();
    deliverInterrupts();
}

// Runs in steps that end at every device event and scheduled event up to `t`, so that an
// interrupt raised on the way is handled at its own time, not at the end of the run.
void Machine::runUntil(Nanoseconds t) {
    while (now_ < t) {
        Nanoseconds next = t;
        for (const TimedDevice* d : timed_) next = std::min(next, d->nextEvent());
        if (!events_.empty()) next = std::min(next, events_.begin()->first);
        if (next <= now_) next = now_ + 1; // always make progress
        now_ = next;
        settle();
    }
    settle();
}

void Machine::addTimedDevice(TimedDevice& device) {
    device.catchUp(now_);
    timed_.push_back(&device);
}

void Machine::removeTimedDevice(TimedDevice& device) {
    std::erase(timed_, &device);
}

uint64_t Machine::schedule(Nanoseconds at, std::function<void()> fn) {
    const uint64_t id = nextEventId_++;
    events_.emplace(at, std::make_pair(id, std::move(fn)));
    return id;
}

void Machine::cancel(uint64_t id) {
    std::erase_if(events_, [id](const auto& e) { return e.second.first == id; });
}

void Machine::catchUpDevices() {
    for (TimedDevice* d : timed_) d->catchUp(now_);
}

void Machine::runDueEvents() {
    while (!events_.empty() && events_.begin()->first <= now_) {
        auto fn = std::move(events_.begin()->second.second);
        events_.erase(events_.begin());
        fn();
    }
}

void Machine::enableInterrupts() {
    cpu_.state().interruptFlag = true;
    deliverInterrupts();
}

void Machine::disableInterrupts() {
    cpu_.state().interruptFlag = false;
}

bool Machine::saveAndDisableInterrupts() {
    const bool was = cpu_.state().interruptFlag;
    cpu_.state().interruptFlag = false;
    return was;
}

void Machine::restoreInterrupts(bool enabled) {
    cpu_.state().interruptFlag = enabled;
    if (enabled) deliverInterrupts();
}

// Delivers while the flag is set and the PIC signals. The handler runs with the flag clear, as
// behind an interrupt gate; its return (IRET) sets the flag again. A handler that sets the flag
// itself lets a higher-priority line in through this same routine, recursively.
void Machine::deliverInterrupts() {
    while (cpu_.state().interruptFlag && pic_.hasInterrupt()) {
        const uint8_t vec = pic_.acknowledge();
        if (recorder_.isActive()) recorder_.record({BusEvent::Kind::InterruptEnter, vec, 0, now_});
        cpu_.state().interruptFlag = false;
        ++cpu_.state().handlerDepth;
        const Cpu::Routine* r = cpu_.routineAt(cpu_.state().vectors[vec]);
        if (r != nullptr) {
            // Take a copy: the routine may install others, which may move the routine table.
            const Cpu::Routine routine = *r;
            routine();
        }
        --cpu_.state().handlerDepth;
        if (recorder_.isActive()) recorder_.record({BusEvent::Kind::InterruptLeave, 0, 0, now_});
        cpu_.state().interruptFlag = true;
    }
}

void Machine::int86(uint8_t interrupt, Registers& regs) {
    regs.carry = false;
    if (interrupt == kDosServices && regs.ah() == kDosGetVector) {
        const uint32_t v = cpu_.state().vectors[regs.al()];
        regs.es = uint16_t(v >> 16);
        regs.bx = uint16_t(v);
        return;
    }
    if (interrupt == kDosServices && regs.ah() == kDosSetVector) {
        cpu_.state().vectors[regs.al()] = uint32_t(regs.ds) << 16 | regs.dx;
        return;
    }
    if (interrupt == kDpmiServices && regs.ax == kDpmiGetSelectorIncrement) {
        regs.ax = kSelectorIncrement;
        return;
    }
    regs.carry = true;
}

} // namespace pc
