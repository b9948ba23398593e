// parvane-pc-demo: a small tour of the emulated PC, printed as a bus trace. A timer device
// raises line 3 after a delay; the program hooks the line through the DOS vector service,
// unmasks it, programs a DMA transfer, busy-waits until its handler has run, and masks the
// line again.
#include <cstdio>

#include "platform/pc/machine.h"

namespace {

class DelayedLine : public pc::TimedDevice {
public:
    DelayedLine(pc::InterruptLine& line, pc::Nanoseconds at) : line_(line), at_(at) {}
    void catchUp(pc::Nanoseconds now) override {
        if (now >= at_) {
            line_.raise();
            at_ = pc::kNever;
        }
    }
    pc::Nanoseconds nextEvent() const override { return at_; }

private:
    pc::InterruptLine& line_;
    pc::Nanoseconds at_;
};

} // namespace

int main() {
    pc::Machine m;
    m.recorder().setListener([&](const pc::BusEvent& e) {
        std::printf("%9.3f us  %s\n", double(e.time) / 1000.0, pc::formatBusEvent(e).c_str());
    });

    bool seen = false;
    const uint32_t handler = m.installRoutine([&] {
        seen = true;
        m.out(0x20, 0x20);
    });
    pc::Registers r;
    r.ax = 0x350B;
    m.int86(0x21, r);
    const uint32_t saved = uint32_t(r.es) << 16 | r.bx;
    r.ax = 0x250B;
    r.ds = uint16_t(handler >> 16);
    r.dx = uint16_t(handler);
    m.int86(0x21, r);

    const uint32_t dos = m.dos().allocate(4096);
    const uint32_t physical = (dos >> 16) * 16;
    m.out(0x0A, 0x05);
    m.out(0x0C, 0x00);
    m.out(0x0B, 0x49);
    m.out(0x02, uint8_t(physical));
    m.out(0x02, uint8_t(physical >> 8));
    m.out(0x03, 0xFF);
    m.out(0x03, 0x0F);
    m.out(0x83, uint8_t(physical >> 16));
    m.out(0x0A, 0x01);

    DelayedLine device(m.irq(3), m.now() + 20 * pc::kMicrosecond);
    m.addTimedDevice(device);
    m.out(0x21, uint8_t(m.in(0x21) & ~0x08));
    int polls = 0;
    while (!seen && polls < 10000) {
        m.idle();
        ++polls;
    }
    m.out(0x21, uint8_t(m.in(0x21) | 0x08));
    r.ax = 0x250B;
    r.ds = uint16_t(saved >> 16);
    r.dx = uint16_t(saved);
    m.int86(0x21, r);

    std::printf("interrupt %s after %d polls; DMA buffer at physical %05x; %.3f us of emulated time\n",
                seen ? "handled" : "not seen", polls, unsigned(physical), double(m.now()) / 1000.0);
    return seen ? 0 : 1;
}
