// Playback through the driver, its walk and chunk copies, the DMA controller and the card, on
// emulated time. The counter "x_real_time" is emulated seconds per wall-clock second.
//
// - Ten minutes of a 22 kHz voice block into a memory sink: the plain render, the peer of the
//   rest.
// - A table of hostile chains, rendered as the tool renders (the machine run free in 5 ms steps)
//   for at most a minute of emulated time each: many blocks in a pass, many passes, a counted
//   loop inside an endless one, and chains of tiny blocks that each cost a transfer and its
//   interrupt. Every walk step costs the processor's time, so each renders in a bounded share of
//   its emulated length; "x_real_time" should stay at 50 or more for every row ("x_processor_time"
//   is the same against the processor time, for a host busy with other work).
// - The endless one of them played in real time, paced against a wall-clock stream as the tool
//   plays to no device: "core_share" is the processor time the process took per wall second
//   (0.05 = 5 % of a core). PARVANE_PLAY_SECONDS sets its length (10 s unless given).
#include "driver/voice_driver.h"
#include "platform/audio/null_device.h"
#include "platform/audio/pacer.h"
#include "platform/card/card_slot.h"
#include "platform/card/sample_sinks.h"
#include "platform/pc/machine.h"
#include "support/voc_builder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kTimeConstant = 211; // 45 us, 22 222 Hz
constexpr uint32_t kSamples = 600 * 1'000'000 / (256 - kTimeConstant);
constexpr uint16_t kFirstBlock = 26;
constexpr pc::Nanoseconds kFreeStep = 5 * pc::kMillisecond;
constexpr pc::Nanoseconds kHostileLimit = 60 * pc::kSecond;

constexpr uint8_t kUnpacked8 = 0; // pack code

// One emulated PC with the card, the driver and its memory blocks set up as the program sets
// them, a VoiceBuffer holding `image`, and a successful Initialise.
struct Player {
    Player(const std::vector<uint8_t>& image, card::SampleSink& sink)
        : machine(pc::Machine::Config{24u << 20}),
          slot(card::attachCard(machine, card::CardConfig{})), driver(machine) {
        slot->card().setSink(&sink);
        driver::DriverContext& c = driver.context();
        const uint32_t transfer = machine.dos().allocate(4096), probe = machine.dos().allocate(2);
        c.transferSelector = uint16_t(transfer);
        c.transferSegment = uint16_t(transfer >> 16);
        c.probeSelector = uint16_t(probe);
        c.probeSegment = uint16_t(probe >> 16);
        c.basePort = 0x220;
        c.irqLine = 3;
        pc::Memory& memory = machine.memory();
        memory.write16(pc::FarPtr{0, c.probeSelector}, driver::kProbeStartValue);
        const uint32_t size = uint32_t(image.size());
        const uint16_t pieces = uint16_t((size + pc::kSegmentSize - 1) / pc::kSegmentSize);
        const uint16_t selector = memory.allocateSelectors(pieces);
        memory.describeBlock(selector, memory.extendedBase(), size, pieces);
        std::memcpy(memory.linear(memory.extendedBase(), size).data(), image.data(), size);
        c.voiceBuffer = pc::FarPtr{0, selector};
        initialised = call(driver::DriverFunction::Initialise) == 0;
    }

    uint16_t call(driver::DriverFunction f) {
        request.function = uint16_t(f);
        request.blockOffset = kFirstBlock;
        return driver.CallDriver(&request);
    }

    // Over when the run has ended, or when its walk met its end and only waits for Stop.
    bool isRunning() const {
        const driver::DriverContext& c = driver.context();
        return c.ioState != driver::IoState::Idle && c.endOfData == 0;
    }

    pc::Machine machine;
    std::unique_ptr<card::AttachedCard> slot;
    driver::VoiceDriver driver;
    driver::DriverRequest request{};
    bool initialised = false;
};

// A VOC image: the 26-byte header, one voice block, the terminator.
std::vector<uint8_t> tenMinuteImage() {
    std::vector<uint8_t> samples(kSamples);
    for (uint32_t i = 0; i < kSamples; ++i) samples[i] = uint8_t(i * 7);
    return voctest::VocBuilder().voice(kTimeConstant, kUnpacked8, samples).terminator().bytes();
}

