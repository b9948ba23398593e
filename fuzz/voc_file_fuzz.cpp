// Fuzz target: a .VOC file, loaded as the program loads one and, when accepted, played through
// the voice driver and the emulated card on emulated time, on a card whose interrupt line and
// DSP version the input's hash chooses.
//
// What every input must give: the refusal's message and no block held, or an accepted image
// whose chain lies inside the file (checked against an independent reader) and whose bytes stay
// as they were through the run; a well-formed file (its signature and check word right, a
// header of 26 bytes or more, its chain inside the file, each block long enough for its fields)
// is accepted. A run ends by itself within a bound worked out from the file's samples and
// silences (at the slowest rate, four samples a byte, and generous time per block) unless the
// chain holds a loop that repeats; with one such loop, it ends within that bound once Break
// loop has been called in it. A chain without loops gives exactly what it holds (see
// straightOutput). Every run gets a Break loop (mostly mode 1) at a time that depends on the
// input; some get a pause, some a Stop in the middle, after which the file plays again; the rig
// stops what is still running at the end and checks that the run is over.
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "platform/card/sound_card.h"
#include "program_rig.h"
#include "voc_bytes.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace fuzz {

namespace {

constexpr size_t kMaxFile = 160 * 1024;
constexpr pc::Nanoseconds kSlowestPeriod = 256 * pc::kMicrosecond;
constexpr uint32_t kMostSamplesPerByte = 4; // 2-bit ADPCM
constexpr pc::Nanoseconds kPerChunk = 2 * pc::kMillisecond;
constexpr pc::Nanoseconds kLatestBreak = 300 * pc::kMillisecond;
constexpr pc::Nanoseconds kLatestPause = 200 * pc::kMillisecond;
constexpr pc::Nanoseconds kLongestPause = 50 * pc::kMillisecond;
constexpr pc::Nanoseconds kLoopRunTime = 1 * pc::kSecond;

enum : uint8_t { kVoice = 1, kContinuation = 2, kSilence = 3, kMarker = 4, kRepeatStart = 6 };

uint32_t field16(std::span<const uint8_t> f, uint32_t at) {
    return uint32_t(f[at] | f[at + 1] << 8);
}

// The body a block of a type with fields needs for them.
uint32_t fieldBytes(uint8_t type) {
    switch (type) {
    case kVoice:
        return 2;
    case kSilence:
        return 3;
    case kMarker:
        return 2;
    case kRepeatStart:
        return 2;
    default:
        return 0;
    }
}

bool isWellFormed(std::span<const uint8_t> file, const VocChain& chain) {
    static constexpr char kSignature[] = "Creative Voice File\x1A";
    if (file.size() < 26 || std::memcmp(file.data(), kSignature, 20) != 0) return false;
    if (uint16_t(0x1233 - field16(file, 22)) != field16(file, 24)) return false;
    if (chain.headerSize < 26 || !chain.fits()) return false;
    return std::all_of(chain.blocks.begin(), chain.blocks.end(),
                       [](const VocBlock& b) { return b.length >= fieldBytes(b.type); });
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

std::vector<FieldHint> vocFields(const std::vector<uint8_t>& file) {
    std::vector<FieldHint> fields{{20, 2}};
    const VocChain chain = readVocChain(file);
    for (const VocBlock& b : chain.blocks) {
        fields.push_back({b.offset + 1, 3});
        if (b.type == kSilence || b.type == kRepeatStart) fields.push_back({b.offset + 4, 2});
        if (b.type == kVoice) fields.push_back({b.offset + 5, 1});
    }
    // The block the file cuts, if any: its length is the likeliest to be wrong.
    if (!chain.blocks.empty() || chain.stop == ChainStop::CutBlock) {
        const uint32_t at = chain.blocks.empty()
                                ? chain.headerSize
                                : chain.blocks.back().offset + 4 + chain.blocks.back().length;
        fields.push_back({at + 1, 3});
    }
    return fields;
}

std::vector<SeedCase> vocSeeds();

// A well-formed file longer than 64 KiB whose block `type` starts `before` bytes before the
// first 64 KiB boundary, so that one of its fields lies across it.
std::vector<uint8_t> fieldAcross64k(uint8_t type, uint32_t before) {
    const std::vector<uint8_t> samples = patternSamples(0x10000 - before - 32);
    const std::vector<uint8_t> tail = patternSamples(100, 9);
    VocBuilder voc;
    voc.voice(0xE9, 0, samples);
    if (type == kMarker) voc.marker(5);
    if (type == kSilence) voc.silence(300, 0xE9);
    if (type == kRepeatStart) voc.repeatStart(1);
    return voc.voice(0xE9, 0, tail).repeatEnd().terminator().bytes();
}


// No fault is known today. Those found so far (Break loop at once on a run that met the
// terminator inside an open loop; block fields across a 64 KiB boundary) are seeds now.
std::vector<KnownFault> vocKnownFaults() { return {}; }

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"voc_file", vocSeeds, vocFields,
                                          kMaxFile,   2000,     vocKnownFaults};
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
    if (size > kMaxFile) return 0;
    const std::span<const uint8_t> file(data, size);
    const uint64_t h = hashOf(file);
    ProgramRig rig{uint32_t(size), jumpersFor(h)};
    require(rig.startSoundSystem() == driver::kResultOk, "the card initialises");

