// Ten minutes of 22 kHz 8-bit output rendered through DMA into a memory sink, driven the way
// the driver drives it: 4096-byte single-cycle blocks, each started from the card's interrupt.
// The counter "x_real_time" is emulated seconds per wall-clock second.
#include "platform/card/card_slot.h"
#include "platform/card/sample_sinks.h"
#include "platform/pc/machine.h"

#include <benchmark/benchmark.h>
#include <cstdint>

namespace {

// Starts on a 64 KiB boundary, so the controller's 16-bit address begins at 0 and the page
// register holds 2; a 4096-byte block cannot wrap within the page.
constexpr uint32_t kBuffer = 0x20000;
constexpr uint16_t kChunk = 4096;
constexpr uint8_t kTimeConstant = 211; // 45 us, 22 222 Hz
constexpr pc::Nanoseconds kRender = 600 * pc::kSecond;

// Bit 7 of the status port is set while the DSP cannot take a byte, so every command and parameter
// waits for it to clear.
void waitAndWrite(pc::Machine& m, uint8_t value) {
    while (m.in(0x22C) & 0x80) {
    }
    m.out(0x22C, value);
}

// Channel 1 stays masked while it is reprogrammed, and clearing the flip-flop makes the next byte
// count as the low half. Controller and DSP both take the length minus one: 4096 goes out as 0xFF,
// then 0x0F.
void startChunk(pc::Machine& m) {
    m.out(0x0A, 0x05);
    m.out(0x0C, 0);
    m.out(0x0B, 0x49);
    m.out(0x02, uint8_t(kBuffer));
    m.out(0x02, uint8_t(kBuffer >> 8));
    m.out(0x03, uint8_t(kChunk - 1));
    m.out(0x03, uint8_t((kChunk - 1) >> 8));
    m.out(0x83, uint8_t(kBuffer >> 16));
    m.out(0x0A, 0x01);
    waitAndWrite(m, 0x14);
    waitAndWrite(m, uint8_t(kChunk - 1));
    waitAndWrite(m, uint8_t((kChunk - 1) >> 8));
}

void BM_RenderTenMinutes(benchmark::State& state) {
    double emulatedSeconds = 0;
    size_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pc::Machine m;
        auto slot = card::attachCard(m, card::CardConfig{});
        card::MemorySink sink;
        // One sample per 45 us gives 13,333,333, plus a chunk for the block still playing at the
        // limit, so the sink need not grow while timed.
        sink.reserve(size_t(kRender / (45 * pc::kMicrosecond)) + kChunk);
        slot->card().setSink(&sink);
        for (uint32_t i = 0; i < kChunk; ++i)
            m.memory().conventional()[kBuffer + i] = uint8_t(i * 7);
        // Acknowledges the card, then the interrupt controller, before starting the next block.
        // Past kRender it starts none, which ends the chain.
        const uint32_t handler = m.installRoutine([&m] {
            m.in(0x22E);
            m.out(0x20, 0x20);
            if (m.now() < kRender) startChunk(m);
        });
        m.setVector(0x0B, handler);
        m.out(0x21, uint8_t(m.pic().state().imr & ~0x08));
        state.ResumeTiming();

        const pc::Nanoseconds start = m.now();
        waitAndWrite(m, 0xD1);
        waitAndWrite(m, 0x40);
        waitAndWrite(m, kTimeConstant);
        startChunk(m);
        // A block started just before kRender lasts 4096 x 45 us = 184.32 ms, so 200 ms more lets
        // it finish.
        m.runUntil(kRender + 200 * pc::kMillisecond);
        emulatedSeconds += double(m.now() - start) / pc::kSecond;
        samples += sink.samples().size();
        benchmark::DoNotOptimize(sink.samples().data());
        state.PauseTiming();
        // The card holds a pointer to the sink, which is declared later and would otherwise be
        // destroyed first.
        slot.reset();
        state.ResumeTiming();
    }
    state.counters["samples"] =
        benchmark::Counter(double(samples), benchmark::Counter::kAvgIterations);
    state.counters["x_real_time"] =
        benchmark::Counter(emulatedSeconds, benchmark::Counter::kIsRate);
    state.counters["ns_per_sample"] = benchmark::Counter(
        double(samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::OneK::kIs1000);
}
BENCHMARK(BM_RenderTenMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
