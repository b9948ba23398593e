// Fuzz target: a .VOC file, loaded as the program loads one and, when accepted, played through
// the voice driver and the emulated card on emulated time, on a card whose interrupt line and
// DSP version the input's hash chooses.
//
// What every input must give: the message an independent reader expects (vocRefusal) and no
// block held, or an accepted image whose chain lies inside the file and whose bytes stay as they
// were through the run. A run ends by itself within a bound worked out from the file's samples
// and silences (at the slowest rate, four samples a byte, and generous time per block) unless
// the chain holds a loop that repeats; with one such loop, it ends within that bound once Break
// loop has been called in it. A chain without loops gives exactly what it holds (see
// straightOutput). Every run gets a Break loop (mostly mode 1) at a time that depends on the
// input; some get a pause, some a Stop in the middle, after which the file plays again; the rig
// stops what is still running at the end and checks that the run is over.
//
// Cost: a refused file needs no card, so the card starts only for an accepted one, and then
// mostly as one a start-up has tested before (ProgramRig::startTestedCard); one input in sixteen
// gets the program's whole start-up. The plan's pauses, breaks and stops fall within the first
// few hundred milliseconds, and a run that does not end stops at its bound: the emulated time an
// input costs grows with its samples and silences only.
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "platform/card/sound_card.h"
#include "program_rig.h"
#include "voc_bytes.h"
#include "voc_seeds.h"

#include <algorithm>
#include <optional>

namespace fuzz {

namespace {

constexpr pc::Nanoseconds kSlowestPeriod = 256 * pc::kMicrosecond;
constexpr uint32_t kMostSamplesPerByte = 4; // 2-bit ADPCM
constexpr pc::Nanoseconds kPerChunk = 2 * pc::kMillisecond;
constexpr pc::Nanoseconds kLatestBreak = 150 * pc::kMillisecond;
constexpr pc::Nanoseconds kLatestPause = 100 * pc::kMillisecond;
constexpr pc::Nanoseconds kLongestPause = 20 * pc::kMillisecond;
constexpr pc::Nanoseconds kLatestStop = 200 * pc::kMillisecond;
constexpr pc::Nanoseconds kLoopRunTime = 200 * pc::kMillisecond;
constexpr unsigned kWholeStartUpOneIn = 16;

enum : uint8_t { kVoice = 1, kContinuation = 2, kSilence = 3, kMarker = 4, kRepeatStart = 6 };

uint32_t field16(std::span<const uint8_t> f, uint32_t at) {
    return uint32_t(f[at] | f[at + 1] << 8);
}

// Emulated time the whole chain takes at most, played once.
pc::Nanoseconds playingBound(std::span<const uint8_t> file, const VocChain& chain) {
    uint64_t periods = 0;
    for (const VocBlock& b : chain.blocks) {
        if (b.type == kVoice || b.type == kContinuation)
            periods += uint64_t(b.length) * kMostSamplesPerByte + 1;
        if (b.type == kSilence && b.length >= 2) periods += field16(file, b.offset + 4) + 1;
    }
    const uint64_t chunks = chain.blocks.size() + file.size() / 4096 + 1;
    return pc::Nanoseconds(periods) * kSlowestPeriod + pc::Nanoseconds(chunks) * kPerChunk +
           100 * pc::kMillisecond;
}

struct Loops {
    size_t starts = 0;    // repeat starts the driver opens a loop at
    size_t repeating = 0; // those among them whose count asks for more than one pass
};

Loops loopsOf(std::span<const uint8_t> file, const VocChain& chain) {
    Loops loops;
    for (const VocBlock& b : chain.blocks) {
        if (b.type != kRepeatStart || b.length < 2) continue;
        ++loops.starts;
        if (field16(file, b.offset + 4) != 0) ++loops.repeating;
    }
    return loops;
}

// No fault is known today. Those found so far (Break loop at once on a run that met the
// terminator inside an open loop; block fields across a 64 KiB boundary) are seeds now.
std::vector<KnownFault> vocKnownFaults() {
    return {};
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"voc_file",      vocSeeds, vocFields,
                                          kLongestVocFile, 1000,     vocKnownFaults};
    return target;
}

} // namespace fuzz

