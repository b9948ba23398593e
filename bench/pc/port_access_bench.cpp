// The cost of a port access with its device catch-up and delivery checks: the hot path of every
// DSP status poll and every DMA programming step.
#include "platform/pc/machine.h"

#include <benchmark/benchmark.h>

namespace {

// Bit 7 is clear in 0x7F, so a status poll would see a port ready at once. The device keeps no
// state, leaving the machine's own dispatch as the cost measured.
class Status : public pc::PortDevice {
public:
    uint8_t read(uint16_t) override { return 0x7F; }
    void write(uint16_t, uint8_t) override {}
    uint8_t peek(uint16_t) const override { return 0x7F; }
};

// Reports no coming event, so it adds a catch-up call but never work of its own.
class Idle : public pc::TimedDevice {
public:
    void catchUp(pc::Nanoseconds now) override { last = now; }
    pc::Nanoseconds nextEvent() const override { return pc::kNever; }
    pc::Nanoseconds last = 0;
};

void BM_PortRead(benchmark::State& state) {
    pc::Machine m;
    Status dev;
    Idle clocked;
    m.attach(0x220, 0x22F, dev);
    m.addTimedDevice(clocked);
    for (auto _ : state) benchmark::DoNotOptimize(m.in(0x22C));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortRead);

// The empty listener leaves the recording itself as the added cost; no timed device is attached
// here.
void BM_PortWriteWithRecorder(benchmark::State& state) {
    pc::Machine m;
    Status dev;
    m.attach(0x220, 0x22F, dev);
    m.recorder().setListener([](const pc::BusEvent&) {});
    for (auto _ : state) m.out(0x22C, 0x14);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PortWriteWithRecorder);

// Mode 0x49 is single transfer without auto-initialise, so the channel is spent at terminal count
// and each iteration programs it again. Count 0x0FFF means 4096 bytes, matching the run length and
// the bytes reported.
void BM_DmaRun4096(benchmark::State& state) {
    pc::Machine m;
    uint8_t out[4096];
    for (auto _ : state) {
        m.out(0x0A, 0x05);
        m.out(0x0C, 0);
        m.out(0x0B, 0x49);
        m.out(0x02, 0);
        m.out(0x02, 0);
        m.out(0x03, 0xFF);
        m.out(0x03, 0x0F);
        m.out(0x83, 0x02);
        m.out(0x0A, 0x01);
        benchmark::DoNotOptimize(m.dma().channel(1).transferRun(nullptr, out, 4096));
    }
    state.SetBytesProcessed(state.iterations() * 4096);
}
BENCHMARK(BM_DmaRun4096);

} // namespace
