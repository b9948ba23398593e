/*
 * Emulates the card's DSP: its ports, commands, DMA-driven sample transfers, interrupts and
 * configured faults. Bytes from the write port reach acceptByte(), which gathers a command's
 * arguments and calls execute(); that answers through the mailbox, changes a setting or starts a
 * Transfer. catchUp() sets now_, and advance() then brings resets, answers and due sample ticks up
 * to that time; port accesses work at the last now_. Output samples collect in run_ and leave for
 * the sink in runs of one rate. A reset rebuilds state_, while the fault counters and the test
 * register lie outside it and persist.
 */
#include "sound_card.h"

#include "sample_sinks.h"
#include "sample_sources.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace card {

namespace {

using pc::Nanoseconds;

constexpr uint8_t kOpenBus = 0xFF;
constexpr uint8_t kStatusBit = 0x80;
constexpr uint8_t kUndrivenBits = 0x7F; // bits 0-6 of both status ports float high
constexpr uint8_t kResetHold = 0x01;
constexpr uint8_t kSpeakerOnAnswer = 0xFF;
constexpr uint8_t kSpeakerOffAnswer = 0x00;
constexpr uint8_t kIdentificationFlip = 0x01;  // what the "wrong identification" fault gets wrong
constexpr Nanoseconds kBusyShareNumerator = 2; // of each sample period, while a mode runs
constexpr Nanoseconds kBusyShareDenominator = 5;

// Used in place of a null sink or source, so the transfer code can call sink_ and source_ without
// checking them.
NullSink gNullSink;
SilenceSource gSilence;

// What a command does, apart from its byte value: the multi-DAC bytes share an action with
// Output8, and the six ADPCM commands share another.
enum class Action : uint8_t {
    Ignore,
    DirectDac,
    Output8,
    Input8,
    Adpcm,
    DirectAdc,
    TimeConstant,
    Silence,
    Halt,
    SpeakerOn,
    SpeakerOff,
    Continue,
    SpeakerStatus,
    Identify,
    Version,
    DmaIdentify,
    WriteTest,
    ReadTest
};

// The defaults describe an unknown command: it is ignored and takes no arguments, so the byte
// after it starts a new command.
struct CommandInfo {
    Action action = Action::Ignore;
    uint8_t argBytes = 0;
    AdpcmMode mode = AdpcmMode::Bits4;
    bool reference = false;
};

// 61-67 and 69-6F: the low three bits count channels, 1 to 7; 60 and 68 name none.
constexpr uint8_t kMultiDacChannels = 0x07;

bool isMultiDac(uint8_t command) {
    return command >= uint8_t(DspCommand::FirstMultiDac) &&
           command <= uint8_t(DspCommand::LastMultiDac) && (command & kMultiDacChannels) != 0;
}

CommandInfo describe(uint8_t command) {
    if (isMultiDac(command)) return {Action::Output8, 2};
    switch (DspCommand(command)) {
    case DspCommand::DirectDac:
        return {Action::DirectDac, 1};
    case DspCommand::Output8:
        return {Action::Output8, 2};
    case DspCommand::Adpcm2:
        return {Action::Adpcm, 2, AdpcmMode::Bits2, false};
    case DspCommand::Adpcm2Reference:
        return {Action::Adpcm, 2, AdpcmMode::Bits2, true};
    case DspCommand::DirectAdc:
        return {Action::DirectAdc, 0};
    case DspCommand::Input8:
        return {Action::Input8, 2};
    case DspCommand::TimeConstant:
        return {Action::TimeConstant, 1};
    case DspCommand::Adpcm4:
        return {Action::Adpcm, 2, AdpcmMode::Bits4, false};
    case DspCommand::Adpcm4Reference:
        return {Action::Adpcm, 2, AdpcmMode::Bits4, true};
    case DspCommand::Adpcm26:
        return {Action::Adpcm, 2, AdpcmMode::Bits26, false};
    case DspCommand::Adpcm26Reference:
        return {Action::Adpcm, 2, AdpcmMode::Bits26, true};
    case DspCommand::Silence:
        return {Action::Silence, 2};
    case DspCommand::Halt:
        return {Action::Halt};
    case DspCommand::SpeakerOn:
        return {Action::SpeakerOn};
    case DspCommand::SpeakerOff:
        return {Action::SpeakerOff};
    case DspCommand::Continue:
        return {Action::Continue};
    case DspCommand::SpeakerStatus:
        return {Action::SpeakerStatus};
    case DspCommand::Identify:
        return {Action::Identify, 1};
    case DspCommand::Version:
        return {Action::Version};
    case DspCommand::DmaIdentify:
        return {Action::DmaIdentify, 1};
    case DspCommand::WriteTest:
        return {Action::WriteTest, 1};
    case DspCommand::ReadTest:
        return {Action::ReadTest};
    default:
        return {};
    }
}

// Example: 0x06 becomes 0x81, as its low two bits (10) move to the top and the rest shifts down to
// 1.
uint8_t rotateRight2(uint8_t v) {
    return uint8_t(v >> 2 | v << 6);
}

// Adding half the period rounds to the nearest rate: 76 us gives 13158 Hz, where plain division
// would give 13157. The period must not be zero.
uint32_t rateOf(Nanoseconds period) {
    return uint32_t((pc::kSecond + period / 2) / period);
}

} // namespace

