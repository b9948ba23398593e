// Fuzz target: a raw .SND file, loaded as the program loads one and played through the voice
// driver and the emulated card on emulated time.
//
// Any bytes make a raw file, so every input is accepted, and its image must be the one the
// program builds around the samples: the 26-byte header, one voice block of R samples at 8000 Hz
// unpacked from offset 26, the samples from 32, the terminator at 32 + R, imageLength R + 33.
// Played, with a pause at a time that depends on the input for some of them, the run ends by
// itself within R sample periods and a little time per chunk, and the DAC gives back the file
// byte for byte, every one at 8000 Hz; the samples in the image stay as they were. Some runs are
// stopped at a time of the input's choosing, or while paused, and played again: the second run
// gives the whole file.
//
// Cost: as for the .VOC target, the card mostly starts as one tested before (one input in
// sixteen gets the program's whole start-up), and pauses fall within the first 100 ms; the
// emulated time an input costs is its samples at 8000 Hz.
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "program_rig.h"
#include "voc_bytes.h"

#include <algorithm>

namespace fuzz {

namespace {

constexpr size_t kMaxFile = 80 * 1024;
constexpr uint32_t kRawRate = 8000;
constexpr pc::Nanoseconds kRawPeriod = pc::kSecond / kRawRate;
constexpr pc::Nanoseconds kPerChunk = 2 * pc::kMillisecond;
constexpr uint32_t kSamplesFrom = 32;
constexpr uint32_t kFraming = 33;
constexpr pc::Nanoseconds kLatestPause = 100 * pc::kMillisecond;
constexpr pc::Nanoseconds kLongestPause = 20 * pc::kMillisecond;
constexpr unsigned kWholeStartUpOneIn = 16;

std::vector<SeedCase> rawSeeds() {
    const auto filled = [](size_t n, uint8_t v) { return std::vector<uint8_t>(n, v); };
    std::vector<SeedCase> seeds = {
        {"empty", {}},
        {"one-byte", {0x42}},
        {"two-bytes", {0x00, 0xFF}},
        {"short", patternSamples(100)},
        {"first-chunk-exactly", patternSamples(4096 - kSamplesFrom, 1)},
        {"first-chunk-and-one", patternSamples(4096 - kSamplesFrom + 1, 2)},
        {"two-chunks", patternSamples(8192 - kSamplesFrom, 3)},
        {"silence", filled(3000, 0x80)},
        {"zeros", filled(2000, 0x00)},
        {"ones", filled(2000, 0xFF)},
        {"looks-like-a-voc-file",
         VocBuilder().voice(0x83, 0, patternSamples(40)).terminator().bytes()},
        {"ends-at-64k", patternSamples(0x10000 - kSamplesFrom, 4)},
        {"ends-after-64k", patternSamples(0x10000 - kSamplesFrom + 1, 5)},
        {"crossing-64k", patternSamples(70000, 6)},
    };
    return seeds;
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"raw_file", rawSeeds, nullptr, kMaxFile, 2000};
    return target;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size > kMaxFile) return 0;
    const std::span<const uint8_t> file(data, size);
    const uint32_t length = uint32_t(size);
    const uint64_t h = hashOf(file);
    ProgramRig rig{length};
    require(rig.load(file, false), "a raw file is accepted");
    const bool wholeStartUp = (h >> 58) % kWholeStartUpOneIn == 0;
    require((wholeStartUp ? rig.startSoundSystem() : rig.startTestedCard()) == driver::kResultOk,
            "the card initialises");

    const app::AppState& app = rig.app();
    require(app.imageLength == length + kFraming, "a raw image is its samples and 33 bytes");
    const std::vector<uint8_t> image = rig.imageBytes(0, length + kFraming);
    const VocChain chain = readVocChain(image);
    require(chain.stop == ChainStop::Terminator && chain.headerSize == 26 &&
                chain.blocks.size() == 1 && chain.blocks[0].type == 1 &&
                chain.blocks[0].length == length + 2 && image[26 + 4] == 131 && image[26 + 5] == 0,
            "a raw image is one 8000 Hz unpacked voice block and the terminator");
    require(app.firstBlock == pc::hugeAdvance(app.imageStart, 26) &&
                app.sampleData == pc::hugeAdvance(app.imageStart, kSamplesFrom) &&
                app.sampleRate == int32_t(kRawRate) && app.packing == 0,
            "the program's record describes the raw image");

    PlayPlan plan;
    pc::Nanoseconds pause = 0;
    if ((h & 1) == 0) {
        plan.pauseAt =
            pc::Nanoseconds((h >> 8) % (kLatestPause / pc::kMillisecond)) * pc::kMillisecond;
        plan.pauseFor = pause =
            pc::Nanoseconds(1 + (h >> 20) % (kLongestPause / pc::kMillisecond)) * pc::kMillisecond;
    }
    plan.limit = pc::Nanoseconds(length) * kRawPeriod +
                 pc::Nanoseconds(length / 4096 + 2) * kPerChunk + pause + 100 * pc::kMillisecond;
    plan.stopWhilePaused = plan.pauseAt && ((h >> 30) & 3) == 0;
    if (((h >> 32) & 3) == 0) plan.stopAt = pc::Nanoseconds((h >> 34) % (length + 1)) * kRawPeriod;
    PlayOutcome outcome = rig.play(plan);
    if (outcome.stoppedEarly) {
        // Played again from the start, the file comes out whole: nothing of the halted block.
        const pc::Nanoseconds limit = plan.limit;
        plan = PlayPlan{};
        plan.limit = limit;
        rig.forgetSamples();
        outcome = rig.play(plan);
    }
    require(outcome.endedByItself, "a raw file's run comes to its end");

    const std::vector<uint8_t>& played = rig.sink().samples();
    require(std::equal(played.begin(), played.end(), file.begin(), file.end()),
            "the DAC plays a raw file byte for byte");
    require(std::all_of(rig.sink().runs().begin(), rig.sink().runs().end(),
                        [](const card::MemorySink::Run& r) { return r.rateHz == kRawRate; }),
            "a raw file plays at 8000 Hz");
    const std::vector<uint8_t> after = rig.imageBytes(kSamplesFrom, length);
    require(std::equal(after.begin(), after.end(), file.begin(), file.end()),
            "playing leaves the samples as they were");
    return 0;
}