void BM_PlayTenMinutesThroughTheDriver(benchmark::State& state) {
    const std::vector<uint8_t> image = tenMinuteImage();
    double emulatedSeconds = 0;
    size_t samples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        card::MemorySink sink;
        sink.reserve(kSamples + 8192);
        auto player = std::make_unique<Player>(image, sink);
        if (!player->initialised) state.SkipWithError("Initialise failed");
        sink.clear();
        state.ResumeTiming();

        const pc::Nanoseconds start = player->machine.now();
        player->call(driver::DriverFunction::StartOutput);
        while (player->driver.context().VoiceStatus != driver::kVoiceIdle)
            player->machine.runFor(100 * pc::kMillisecond);
        emulatedSeconds += double(player->machine.now() - start) / pc::kSecond;
        samples += sink.samples().size();
        benchmark::DoNotOptimize(sink.samples().data());
        state.PauseTiming();
        if (sink.samples().size() != kSamples) state.SkipWithError("samples lost");
        player.reset();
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

struct HostileChain {
    const char* name;
    std::vector<uint8_t> (*build)();
};

const std::vector<uint8_t> kOneSample = {0x90};

const HostileChain kHostileChains[] = {
    {"endless: one sample and 100000 markers a pass",
     [] {
         voctest::VocBuilder voc;
         voc.repeatStart(0xFFFF).voice(kTimeConstant, kUnpacked8, kOneSample);
         return voc.markers(100000).repeatEnd().terminator().bytes();
     }},
    {"0xFFFE passes of 1000 texts",
     [] {
         voctest::VocBuilder voc;
         voc.repeatStart(0xFFFE);
         for (int i = 0; i < 1000; ++i) voc.text("t");
         return voc.repeatEnd().voice(kTimeConstant, kUnpacked8, kOneSample).terminator().bytes();
     }},
    {"1000 passes of 500 markers inside an endless loop, which they replace",
     [] {
         voctest::VocBuilder voc;
         voc.repeatStart(0xFFFF).voice(kTimeConstant, kUnpacked8, kOneSample);
         voc.repeatStart(1000);
         return voc.markers(500).repeatEnd().repeatEnd().terminator().bytes();
     }},
    {"0xFFFE passes of a marker and one sample",
     [] {
         return voctest::VocBuilder()
             .repeatStart(0xFFFE)
             .marker(3)
             .voice(kTimeConstant, kUnpacked8, kOneSample)
             .repeatEnd()
             .terminator()
             .bytes();
     }},
    {"100000 voice blocks of one sample",
     [] {
         voctest::VocBuilder voc;
         for (int i = 0; i < 100000; ++i) voc.voice(255, kUnpacked8, kOneSample);
         return voc.terminator().bytes();
     }},
    {"100000 silences of one period",
     [] {
         voctest::VocBuilder voc;
         voc.voice(kTimeConstant, kUnpacked8, kOneSample);
         for (int i = 0; i < 100000; ++i) voc.silence(0, 255); // one period each
         return voc.terminator().bytes();
     }},
};

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void BM_RenderHostileChain(benchmark::State& state) {
    const HostileChain& chain = kHostileChains[state.range(0)];
    state.SetLabel(chain.name);
    const std::vector<uint8_t> image = chain.build();
    double emulatedSeconds = 0, processor = 0;
    uint64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        card::NullSink sink;
        auto player = std::make_unique<Player>(image, sink);
        if (!player->initialised) state.SkipWithError("Initialise failed");
        const uint64_t stepsBefore = player->driver.walkSteps();
        const double processorStart = processorSeconds();
        state.ResumeTiming();

        const pc::Nanoseconds start = player->machine.now();
        player->call(driver::DriverFunction::StartOutput);
        while (player->isRunning() && player->machine.now() - start < kHostileLimit)
            player->machine.runUntil(player->machine.now() + kFreeStep);
        player->call(driver::DriverFunction::Stop);
        emulatedSeconds += double(player->machine.now() - start) / pc::kSecond;
        processor += processorSeconds() - processorStart;
        steps += player->driver.walkSteps() - stepsBefore;
        state.PauseTiming();
        player.reset();
        state.ResumeTiming();
    }
    state.counters["emulated_s"] =
        benchmark::Counter(emulatedSeconds, benchmark::Counter::kAvgIterations);
    state.counters["walk_steps"] =
        benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
    state.counters["x_real_time"] =
        benchmark::Counter(emulatedSeconds, benchmark::Counter::kIsRate);
    // The same against the processor time the render took, which other work on a busy host
    // does not stretch.
    state.counters["x_processor_time"] = emulatedSeconds / processor;
}
BENCHMARK(BM_RenderHostileChain)
    ->DenseRange(0, int(std::size(kHostileChains)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// As the tool plays to no device: the pacer keeps the machine a little ahead of a stream that
// runs with the wall clock, and the loop sleeps for as long as the pacer says.
void BM_PlayEndlessHostileChainInRealTime(benchmark::State& state) {
    const char* given = std::getenv("PARVANE_PLAY_SECONDS");
    const double seconds = given != nullptr ? std::atof(given) : 10.0;
    const std::vector<uint8_t> image = kHostileChains[0].build();
    double share = 0, ahead = 0;
    for (auto _ : state) {
        audio::NullDevice device;
        auto player = std::make_unique<Player>(image, device);
        if (!player->initialised) state.SkipWithError("Initialise failed");
        audio::Pacer pacer(player->machine, &device);
        const auto wallStart = std::chrono::steady_clock::now();
        const double processorStart = processorSeconds();
        const pc::Nanoseconds start = player->machine.now();
        player->call(driver::DriverFunction::StartOutput);
        pacer.start();
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() <
               seconds) {
            const auto wait = pacer.pump();
            std::this_thread::sleep_for(
                std::min<std::chrono::nanoseconds>(wait, std::chrono::milliseconds(40)));
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        share = (processorSeconds() - processorStart) / wall;
        ahead = double(player->machine.now() - start) / pc::kSecond - wall;
        if (!player->isRunning()) state.SkipWithError("the endless loop ended");
        player->call(driver::DriverFunction::Stop);
    }
    state.counters["core_share"] = share;
    state.counters["emulated_minus_wall_s"] = ahead;
}
BENCHMARK(BM_PlayEndlessHostileChainInRealTime)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