// The shortest sample period of a transfer, in microseconds; periodFor() lengthens a shorter
// request to it. The mode matters only for Adpcm.
unsigned minimumPeriodUs(TransferKind kind, AdpcmMode mode) {
    switch (kind) {
    case TransferKind::Input8:
        return 76;
    case TransferKind::Adpcm:
        switch (mode) {
        case AdpcmMode::Bits4:
            return 83;
        case AdpcmMode::Bits26:
            return 76;
        case AdpcmMode::Bits2:
            return 90;
        }
        return 90;
    case TransferKind::Output8:
    case TransferKind::Silence:
    case TransferKind::None:
        return 43;
    }
    return 43;
}

// A null irq stands for an unconnected line: interrupts are still latched and counted, but no line
// is raised or lowered.
SoundCard::SoundCard(const CardConfig& config, pc::DmaChannelPort& dma, pc::InterruptLine* irq)
    : config_(config), dma_(dma), irq_(irq), sink_(&gNullSink), source_(&gSilence) {
    // At power-on the firmware has been through its start-up and left its reset answer.
    answer(kResetAnswer);
}

void SoundCard::setSink(SampleSink* sink) {
    // Samples gathered so far belong to the old sink, so they go out before the switch.
    flushSamples();
    sink_ = sink ? sink : &gNullSink;
}

void SoundCard::setSource(SampleSource* source) {
    source_ = source ? source : &gSilence;
}

// ---- the bus side ----

uint8_t SoundCard::peek(uint16_t port) const {
    // Changes nothing, so read() can take its value here before applying the side effects. The
    // 16-bit subtraction turns a port just below the base into 0xFFFF, which falls to the default.
    // An empty data latch repeats the last answer taken.
    const Mailbox& m = state_.mailbox;
    switch (uint16_t(port - config_.basePort)) {
    case kReadDataPort:
        return m.count ? m.pending[0].value : m.lastValue;
    case kWritePort:
        return kUndrivenBits | (isBusy() ? kStatusBit : 0);
    case kReadStatusPort:
        return kUndrivenBits | (m.count ? kStatusBit : 0);
    default:
        return kOpenBus;
    }
}

uint8_t SoundCard::read(uint16_t port) {
    const uint8_t value = peek(port);
    switch (uint16_t(port - config_.basePort)) {
    case kReadDataPort: {
        // Reading an empty latch must not take an answer. When one is taken, a command byte held
        // back by the full mailbox can go on at once.
        if (state_.mailbox.count) {
            takeAnswer();
            advance(); // the firmware may go on now
        }
        break;
    }
    case kReadStatusPort:
        // Reading this port is what acknowledges the interrupt, whether or not an answer is
        // waiting.
        acknowledgeInterrupt();
        break;
    default:
        break;
    }
    return value;
}

void SoundCard::write(uint16_t port, uint8_t value) {
    switch (uint16_t(port - config_.basePort)) {
    case kResetPort:
        resetLine(value & kResetHold);
        break;
    case kWritePort:
        writeData(value);
        break;
    default:
        break;
    }
}