    const VocChain chain = readVocChain(file);
    const bool accepted = rig.load(file, true);
    if (!accepted) {
        require(!isWellFormed(file, chain), "a well-formed file is accepted");
        return 0;
    }
    require(chain.fits(), "an accepted file's chain lies inside the file");
    require(rig.app().firstBlock == pc::hugeAdvance(rig.app().imageStart, chain.headerSize),
            "the first block is where the header says");

    PlayPlan plan;
    if ((h & 3) == 0) {
        plan.pauseAt = pc::Nanoseconds((h >> 8) % 200) * pc::kMillisecond;
        plan.pauseFor = pc::Nanoseconds(1 + (h >> 16) % 50) * pc::kMillisecond;
        plan.stopWhilePaused = ((h >> 56) & 1) != 0;
    }
    if ((h & 0x1C) == 0) plan.stopAt = pc::Nanoseconds((h >> 32) % 8000) * 50 * pc::kMicrosecond;
    plan.breakAt = pc::Nanoseconds((h >> 24) % 300) * pc::kMillisecond;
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

namespace fuzz {
namespace {

std::vector<SeedCase> vocSeeds() {
    const auto s = [](size_t n, uint8_t seed = 0) { return patternSamples(n, seed); };
    const uint8_t sixteenBit[] = {0x40, 0x1F, 0, 0, 16, 0, 1, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    std::vector<SeedCase> seeds = {
        {"voice", VocBuilder().voice(0x83, 0, s(100)).terminator().bytes()},
        {"length-across-64k", fieldAcross64k(kMarker, 2)},
        {"marker-value-across-64k", fieldAcross64k(kMarker, 5)},
        {"silence-periods-across-64k", fieldAcross64k(kSilence, 5)},
        {"repeat-count-across-64k", fieldAcross64k(kRepeatStart, 5)},
        {"loop-open-at-the-terminator", VocBuilder().repeatStart(5).terminator().bytes()},
        {"loop-open-at-the-end-of-the-file", VocBuilder().repeatStart(0xFFFF).bytes()},
        {"voice-chunks", VocBuilder().voice(0xD2, 0, s(9000)).terminator().bytes()},
        {"voice-odd-offset", VocBuilder(27).voice(0xA6, 0, s(300)).terminator().bytes()},
        {"header-padded", VocBuilder(300).voice(0x9C, 0, s(64)).terminator().bytes()},
        {"no-terminator", VocBuilder().voice(0x83, 0, s(77)).bytes()},
        {"terminator-first", VocBuilder().terminator().voice(0x83, 0, s(10)).bytes()},
        {"voice-marker-silence-continuation", VocBuilder()
                                                  .voice(0x9C, 0, s(120))
                                                  .marker(7)
                                                  .silence(99, 0x83)
                                                  .continuation(s(200, 3))
                                                  .terminator()
                                                  .bytes()},
        {"adpcm4", VocBuilder().voice(0xB0, 1, s(300)).continuation(s(50)).terminator().bytes()},
        {"adpcm26", VocBuilder().voice(0xB0, 2, s(300)).continuation(s(40)).terminator().bytes()},
        {"adpcm2", VocBuilder().voice(0xA6, 3, s(300)).continuation(s(30)).terminator().bytes()},
        {"multi-dac", VocBuilder()
                          .voice(0x83, 4, s(40))
                          .voice(0x83, 7, s(40))
                          .continuation(s(20))
                          .voice(0x83, 10, s(40))
                          .terminator()
                          .bytes()},
        {"pack-above-ten",
         VocBuilder().voice(0x83, 0x20, s(60)).continuation(s(10)).terminator().bytes()},
        {"text",
         VocBuilder().text("a voice file").voice(0x83, 0, s(30)).text("").terminator().bytes()},
        {"loop-twice", VocBuilder()
                           .repeatStart(2)
                           .voice(0x83, 0, s(50))
                           .repeatEnd()
                           .voice(0x83, 0, s(5))
                           .terminator()
                           .bytes()},
        {"loop-once",
         VocBuilder().repeatStart(0).voice(0x83, 0, s(50)).repeatEnd().terminator().bytes()},
        {"loop-endless", VocBuilder()
                             .voice(0x83, 0, s(20))
                             .repeatStart(0xFFFF)
                             .voice(0x9C, 0, s(50))
                             .marker(3)
                             .repeatEnd()
                             .voice(0x83, 0, s(20))
                             .terminator()
                             .bytes()},
        {"loop-endless-silence",
         VocBuilder().repeatStart(0xFFFF).silence(40, 0x9C).repeatEnd().terminator().bytes()},
        {"loop-plays-nothing",
         VocBuilder().repeatStart(0xFFFF).marker(1).text("x").repeatEnd().terminator().bytes()},
        {"loop-counted-plays-nothing", VocBuilder()
                                           .repeatStart(3)
                                           .marker(1)
                                           .text("x")
                                           .repeatEnd()
                                           .voice(0x83, 0, s(40))
                                           .terminator()
                                           .bytes()},
        // A walk long enough to be under way when Break loop, a pause or Stop comes.
        {"loop-long-walk",
         [&] {
             VocBuilder voc;
             voc.voice(0x83, 0, s(20)).repeatStart(40);
             for (uint16_t i = 1; i <= 600; ++i) voc.marker(i);
             return voc.repeatEnd().voice(0x83, 0, s(20)).terminator().bytes();
         }()},
        {"loop-only-terminator-after",
         VocBuilder().repeatStart(0xFFFF).voice(0x83, 0, s(60)).repeatEnd().terminator().bytes()},
        {"loops-nested", VocBuilder()
                             .repeatStart(2)
                             .repeatStart(1)
                             .voice(0x83, 0, s(30))
                             .repeatEnd()
                             .silence(5, 0x83)
                             .repeatEnd()
                             .terminator()
                             .bytes()},
        {"loop-then-terminator", VocBuilder().repeatStart(5).terminator().bytes()},
        {"loop-then-end-of-file", VocBuilder().repeatStart(0xFFFF).bytes()},
        {"repeat-without-end",
         VocBuilder().repeatStart(3).voice(0x83, 0, s(25)).terminator().bytes()},
        {"end-without-start",
         VocBuilder().voice(0x83, 0, s(25)).repeatEnd().repeatEnd().terminator().bytes()},
        {"types-stepped-over", VocBuilder()
                                   .block(8, s(4))
                                   .voice(0x83, 0, s(20))
                                   .block(0x7F, s(3))
                                   .block(0x80, {})
                                   .block(0xFF, s(9))
                                   .continuation(s(10))
                                   .terminator()
                                   .bytes()},
        {"continuation-after-sixteen-bit", VocBuilder()
                                               .voice(0x83, 0, s(20))
                                               .block(9, sixteenBit)
                                               .continuation(s(30))
                                               .terminator()
                                               .bytes()},
        {"continuation-first",
         VocBuilder().continuation(s(30)).voice(0x83, 0, s(10)).terminator().bytes()},
        {"empty-blocks", VocBuilder()
                             .voice(0x83, 0, {})
                             .continuation({})
                             .silence(0, 0x83)
                             .marker(0x1234)
                             .voice(0x83, 0, s(1))
                             .terminator()
                             .bytes()},
        {"short-fields", VocBuilder()
                             .block(1, s(1))
                             .block(3, s(2))
                             .block(4, s(1))
                             .block(6, s(1))
                             .voice(0x83, 0, s(8))
                             .terminator()
                             .bytes()},
        {"silence-slow", VocBuilder().silence(300, 0x00).voice(0x00, 0, s(4)).terminator().bytes()},
        {"marker-zero",
         VocBuilder().voice(0x83, 0, s(16)).marker(0).voice(0x83, 0, s(16)).terminator().bytes()},
        {"header-only", VocBuilder().bytes()},
        {"voice-crossing-64k",
         VocBuilder().voice(0xE9, 0, s(66000)).marker(9).continuation(s(700)).terminator().bytes()},
    };
    return seeds;
}

} // namespace
} // namespace fuzz
