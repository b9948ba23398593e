// Ten minutes of a 22 kHz voice block played through the driver: its walk and chunk copies, the
// DMA controller and the card, into a memory sink. The counter "x_real_time" is emulated
// seconds per wall-clock second.
#include "driver/voice_driver.h"
#include "platform/card/card_slot.h"
#include "platform/card/sample_sinks.h"
#include "platform/pc/machine.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr uint8_t kTimeConstant = 211; // 45 us, 22 222 Hz
constexpr uint32_t kSamples = 600 * 1'000'000 / (256 - kTimeConstant);
constexpr uint16_t kFirstBlock = 26;

// A VOC image: the 26-byte header, one voice block, the terminator.
std::vector<uint8_t> tenMinuteImage() {
    std::vector<uint8_t> image(kFirstBlock + 6 + kSamples + 1, 0);
    std::memcpy(image.data(), "Creative Voice File\x1A\x1A\x00\x0A\x01\x29\x11", 26);
    const uint32_t length = kSamples + 2;
    image[kFirstBlock] = 1;
    image[kFirstBlock + 1] = uint8_t(length);
    image[kFirstBlock + 2] = uint8_t(length >> 8);
    image[kFirstBlock + 3] = uint8_t(length >> 16);
    image[kFirstBlock + 4] = kTimeConstant;
    image[kFirstBlock + 5] = 0;
    for (uint32_t i = 0; i < kSamples; ++i) image[kFirstBlock + 6 + i] = uint8_t(i * 7);
    return image;
}

void BM_PlayTenMinutesThroughTheDriver(benchmark::State& state) {
    const std::vector<uint8_t> image = tenMinuteImage();
    double emulatedSeconds = 0;
    size_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pc::Machine m(pc::Machine::Config{24u << 20});
        auto slot = card::attachCard(m, card::CardConfig{});
        card::MemorySink sink;
        sink.reserve(kSamples + 8192);
        slot->card().setSink(&sink);
        driver::VoiceDriver voiceDriver(m);
        driver::DriverContext& c = voiceDriver.context();
        const uint32_t transfer = m.dos().allocate(4096), probe = m.dos().allocate(2);
        c.transferSelector = uint16_t(transfer);
        c.transferSegment = uint16_t(transfer >> 16);
        c.probeSelector = uint16_t(probe);
        c.probeSegment = uint16_t(probe >> 16);
        c.basePort = 0x220;
        c.irqLine = 3;
        m.memory().write16(pc::FarPtr{0, c.probeSelector}, driver::kProbeStartValue);
        const uint32_t size = uint32_t(image.size());
        const uint16_t pieces = uint16_t((size + pc::kSegmentSize - 1) / pc::kSegmentSize);
        const uint16_t selector = m.memory().allocateSelectors(pieces);
        m.memory().describeBlock(selector, m.memory().extendedBase(), size, pieces);
        std::memcpy(m.memory().linear(m.memory().extendedBase(), size).data(), image.data(), size);
        c.voiceBuffer = pc::FarPtr{0, selector};
        driver::DriverRequest request{};
        request.function = uint16_t(driver::DriverFunction::Initialise);
        if (voiceDriver.CallDriver(&request) != 0) state.SkipWithError("Initialise failed");
        sink.clear();
        state.ResumeTiming();

        const pc::Nanoseconds start = m.now();
        request.function = uint16_t(driver::DriverFunction::StartOutput);
        request.blockOffset = kFirstBlock;
        voiceDriver.CallDriver(&request);
        while (c.VoiceStatus != driver::kVoiceIdle) m.runFor(100 * pc::kMillisecond);
        emulatedSeconds += double(m.now() - start) / pc::kSecond;
        samples += sink.samples().size();
        benchmark::DoNotOptimize(sink.samples().data());
        state.PauseTiming();
        if (sink.samples().size() != kSamples) state.SkipWithError("samples lost");
        slot.reset();
        state.ResumeTiming();
    }
    state.counters["samples"] =
        benchmark::Counter(double(samples), benchmark::Counter::kAvgIterations);
    state.counters["x_real_time"] =
        benchmark::Counter(emulatedSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlayTenMinutesThroughTheDriver)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