void SoundCard::writeData(uint8_t value) {
    if (state_.phase != DspPhase::Ready) return; // nobody reads the mailbox during reset
    // After a hang the port still looks free until one byte is written; that byte stays in
    // hungLatch and isBusy() answers busy from then on.
    if (state_.hung) {
        // Nobody takes the byte out of the latch any more.
        if (!state_.hungLatch) state_.hungLatch = value;
        return;
    }
    Transfer& t = state_.transfer;
    // While an output tick waits for the DMA controller, a written byte is taken as its sample
    // data and not as a command.
    if (t.stalled && (t.kind == TransferKind::Output8 || t.kind == TransferKind::Adpcm)) {
        completeStalledTick(value);
        advance();
        return;
    }
    // The byte waits in incoming until takeHeldByte() can accept it. There is one slot, so another
    // write meanwhile replaces it.
    if (t.stalled || firmwareWaitsOnMailbox()) {
        state_.mailbox.incoming = value;
        return;
    }
    state_.busyUntil = now_ + kBusyAfterWrite;
    acceptByte(value);
    advance();
}

// The 8051 sees its reset pin only once it has been held for two machine cycles; a shorter
// pulse passes unnoticed and the DSP carries on.
void SoundCard::resetLine(bool hold) {
    if (hold) {
        // Writing the hold bit again keeps the first time, so the pulse is measured from its
        // start.
        if (!state_.resetHeldSince) state_.resetHeldSince = now_;
        return;
    }
    const bool recognised = state_.phase == DspPhase::HeldInReset;
    state_.resetHeldSince.reset();
    if (!recognised) return;
    // enterReset() has already closed the transfer, the interrupt and the DMA request, so nothing
    // outside still depends on the state thrown away here. The reset answer follows from advance()
    // once readyAt is reached.
    state_ = State{};
    state_.phase = DspPhase::Initialising;
    state_.readyAt = now_ + kInitialisation;
}

void SoundCard::enterReset() {
    // Order matters here: with the double-pulse fault, acknowledgeInterrupt() may schedule a
    // second pulse, so secondPulseAt is cleared after it. Otherwise an interrupt from before the
    // reset could still be pending.
    abandonTransfer();
    acknowledgeInterrupt();
    state_.secondPulseAt.reset();
    state_.mailbox = Mailbox{};
    dma_.setRequest(false); // an identification answer nobody took is dropped too
    state_.phase = DspPhase::HeldInReset;
}

bool SoundCard::isBusy() const {
    if (state_.phase != DspPhase::Ready || state_.resetHeldSince) return true;
    if (state_.hung) return state_.hungLatch.has_value();
    const Transfer& t = state_.transfer;
    if (t.stalled || firmwareWaitsOnMailbox() || state_.mailbox.incoming) return true;
    if (now_ < state_.busyUntil) return true;
    // A running transfer also makes the port busy for the first two fifths after a tick: with a
    // 100 us period, for 40 us.
    if (t.isRunning() && t.lastTick)
        return now_ < *t.lastTick + t.period * kBusyShareNumerator / kBusyShareDenominator;
    return false;
}

bool SoundCard::firmwareWaitsOnMailbox() const {
    // One answer sits in the latch; a second has to wait for it, and the firmware with it. After a
    // version command, further bytes are held until the major number is read. An answer meant for
    // DMA blocks even when alone.
    const Mailbox& m = state_.mailbox;
    return m.count >= 2 || (m.count == 1 && m.pending[0].forDma);
}

void SoundCard::answer(uint8_t value, bool forDma) {
    Mailbox& m = state_.mailbox;
    // Commands run with at most one answer pending and the version command adds two, so up to
    // three can be queued.
    assert(m.count < m.pending.size());
    m.pending[m.count++] = {value, forDma};
}

// The latch empties (by a read of the data port or a DMA cycle) and the next answer moves in.
void SoundCard::takeAnswer() {
    // Needs at least one pending answer; both callers check. lastValue is what peek() shows once
    // the queue is empty.
    Mailbox& m = state_.mailbox;
    m.lastValue = m.pending[0].value;
    std::copy(m.pending.begin() + 1, m.pending.end(), m.pending.begin());
    --m.count;
}

// ---- time ----

void SoundCard::catchUp(Nanoseconds now) {
    now_ = now;
    advance();
}

