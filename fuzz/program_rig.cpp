/*
 * Runs the driver against an emulated card and checks the state of both around a playback. One of
 * the two start methods comes first: it allocates the driver's DOS blocks and calls Initialise.
 * After that load supplies an image and play takes one run from StartOutput to Stop, as its plan
 * says. All driver calls go through call, and the samples the card plays gather in sink_, which
 * the checks count. A broken expectation aborts through require.
 */
#include "program_rig.h"

#include "fuzz_check.h"
#include "loader_rig.h"
#include "platform/win/dos_segments.h"

#include <algorithm>

namespace fuzz {

namespace {

using driver::DriverFunction;
using driver::IoState;

constexpr uint32_t kTransferSize = 4096;
constexpr uint32_t kProbeSize = 2;
// A step of emulated time between the rig's looks at the run: short against a chunk, so that a
// pause or a break lands near its time.
constexpr pc::Nanoseconds kStep = 2 * pc::kMillisecond;
// After Stop the card has this long to play something it should not.
constexpr pc::Nanoseconds kAfterStop = 20 * pc::kMillisecond;

} // namespace

uint64_t hashOf(std::span<const uint8_t> bytes) {
    uint64_t h = 0xCBF29CE484222325ull; // FNV-1a
    // XOR comes before the multiplication, which wraps modulo 2^64; empty input returns the
    // starting value.
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
    return h;
}

void checkDacStream(const card::MemorySink& sink) {
    constexpr uint32_t kSlowestRate = 3906, kFastestRate = 1000000;
    // Below any real time, so a first run at time 0 passes.
    pc::Nanoseconds lastSample = -1;
    for (const card::MemorySink::Run& r : sink.runs()) {
        require(r.rateHz >= kSlowestRate && r.rateHz <= kFastestRate,
                "the DAC runs at a real rate");
        require(r.time >= lastSample, "the DAC's samples come in time order");
        // The rate is the period's rounded reciprocal, so the period is at least this.
        const pc::Nanoseconds shortestPeriod =
            2 * pc::kSecond / (2 * pc::Nanoseconds(r.rateHz) + 1);
        // A lower bound, so that rounding cannot fail a correct stream. A rate shown as 8000 may
        // really be up to 8000.5, a period of 2e9 / 16001 = 124992 ns instead of 125000. Three
        // samples put the last one two such periods after r.time.
        lastSample = r.time + pc::Nanoseconds(r.count - 1) * shortestPeriod;
    }
}

// A missing line becomes 0 only so that construction can go on; the check in the body then rejects
// it.
ProgramRig::ProgramRig(uint32_t fileBytes, card::CardConfig card)
    : irqLine_(card.irqLine.value_or(0)), kernelConfig_(loaderKernelConfig(fileBytes)),
      machine_(win::machineConfig(kernelConfig_)), kernel_(machine_, kernelConfig_),
      card_(card::attachCard(machine_, card)), driver_(machine_) {
    require(card.basePort == kBasePort && card.irqLine.has_value(),
            "the rig's card is on the driver's settings");
    previousPresenter_ = win::setMessageBoxPresenter(&presenter_);
    if (card_) card_->card().setSink(&sink_);
}

ProgramRig::~ProgramRig() {
    // Put back while presenter_ still exists, so that the process-wide pointer never dangles.
    win::setMessageBoxPresenter(previousPresenter_);
}

void ProgramRig::setUpDriverBlocks() {
    driver::DriverContext& c = context();
    c.transferSize = uint16_t(kTransferSize);
    const win::DWORD transfer = win::GlobalDosAlloc(kTransferSize);
    const win::DWORD probe = win::GlobalDosAlloc(kProbeSize);
    require(transfer != 0 && probe != 0, "DOS memory for the driver's blocks");
    // GlobalDosAlloc returns two names for one block: the selector in the low word, for
    // protected-mode access, and the real-mode segment in the high word, which gives the physical
    // address.
    c.transferSelector = win::LOWORD(transfer);
    c.transferSegment = win::HIWORD(transfer);
    win::LockSegment(c.transferSelector);
    c.probeSelector = win::LOWORD(probe);
    c.probeSegment = win::HIWORD(probe);
    win::LockSegment(c.probeSelector);
    c.irqLine = irqLine_;
    c.basePort = kBasePort;
}

uint16_t ProgramRig::startSoundSystem() {
    setUpDriverBlocks();
    // Written ahead of Initialise, into the block setUpDriverBlocks has just made; startTestedCard
    // leaves a different value here.
    memory().write16(pc::FarPtr{0, context().probeSelector}, driver::kProbeStartValue);
    const uint16_t result = call(DriverFunction::Initialise);
    // Time passes before the clearing, so samples from starting up are dropped and do not count
    // towards a later run.
    machine_.runFor(pc::kMillisecond);
    sink_.clear();
    return result;
}

uint16_t ProgramRig::startTestedCard() {
    setUpDriverBlocks();
    driver::DriverContext& c = context();
    // A reset pulse of at least 3 us, then the DSP's 0xAA once it has started again.
    constexpr uint16_t kResetPort = kBasePort + 0x6, kReadDataPort = kBasePort + 0xA,
                       kReadStatusPort = kBasePort + 0xE;
    constexpr int kPolls = 4096;
    machine_.out(kResetPort, 1);
    machine_.runFor(3 * pc::kMicrosecond);
    machine_.out(kResetPort, 0);
    bool answered = false;
    // Bit 7 of the status port says that a byte is waiting. Any byte other than 0xAA is read and
    // discarded, and polling goes on up to kPolls times.
    for (int i = 0; i < kPolls && !answered; ++i)
        if (machine_.in(kReadStatusPort)&0x80) answered = machine_.in(kReadDataPort) == 0xAA;
    require(answered, "after a reset the card answers 0xAA");
    memory().write16(pc::FarPtr{0, c.probeSelector}, driver::kProbeSkipValue);
    // Set before the call, together with the skip value, as the reset has already been done here
    // through the ports.
    c.initialised = 1;
    const uint16_t result = call(DriverFunction::Initialise);
    sink_.clear();
    return result;
}

uint16_t ProgramRig::call(DriverFunction function, uint16_t value, uint16_t blockOffset) {
    // Rebuilt for each call so that no field of the last request carries over.
    request_ = driver::DriverRequest{};
    request_.function = uint16_t(function);
    request_.value = value;
    request_.blockOffset = blockOffset;
    // Read from the context, so setUpDriverBlocks has to come before any call.
    request_.bufferSegment = context().transferSegment;
    return driver_.CallDriver(&request_);
}

std::vector<uint8_t> ProgramRig::imageBytes(uint32_t from, uint32_t size) const {
    return heldBytes(app_, from, size);
}

bool ProgramRig::load(std::span<const uint8_t> file, bool isVoc) {
    // Boxes from earlier loads stay in the presenter, so lastBoxText may return one of those after
    // an accepted file.
    return loadImage(file, isVoc, app_, context(), presenter_);
}

std::string ProgramRig::lastBoxText() const {
    return presenter_.boxes().empty() ? std::string() : presenter_.boxes().back().text;
}

void ProgramRig::checkRunOver(uint32_t vectorBefore) {
    const driver::DriverContext& c = context();
    require(c.ioState == IoState::Idle, "after Stop the driver is idle");
    require(c.VoiceStatus == driver::kVoiceIdle, "after Stop VoiceStatus reads 0");
    require(machine_.vector(vectorOfLine()) == vectorBefore,
            "after Stop the line has its old vector back");
    require((machine_.pic().state().imr & (1u << irqLine_)) != 0, "after Stop the line is masked");
    require(machine_.dma().state().channels[1].masked, "after Stop DMA channel 1 is masked");
}

PlayOutcome ProgramRig::play(const PlayPlan& plan) {
    driver::DriverContext& c = context();
    // Taken before StartOutput, since checkRunOver expects Stop to restore exactly this vector.
    const uint32_t vectorBefore = machine_.vector(vectorOfLine());
    require(call(DriverFunction::StartOutput, 0, app_.firstBlock.offset) == driver::kResultOk,
            "Start output on an idle driver starts");
    const pc::Nanoseconds start = machine_.now();
    PlayOutcome outcome;
    bool paused = false;
    auto elapsed = [&] { return machine_.now() - start; };

    // An idle driver ends the wait in any case. With untilIdle the loop also goes on past the
    // moment VoiceStatus reads 0, until the driver itself is idle.
    auto going = [&] {
        if (c.ioState == IoState::Idle) return false;
        return plan.untilIdle || c.VoiceStatus != driver::kVoiceIdle;
    };
    while (going() && elapsed() < plan.limit) {
        if (plan.pauseAt && !paused && elapsed() >= *plan.pauseAt) {
            // Set before the call, so a refused pause is not tried again.
            paused = true;
            if (call(DriverFunction::PauseOutput) == driver::kResultOk) {
                const size_t samples = sink_.samples().size();
                const uint16_t count = machine_.dma().state().channels[1].currentCount;
                const auto transfer = card_->card().state().transfer;
                // Paused time counts in elapsed(). With a pause at 10 ms for 50 ms and stopAt at
                // 30 ms, the stop comes at about 60 ms, after ContinueOutput.
                machine_.runFor(plan.pauseFor);
                // The comparisons apply only while the driver still reports Output; if it left
                // that state during the pause they are skipped.
                if (c.ioState == IoState::Output) {
                    require(sink_.samples().size() == samples, "a paused run plays no sample");
                    require(machine_.dma().state().channels[1].currentCount == count,
                            "a paused run moves no DMA byte");
                    require(card_->card().state().transfer.left == transfer.left,
                            "a paused run's block does not go on");
                }
                if (plan.stopWhilePaused) {
                    outcome.stoppedEarly = true;
                    break;
                }
                call(DriverFunction::ContinueOutput);
            }
            continue;
        }
        if (plan.stopAt && elapsed() >= *plan.stopAt) {
            outcome.stoppedEarly = true;
            break;
        }
        // A loop may still be set after VoiceStatus has gone to 0; breaking it then is done only
        // when the plan asks for it.
        const bool mayBreak = c.VoiceStatus != driver::kVoiceIdle || plan.breakAfterEnd;
        // breakAt is the earliest moment: the break waits until inLoop is set, happens once, and
        // brokeAt records the actual time.
        if (plan.breakAt && !outcome.brokeAt && elapsed() >= *plan.breakAt && c.inLoop != 0 &&
            mayBreak) {
            outcome.brokeAt = elapsed();
            call(DriverFunction::BreakLoop, plan.breakMode);
            continue;
        }
        // Shortened to land on the limit or on stopAt: at 9 ms with stopAt 10 ms the step is 1 ms.
        // Pauses and breaks are not aimed at and may come up to a step late.
        pc::Nanoseconds step = std::min(kStep, plan.limit - elapsed());
        if (plan.stopAt && *plan.stopAt > elapsed())
            step = std::min(step, *plan.stopAt - elapsed());
        machine_.runFor(step);
    }
    // Read before Stop, which leaves VoiceStatus at 0 and would make every run look as if it had
    // ended by itself.
    outcome.endedByItself = c.VoiceStatus == driver::kVoiceIdle;
    outcome.endedAt = elapsed();

    // The program's timer stops a run once VoiceStatus reads 0; the rig stops one that did not
    // end by then as well.
    if (c.ioState != IoState::Idle) {
        require(call(DriverFunction::Stop) == driver::kResultOk, "Stop on a running driver");
    }
    checkRunOver(vectorBefore);
    // Counted after Stop, so that any sample the card adds during kAfterStop shows as a
    // difference.
    const size_t samples = sink_.samples().size();
    machine_.runFor(kAfterStop);
    require(sink_.samples().size() == samples, "after Stop the card plays nothing");
    checkDacStream(sink_);
    return outcome;
}

} // namespace fuzz