namespace fuzz {
namespace {

// A piece of what the DAC gives: the bytes of a block, a silence of `periods` samples that all
// repeat one value, or `decoded` samples of ADPCM data, whose values the card's decoder owns.
struct Piece {
    std::span<const uint8_t> bytes;
    uint32_t periods = 0;
    uint32_t decoded = 0;
    uint32_t rateHz = 0; // of 8-bit data and silences; 0 for ADPCM
};

// The rate the DAC runs at for 8-bit data or a silence at this time constant: one sample per
// 256 - tc microseconds, or per the shortest period the card's sample routine can keep.
uint32_t rateFor(uint8_t timeConstant) {
    const pc::Nanoseconds us = std::max<pc::Nanoseconds>(
        256 - timeConstant,
        card::minimumPeriodUs(card::TransferKind::Output8, card::AdpcmMode::Bits4));
    const pc::Nanoseconds period = us * pc::kMicrosecond;
    return uint32_t((pc::kSecond + period / 2) / period);
}

// What the DAC must give for a chain that plays straight through: no loop, and no marker of 0
// (at which the program stops the run). The driver's rules for such a chain: a voice block with
// samples plays them and sets the format (8-bit, or for pack codes 1 to 3 ADPCM with 2, 3 or 4
// codes a byte, its first byte a reference that gives one sample); a continuation plays in that
// format without a reference once a voice block has set it and no block of type 9 or above has
// come since; a silence plays length + 1 periods; blocks too short for their fields, empty ones
// and every other type play nothing; 8-bit data plays at its voice block's rate, a silence at
// its own. Empty when the chain is not of that kind, and for ADPCM on
// a card with the 2.02 firmware's first-byte quirk, whose sample counts depend on where the
// driver cuts its chunks.
std::optional<std::vector<Piece>> straightOutput(std::span<const uint8_t> file,
                                                 const VocChain& chain, bool adpcmQuirk) {
    constexpr uint8_t kFirstNewFormat = 9;
    constexpr uint32_t kCodesPerByte[] = {1, 2, 3, 4}; // by pack code 0 to 3
    // How many codes a byte of the current format holds; 1 for 8-bit data, 0 for no format.
    uint32_t codes = 0;
    uint8_t voiceTimeConstant = 0;
    const auto piece = [&](std::span<const uint8_t> data, bool reference) {
        if (codes == 1) return Piece{data, 0, 0, rateFor(voiceTimeConstant)};
        return Piece{
            {}, 0, uint32_t(reference ? 1 + (data.size() - 1) * codes : data.size() * codes)};
    };
    std::vector<Piece> out;
    for (const VocBlock& b : chain.blocks) {
        const std::span<const uint8_t> body = file.subspan(b.offset + 4, b.length);
        switch (b.type) {
        case kVoice:
            if (b.length <= 2) break;
            codes = body[1] < 4 ? kCodesPerByte[body[1]] : 1;
            voiceTimeConstant = body[0];
            if (codes > 1 && adpcmQuirk) return std::nullopt;
            out.push_back(piece(body.subspan(2), true));
            break;
        case kContinuation:
            if (b.length > 0 && codes != 0) out.push_back(piece(body, false));
            break;
        case kSilence:
            if (b.length >= 3)
                out.push_back({{}, field16(file, b.offset + 4) + 1, 0, rateFor(body[2])});
            break;
        case kMarker:
            if (b.length >= 2 && field16(file, b.offset + 4) == 0) return std::nullopt;
            break;
        case kRepeatStart:
            if (b.length >= 2) return std::nullopt;
            break;
        default:
            if (b.type >= kFirstNewFormat) codes = 0;
            break;
        }
    }
    return out;
}

void checkStraightOutput(const std::vector<Piece>& pieces, const card::MemorySink& sink) {
    const std::vector<uint8_t>& played = sink.samples();
    std::vector<uint32_t> rates;
    for (const card::MemorySink::Run& r : sink.runs()) rates.insert(rates.end(), r.count, r.rateHz);
    size_t at = 0;
    for (const Piece& p : pieces) {
        const size_t n = p.periods ? p.periods : p.decoded ? p.decoded : p.bytes.size();
        require(played.size() - at >= n, "the DAC plays every sample of the chain");
        const auto from = played.begin() + ptrdiff_t(at);
        if (p.periods)
            require(std::all_of(from, from + ptrdiff_t(n), [&](uint8_t v) { return v == *from; }),
                    "a silence repeats one value for its length");
        else if (!p.decoded)
            require(std::equal(p.bytes.begin(), p.bytes.end(), from),
                    "the DAC plays a block's samples in order, each once");
        if (p.rateHz)
            require(std::all_of(rates.begin() + ptrdiff_t(at), rates.begin() + ptrdiff_t(at + n),
                                [&](uint32_t r) { return r == p.rateHz; }),
                    "8-bit data and silences play at their block's rate");
        at += n;
    }
    require(at == played.size(), "the DAC plays nothing the chain does not hold");
}

// Plays the held image and checks that the run ended when it had to, gave what a straight
// chain holds, and left the image alone.
void playAndJudge(ProgramRig& rig, std::span<const uint8_t> file, const VocChain& chain,
                  const PlayPlan& plan) {
    rig.forgetSamples();
    const PlayOutcome outcome = rig.play(plan);
    const Loops loops = loopsOf(file, chain);
    const bool mustEnd = loops.repeating == 0 || (loops.starts == 1 && outcome.brokeAt);
    if (mustEnd && !outcome.stoppedEarly)
        require(outcome.endedByItself, "a run without a repeating loop comes to its end");
    if (!outcome.stoppedEarly)
        if (const auto pieces = straightOutput(file, chain, rig.cardConfig().adpcmFirstByteQuirk))
            checkStraightOutput(*pieces, rig.sink());
    const std::vector<uint8_t> after = rig.imageBytes(0, uint32_t(file.size()));
    require(std::equal(after.begin(), after.end(), file.begin(), file.end()),
            "playing leaves the image as it was");
}

// Card jumpers the driver works with: the line and the DSP's version and firmware.
card::CardConfig jumpersFor(uint64_t h) {
    static constexpr uint8_t kLines[] = {3, 5, 7, 2};
    static constexpr card::DspVersion kVersions[] = {{2, 1}, {2, 2}, {1, 5}, {3, 1}};
    card::CardConfig config;
    config.irqLine = kLines[(h >> 48) % 4];
    config.version = kVersions[(h >> 52) % 4];
    config.adpcmFirstByteQuirk = config.version == card::DspVersion{2, 2};
    return config;
}

} // namespace
} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size > kLongestVocFile) return 0;
    const std::span<const uint8_t> file(data, size);
    const uint64_t h = hashOf(file);
    ProgramRig rig{uint32_t(size), jumpersFor(h)};

    const VocChain chain = readVocChain(file);
    const char* refusal = vocRefusal(file, chain);
    const bool accepted = rig.load(file, true);
    if (!accepted) {
        require(refusal != nullptr, "a file that fits its chain and its fields is accepted");
        require(rig.lastBoxText() == refusal, "a refused file is refused with its reason");
        return 0;
    }
    require(refusal == nullptr, "a file is refused when its chain or fields do not fit");
    require(rig.app().firstBlock == pc::hugeAdvance(rig.app().imageStart, chain.headerSize),
            "the first block is where the header says");
    const bool wholeStartUp = (h >> 58) % kWholeStartUpOneIn == 0;
    require((wholeStartUp ? rig.startSoundSystem() : rig.startTestedCard()) == driver::kResultOk,
            "the card initialises");

    PlayPlan plan;
    if ((h & 3) == 0) {
        plan.pauseAt =
            pc::Nanoseconds((h >> 8) % (kLatestPause / pc::kMillisecond)) * pc::kMillisecond;
        plan.pauseFor =
            pc::Nanoseconds(1 + (h >> 16) % (kLongestPause / pc::kMillisecond)) * pc::kMillisecond;
        plan.stopWhilePaused = ((h >> 56) & 1) != 0;
    }
    if ((h & 0x1C) == 0) plan.stopAt = pc::Nanoseconds((h >> 32) % 8000) * kLatestStop / 8000;
    plan.breakAt =
        pc::Nanoseconds((h >> 24) % (kLatestBreak / pc::kMillisecond)) * pc::kMillisecond;
    plan.breakMode = (h >> 40) % 4 == 0 ? 0 : 1;
    plan.untilIdle = ((h >> 44) & 1) != 0;
    // Break loop also on a run that has met its end and waits for Stop, as a tool may call it.
    plan.breakAfterEnd = ((h >> 45) & 1) != 0;
    const pc::Nanoseconds bound = playingBound(file, chain);
    // The run may take the bound to reach a loop and the bound again after Break loop.
    plan.limit = kLatestBreak + kLatestPause + kLongestPause + 2 * bound + kLoopRunTime;
    playAndJudge(rig, file, chain, plan);

    // Play again after a Stop in the middle of the run: the card must not hold on to the halted
    // block, nor the driver to anything of the first run.
    if (plan.stopWhilePaused || plan.stopAt) {
        PlayPlan again;
        again.breakAt = 0;
        again.limit = 2 * bound + kLoopRunTime;
        playAndJudge(rig, file, chain, again);
    }
    return 0;
}