void SoundCard::advance() {
    // The reset check comes first, so a pulse that has lasted long enough stops the transfer
    // before more of its ticks run.
    if (state_.resetHeldSince && state_.phase != DspPhase::HeldInReset &&
        now_ >= *state_.resetHeldSince + kMinimumResetPulse)
        enterReset();
    if (state_.phase == DspPhase::Initialising && now_ >= state_.readyAt) {
        state_.phase = DspPhase::Ready;
        answer(kResetAnswer);
    }
    if (state_.phase != DspPhase::Ready) return;
    // Stands before the hung check, so a second pulse still arrives after the DSP has stopped
    // answering.
    if (state_.secondPulseAt && now_ >= *state_.secondPulseAt) {
        state_.secondPulseAt.reset();
        raiseInterrupt(true);
    }
    if (state_.hung) return;
    // A held byte may complete a command that queues a DMA answer or starts an ADPCM block, which
    // fetches at once, so both steps run again after it is taken.
    do {
        deliverDmaAnswer();
        runTransfer();
    } while (takeHeldByte());
}

Nanoseconds SoundCard::nextEvent() const {
    // Until the pulse is long enough to count, the transfer carries on, so its end may come first.
    if (state_.resetHeldSince && state_.phase != DspPhase::HeldInReset)
        return std::min(*state_.resetHeldSince + kMinimumResetPulse, nextTransferEvent());
    if (state_.phase == DspPhase::Initialising) return state_.readyAt;
    if (state_.secondPulseAt) return std::min(*state_.secondPulseAt, nextTransferEvent());
    return nextTransferEvent();
}

Nanoseconds SoundCard::nextTransferEvent() const {
    // Only the end of a block is reported, since that is when the interrupt falls due; earlier
    // ticks are made up together in catchUp(). A stalled transfer has no known time, as it waits
    // for the DMA controller or a host byte.
    const Transfer& t = state_.transfer;
    if (!t.isRunning() || t.stalled || state_.phase != DspPhase::Ready || state_.hung)
        return pc::kNever;
    // With 4 bytes left, the next tick at 100 us and a 50 us period, the last tick falls at 100 +
    // 3 * 50 = 250 us.
    if (t.kind != TransferKind::Adpcm) return t.nextTick + Nanoseconds(t.left - 1) * t.period;
    // ADPCM ends one tick after its last code. Its first fetch happens as the command arrives
    // (or the transfer is stalled), so the block is always primed here.
    assert(t.primed);
    // In 4-bit mode with 2 codes left and 1 byte to fetch this is 2 + 1 * 2 = 4 periods after
    // nextTick: four decoding ticks, then the ending one.
    const Nanoseconds ticks = t.codesLeft + Nanoseconds(t.left) * adpcmCodesPerByte(t.adpcmMode);
    return t.nextTick + ticks * t.period;
}

bool SoundCard::takeHeldByte() {
    Mailbox& m = state_.mailbox;
    if (!m.incoming || state_.transfer.stalled || firmwareWaitsOnMailbox()) return false;
    const uint8_t value = *m.incoming;
    m.incoming.reset();
    state_.busyUntil = now_ + kBusyAfterWrite;
    acceptByte(value);
    return true;
}

void SoundCard::deliverDmaAnswer() {
    Mailbox& m = state_.mailbox;
    if (m.count == 0 || !m.pending[0].forDma) return;
    // If the controller does not take the byte now, the request stays up and the next advance()
    // tries again.
    dma_.setRequest(true);
    uint8_t unused = 0;
    if (!dma_.transfer(m.pending[0].value, unused)) return;
    dma_.setRequest(false);
    takeAnswer();
}

// ---- commands ----

void SoundCard::acceptByte(uint8_t value) {
    Parser& p = state_.parser;
    // While arguments are outstanding a byte is an argument, even if its value is also that of a
    // command.
    if (p.received < p.wanted) {
        p.args[p.received++] = value;
        if (p.received < p.wanted) return;
        // The parser is cleared before the command runs, hence the copy; the next byte then starts
        // a new command.
        const Parser done = p;
        p = Parser{};
        execute(done.command, done.args);
        return;
    }
    const CommandInfo info = describe(value);
    if (info.argBytes == 0) {
        execute(value, {});
        return;
    }
    p = Parser{value, info.argBytes, 0, {}};
}

void SoundCard::execute(uint8_t command, const std::array<uint8_t, 2>& args) {
    const CommandInfo info = describe(command);
    // The low byte comes first: arguments 0xFF, 0x07 give 0x07FF = 2047, which startTransfer()
    // counts as 2048 bytes.
    const uint16_t length = uint16_t(args[0] | args[1] << 8);
    Transfer& t = state_.transfer;
    switch (info.action) {
    case Action::Ignore:
        break;
    case Action::DirectDac:
        // No sample goes to the sink here; the value is held, and a later silence repeats it.
        state_.dac = args[0];
        break;
    case Action::Output8:
        startTransfer(TransferKind::Output8, info.mode, false, length);
        break;
    case Action::Input8:
        startTransfer(TransferKind::Input8, info.mode, false, length);
        break;
    case Action::Adpcm:
        startTransfer(TransferKind::Adpcm, info.mode, info.reference, length);
        break;
    case Action::Silence:
        // A silence is not queued behind a running transfer: the command then has no effect.
        if (!t.isRunning()) startTransfer(TransferKind::Silence, info.mode, false, length);
        break;
    case Action::DirectAdc: {
        uint8_t sample = kSilentSample;
        // The source is told the rate an 8-bit recording would have with the present time
        // constant.
        source_->read(&sample, 1, rateOf(periodFor(TransferKind::Input8, info.mode)), now_);
        answer(sample);
        break;
    }
    case Action::TimeConstant:
        state_.timeConstant = args[0];
        // Applies to a transfer in progress as well, but the tick already scheduled keeps its
        // time; the new period counts from there.
        if (t.kind != TransferKind::None) t.period = periodFor(t.kind, t.adpcmMode);
        break;
    case Action::Halt:
        halt();
        break;
    case Action::Continue:
        resume();
        break;
    case Action::SpeakerOn:
        state_.speakerOn = true;
        break;
    case Action::SpeakerOff:
        state_.speakerOn = false;
        break;
    case Action::SpeakerStatus:
        answer(state_.speakerOn ? kSpeakerOnAnswer : kSpeakerOffAnswer);
        break;
    case Action::Identify:
        // The answer is the argument's complement: 0xAA gives 0x55, or 0x54 with the fault.
        answer(uint8_t(~args[0] ^ (config_.wrongIdentification ? kIdentificationFlip : 0)));
        break;
    case Action::Version:
        answer(config_.version.major);
        answer(config_.version.minor);
        break;
    case Action::DmaIdentify:
        // The answer would need the DMA channel that the running transfer is using, so the command
        // is dropped.
        if (t.isRunning()) break;
        // Sum and key carry over from one identification to the next, so the answer depends on the
        // earlier ones since the reset, and on their order.
        state_.identAccumulator = uint8_t(state_.identAccumulator + (args[0] ^ state_.identKey));
        state_.identKey = rotateRight2(state_.identKey);
        answer(state_.identAccumulator, true);
        break;
    case Action::WriteTest:
        testRegister_ = args[0];
        break;
    case Action::ReadTest:
        answer(testRegister_);
        break;
    }
}

void SoundCard::startTransfer(TransferKind kind, AdpcmMode mode, bool reference, uint16_t length) {
    Transfer& t = state_.transfer;
    // A start during a running transfer does not interrupt it: endBlock() picks the length up
    // later. Another start before then replaces the queued length.
    if (t.isRunning()) {
        // Only the length is taken; a silence never looks at the queue.
        if (t.kind != TransferKind::Silence) t.queuedLength = length;
        return;
    }
    abandonTransfer(); // a halted block is given up
    t.kind = kind;
    t.adpcmMode = mode;
    t.reference = reference;
    // The length is one less than the byte count, so 0xFFFF means 65536, which needs more than 16
    // bits.
    t.left = uint32_t(length) + 1;
    t.period = periodFor(kind, mode);
    // ADPCM fetches its first byte at once; the other modes wait for the first timer overflow.
    t.nextTick = kind == TransferKind::Adpcm ? now_ : now_ + t.period;
}

void SoundCard::halt() {
    Transfer& t = state_.transfer;
    if (!t.isRunning()) return;
    // Flushed first, so the sink has the last samples before it hears of the idle time.
    flushSamples();
    t.halted = true;
    // Keeps the rest of the period: halted at 100 us with a tick due at 130, the remainder is 30,
    // and a resume at 500 puts the tick at 530.
    t.haltedUntilTick = t.nextTick - now_;
    dma_.setRequest(false);
    sink_->idle(now_);
}

// The timer goes on counting from where the halt stopped it.
void SoundCard::resume() {
    Transfer& t = state_.transfer;
    if (t.kind == TransferKind::None || !t.halted) return;
    t.halted = false;
    t.nextTick = now_ + t.haltedUntilTick;
    // The last tick lies before the halt; with it cleared, isBusy() adds no busy share until a new
    // tick has run.
    t.lastTick.reset();
}

void SoundCard::abandonTransfer() {
    Transfer& t = state_.transfer;
    if (t.kind == TransferKind::None) return;
    flushSamples();
    // For a halted block halt() has already told the sink.
    if (!t.halted) sink_->idle(now_);
    dma_.setRequest(false);
    t = Transfer{};
}

Nanoseconds SoundCard::periodFor(TransferKind kind, AdpcmMode mode) const {
    // Time constant 131 gives 256 - 131 = 125 us, or 8000 Hz. 240 would give 16 us, which 8-bit
    // output raises to 43.
    const unsigned us = std::max(256u - state_.timeConstant, minimumPeriodUs(kind, mode));
    return Nanoseconds(us) * pc::kMicrosecond;
}

const AdpcmLayout& SoundCard::currentLayout() const {
    // codesLeft counts within the layout chosen here, so firstByte has to be set before a byte's
    // codes are counted and stay unchanged until they are used up.
    const Transfer& t = state_.transfer;
    return adpcmLayout(t.adpcmMode, t.firstByte && config_.adpcmFirstByteQuirk);
}

// ---- the sample timer ----

void SoundCard::runTransfer() {
    Transfer& t = state_.transfer;
    // The waiting tick completes at now_, not when it was due, and the following ticks are counted
    // from there.
    if (t.stalled && dma_.isReady()) {
        if (bytesBeforeHang() == 0) {
            hang();
            return;
        }
        completeStalledTick(std::nullopt);
    }
    // Checked again after each handler, as it may have stalled, hung, ended the block or gone on
    // with a queued one.
    while (t.isRunning() && !t.stalled && !state_.hung && t.nextTick <= now_) {
        switch (t.kind) {
        case TransferKind::Output8:
            moveSamples(Direction::Output);
            break;
        case TransferKind::Input8:
            moveSamples(Direction::Input);
            break;
        case TransferKind::Adpcm:
            adpcmTick();
            break;
        case TransferKind::Silence:
            silenceTick();
            break;
        case TransferKind::None:
            break;
        }
    }
    // Samples do not wait for a full run: what this catch-up produced reaches the sink before it
    // returns.
    flushSamples();
}

// All due ticks of an 8-bit transfer, one DMA run and one sink write per kRunLength.
void SoundCard::moveSamples(Direction direction) {
    Transfer& t = state_.transfer;
    // run_ is also the buffer emit() fills, so anything gathered there must leave before it is
    // overwritten.
    flushSamples();
    // With now_ at 350, nextTick at 100 and a period of 100, the ticks at 100, 200 and 300 are
    // due: 250 / 100 + 1 = 3. The run is then cut to the block, the buffer and the bytes left
    // before a hang.
    const uint64_t due = uint64_t((now_ - t.nextTick) / t.period) + 1;
    const size_t n = size_t(std::min<uint64_t>({due, t.left, kRunLength, bytesBeforeHang()}));
    if (n == 0) {
        hang();
        return;
    }
    size_t moved = 0;
    if (direction == Direction::Output) {
        moved = dma_.transferRun(nullptr, run_.data(), n);
        if (moved > 0) {
            // The real byte is kept before muting overwrites the buffer, so the DAC value stays
            // right for when the speaker comes on.
            state_.dac = run_[moved - 1];
            if (!state_.speakerOn) std::memset(run_.data(), kSilentSample, moved);
            sink_->write(run_.data(), moved, rateOf(t.period), t.nextTick);
        }
    } else {
        source_->read(run_.data(), n, rateOf(t.period), t.nextTick);
        moved = dma_.transferRun(run_.data(), nullptr, n);
    }
    t.left -= uint32_t(moved);
    if (moved > 0) {
        t.lastTick = t.nextTick + Nanoseconds(moved - 1) * t.period;
        t.nextTick += Nanoseconds(moved) * t.period;
    }
    countBytes(moved);
    if (state_.hung) return; // stopped right after its last byte: no interrupt for this block
    if (moved < n) {
        // For input this is the sample already taken from the source for the tick that could not
        // be moved; it is sent when the stall ends.
        stall(run_[moved]);
        return;
    }
    if (t.left == 0) endBlock(*t.lastTick);
}

void SoundCard::adpcmTick() {
    Transfer& t = state_.transfer;
    const Nanoseconds time = t.nextTick;
    // The tick after the last code only ends the block. nextTick moves on before endBlock(), so a
    // queued block fetches its first byte one period later.
    if (t.primed && t.codesLeft == 0 && t.left == 0) {
        t.lastTick = time;
        t.nextTick = time + t.period;
        endBlock(time);
        return;
    }
    if (!t.primed || t.codesLeft == 0) {
        if (bytesBeforeHang() == 0) {
            hang();
            return;
        }
        uint8_t byte = 0;
        if (!dma_.transfer(0, byte)) {
            stall(0);
            return;
        }
        countBytes(1);
        adpcmByteArrived(byte, time);
    } else {
        const AdpcmLayout& layout = currentLayout();
        // Counts from the front of the layout: of 3 codes with 2 left, this is codes[1].
        const AdpcmCode& code = layout.codes[layout.codes.size() - t.codesLeft];
        --t.codesLeft;
        state_.dac = decodeAdpcmCode(state_.adpcm, code, layout.stepCap, t.codeByte);
        emit(state_.dac, time);
    }
    finishTick(time);
}

// A byte fetched: the reference goes to the DAC at once; any other byte's first code is decoded
// in the same tick, except the first byte of a no-reference block, fetched with the command.
void SoundCard::adpcmByteArrived(uint8_t byte, Nanoseconds time) {
    Transfer& t = state_.transfer;
    --t.left;
    t.codeByte = byte;
    if (!t.primed) {
        t.primed = true;
        if (t.reference) {
            // The reference byte sets the sample and puts the step back to 1; a block without one
            // continues from the sample and step left by earlier decoding.
            state_.adpcm = AdpcmState{byte, 1};
            state_.dac = byte;
            emit(byte, time);
            t.codesLeft = 0;
        } else {
            t.firstByte = true;
            t.codesLeft = uint8_t(currentLayout().codes.size());
        }
        return;
    }
    t.firstByte = false;
    const AdpcmLayout& layout = currentLayout();
    // One code fewer, because the first is decoded in this same tick.
    t.codesLeft = uint8_t(layout.codes.size() - 1);
    state_.dac = decodeAdpcmCode(state_.adpcm, layout.codes[0], layout.stepCap, byte);
    emit(state_.dac, time);
}

void SoundCard::silenceTick() {
    Transfer& t = state_.transfer;
    const Nanoseconds time = t.nextTick;
    emit(state_.dac, time);
    --t.left;
    // Must precede endBlock(), which may clear the transfer or let a queued block go on from
    // nextTick.
    finishTick(time);
    if (t.left == 0) endBlock(time);
}

void SoundCard::finishTick(Nanoseconds time) {
    Transfer& t = state_.transfer;
    t.lastTick = time;
    t.nextTick = time + t.period;
}

void SoundCard::stall(uint8_t stalledSample) {
    Transfer& t = state_.transfer;
    t.stalled = true;
    t.stalledSample = stalledSample;
    // The request stays raised until the tick is completed or the transfer is halted, abandoned or
    // hung.
    dma_.setRequest(true);
}

// The tick that waited for the DMA controller completes now, with the byte the controller
// finally moves or, for output, the byte the host wrote into the mailbox meanwhile.
void SoundCard::completeStalledTick(std::optional<uint8_t> hostByte) {
    Transfer& t = state_.transfer;
    t.stalled = false;
    dma_.setRequest(false);
    uint8_t byte = hostByte.value_or(0);
    // Input sends the sample saved by stall(). For output, a byte written by the host skips the
    // DMA transfer and so does not count towards the hang fault.
    if (t.kind == TransferKind::Input8) {
        uint8_t unused = 0;
        dma_.transfer(t.stalledSample, unused);
        countBytes(1);
    } else if (!hostByte) {
        dma_.transfer(0, byte);
        countBytes(1);
    }
    --t.left;
    if (t.kind == TransferKind::Output8) {
        state_.dac = byte;
        emit(byte, now_);
    } else if (t.kind == TransferKind::Adpcm) {
        ++t.left; // adpcmByteArrived counts the byte itself
        adpcmByteArrived(byte, now_);
    }
    finishTick(now_);
    flushSamples();
    if (state_.hung) return;
    // An ADPCM block still has codes to play after its last byte, so adpcmTick() ends it later.
    if (t.kind != TransferKind::Adpcm && t.left == 0) endBlock(now_);
}

void SoundCard::endBlock(Nanoseconds time) {
    Transfer& t = state_.transfer;
    raiseInterrupt();
    if (t.queuedLength) {
        // The queued block follows in the same mode, decoding on without a reference.
        t.left = uint32_t(*t.queuedLength) + 1;
        // Period and decoder state are left alone and t.left is positive again, so runTransfer()
        // can go straight on with the queued block.
        t.queuedLength.reset();
        return;
    }
    flushSamples();
    // The sink gets the time the block ended, which may lie before now_.
    sink_->idle(time);
    dma_.setRequest(false);
    t = Transfer{};
}

// ---- the DAC's stream ----

uint8_t SoundCard::dacOutput(uint8_t value) const {
    return state_.speakerOn ? value : kSilentSample;
}

void SoundCard::emit(uint8_t sample, Nanoseconds time) {
    const Nanoseconds period = state_.transfer.period;
    // A run holds evenly spaced samples of one period. After three samples from 100 us at 50 us
    // the next must come at 250 us; a gap, a new period or a full buffer starts a new run.
    if (runCount_ > 0 && (runCount_ == kRunLength || period != runPeriod_ ||
                          time != runTime_ + Nanoseconds(runCount_) * runPeriod_))
        flushSamples();
    if (runCount_ == 0) {
        runTime_ = time;
        runPeriod_ = period;
    }
    run_[runCount_++] = dacOutput(sample);
}

void SoundCard::flushSamples() {
    if (runCount_ == 0) return;
    sink_->write(run_.data(), runCount_, rateOf(runPeriod_), runTime_);
    runCount_ = 0;
}

// ---- the interrupt latch ----

void SoundCard::raiseInterrupt(bool secondPulse) {
    state_.interruptLatched = true;
    // Marks the repeat, so that acknowledging it does not schedule a third pulse.
    state_.latchedPulseIsSecond = secondPulse;
    if (irq_) irq_->raise();
    // A repeated pulse is not counted towards the interrupt hang fault.
    if (secondPulse) return;
    ++interruptsRaised_;
    const HangFault& fault = config_.hang;
    if (fault.after == HangAfter::Interrupts && !hangStruck_ && interruptsRaised_ >= fault.count)
        hang();
}

void SoundCard::acknowledgeInterrupt() {
    // Polling the status port with no interrupt pending changes nothing, so the delay of a
    // scheduled second pulse is not restarted.
    if (!state_.interruptLatched) return;
    state_.interruptLatched = false;
    if (irq_) irq_->lower();
    if (config_.doublePulse && !state_.latchedPulseIsSecond)
        state_.secondPulseAt = now_ + kSecondPulseDelay;
}

// ---- the hang fault ----

uint64_t SoundCard::bytesBeforeHang() const {
    const HangFault& fault = config_.hang;
    // UINT64_MAX means no byte fault is armed and, as a term of the minimum in moveSamples(), sets
    // no limit. With a count of 100 and 60 bytes moved, a run may take 40 more.
    if (fault.after != HangAfter::Bytes || hangStruck_) return UINT64_MAX;
    return fault.count > bytesMoved_ ? fault.count - bytesMoved_ : 0;
}

void SoundCard::countBytes(uint64_t n) {
    const bool wasArmed = bytesBeforeHang() != UINT64_MAX;
    bytesMoved_ += n;
    if (wasArmed && bytesBeforeHang() == 0) hang();
}

// The firmware stops where it is: the transfer stays as it was, frozen, and only a reset (which
// rebuilds the whole state) brings the DSP back.
void SoundCard::hang() {
    // Kept outside state_, so a reset revives the DSP without arming the fault again.
    hangStruck_ = true;
    flushSamples();
    if (state_.transfer.isRunning()) sink_->idle(now_);
    dma_.setRequest(false);
    state_.hung = true;
}

} // namespace card
