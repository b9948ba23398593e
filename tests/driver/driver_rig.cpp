/*
 * Sets up an emulated machine as the driver expects it, sends requests to the driver and turns the
 * recorded bus events into text or decoded DSP commands that tests can compare. A test puts either
 * the emulated card or a ScriptedDsp on the bus, initialises, loads a voice buffer, starts a call
 * and then lets emulated time pass until the driver is idle. The calls share one request block,
 * and events are kept for comparison once record() has been called.
 */
#include "driver_rig.h"

#include <cstring>
#include <gtest/gtest.h>

namespace drivertest {

using driver::DriverFunction;

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The number of status polls depends on timing, so folding keeps expected traces stable. Only
// neighbouring polls of the same port merge: a write or a poll of the other port between them
// starts a new line. Reads of the data port stay, since they carry answers.
std::vector<std::string> foldedTrace(const std::vector<pc::BusEvent>& events, uint16_t base) {
    std::vector<std::string> out;
    for (const pc::BusEvent& e : events) {
        const bool statusRead =
            e.kind == pc::BusEvent::Kind::In && (e.port == base + 0x0C || e.port == base + 0x0E);
        if (statusRead) {
            char line[16];
            std::snprintf(line, sizeof line, "poll %04x", e.port);
            if (out.empty() || out.back() != line) out.emplace_back(line);
            continue;
        }
        out.push_back(pc::formatBusEvent(e));
    }
    return out;
}

std::vector<std::string> writeTrace(const std::vector<pc::BusEvent>& events) {
    std::vector<std::string> out;
    for (const pc::BusEvent& e : events)
        if (e.kind != pc::BusEvent::Kind::In) out.push_back(pc::formatBusEvent(e));
    return out;
}

namespace {
// The decoder relies on these counts to stay in step with the byte stream: an argument not counted
// here would be taken for the next command. Commands not listed count as having none.
size_t argumentCount(uint8_t command) {
    if (command == 0x40 || command == 0xE0 || command == 0xE2 || command == 0xE4) return 1;
    if ((command >= 0x14 && command <= 0x17) || command == 0x24 ||
        (command >= 0x61 && command <= 0x6F) || (command >= 0x74 && command <= 0x77) ||
        command == 0x80)
        return 2;
    return 0;
}
} // namespace

bool DspCommandSeen::isTransfer() const {
    // Having two arguments is the whole test for a transfer, so a two-argument command of another
    // kind added to argumentCount would also be reported as one.
    return argumentCount(command) == 2;
}

std::vector<DspCommandSeen> dspCommands(const std::vector<pc::BusEvent>& events, uint16_t base) {
    std::vector<DspCommandSeen> out;
    // Argument bytes still due for the last command. The trace must begin at a command boundary,
    // or leftover arguments are decoded as commands. The bytes 14 63 00 give command 0x14 with
    // length 0x63 + 1 = 100.
    size_t wanted = 0;
    for (const pc::BusEvent& e : events) {
        if (e.kind != pc::BusEvent::Kind::Out || e.port != base + 0x0C) continue;
        if (wanted > 0) {
            out.back().args.push_back(e.value);
            --wanted;
        } else {
            out.push_back(DspCommandSeen{e.value, {}});
            wanted = argumentCount(e.value);
        }
    }
    return out;
}

std::vector<std::pair<uint8_t, uint16_t>> transfers(const std::vector<pc::BusEvent>& events) {
    std::vector<std::pair<uint8_t, uint16_t>> out;
    // A transfer cut off by the end of the trace is left out, because length() needs both argument
    // bytes. Only a card at kBase is seen.
    for (const DspCommandSeen& c : dspCommands(events))
        if (c.isTransfer() && c.args.size() == 2) out.emplace_back(c.command, c.length());
    return out;
}

// --- ScriptedDsp

ScriptedDsp::ScriptedDsp(pc::Machine& machine, Script script) : machine_(machine), script_(script) {
    // The ports bring in reads and writes, and the timed registration brings in catchUp. The
    // destructor undoes both through machine_, so the machine must outlive this object.
    machine_.attach(kBase, kBase + 0x0F, *this);
    machine_.addTimedDevice(*this);
}

ScriptedDsp::~ScriptedDsp() {
    machine_.removeTimedDevice(*this);
    machine_.detach(*this);
}

// neverBusy wins over the other settings. The stuck limit counts bytes, arguments included: with
// 3, the DSP takes D3 E0 AA and is then busy for good.
bool ScriptedDsp::busy() const {
    if (script_.neverBusy) return false;
    if (script_.alwaysBusy) return true;
    if (script_.commandsBeforeStuck >= 0 && int(written_.size()) >= script_.commandsBeforeStuck)
        return true;
    return machine_.now() < busyUntil_;
}

uint8_t ScriptedDsp::read(uint16_t port) {
    switch (port - kBase) {
    case 0x0A:
        if (awaitingResetAnswer_) {
            // The count is raised before the comparison, so 1 answers the first read, 16 gives
            // fifteen zeros and then 0xAA, and 0 never matches.
            if (++resetReads_ == script_.resetAnswerOnRead) {
                awaitingResetAnswer_ = false;
                return 0xAA;
            }
            return 0x00;
        }
        if (!mailbox_.empty()) {
            const uint8_t v = mailbox_.front();
            mailbox_.erase(mailbox_.begin());
            return v;
        }
        return 0x00;
    case 0x0E:
        // Reading this port acknowledges the interrupt by lowering the line. peek must not do
        // that, so the side effect stays here.
        machine_.irq(kLine).lower();
        return peek(port);
    default:
        return peek(port);
    }
}

uint8_t ScriptedDsp::peek(uint16_t port) const {
    switch (port - kBase) {
    case 0x0C:
        return busy() ? 0xFF : 0x7F;
    case 0x0E:
        // Bit 7 set means data is waiting, whereas on port 0x0C it means busy. It is also set
        // while the reset answer is outstanding, so the driver goes on to read the data port and
        // resetReads_ advances.
        return awaitingResetAnswer_ || !mailbox_.empty() ? 0xFF : 0x7F;
    default:
        return 0xFF;
    }
}

void ScriptedDsp::write(uint16_t port, uint8_t value) {
    if (port == kBase + 0x06) {
        if (value == 1) inReset_ = true;
        // Reset needs a 1 followed by a 0; a lone 0 does nothing. It drops unread answers and
        // half-received commands and restarts the 0xE2 sequence.
        if (value == 0 && inReset_) {
            inReset_ = false;
            awaitingResetAnswer_ = true;
            resetReads_ = 0;
            mailbox_.clear();
            pending_.clear();
            accumulator_ = 0xAA;
            key_ = 0x96;
        }
        return;
    }
    if (port != kBase + 0x0C) return;
    written_.push_back(value);
    busyUntil_ = machine_.now() + 2 * pc::kMicrosecond;
    command(value);
}

void ScriptedDsp::command(uint8_t byte) {
    pending_.push_back(byte);
    size_t args = 0;
    switch (pending_[0]) {
    case 0xE0:
    case 0xE2:
    case 0xE4:
    case 0x40:
        args = 1;
        break;
    case 0x14:
        args = 2;
        break;
    default:
        args = 0;
        break;
    }
    // Nothing happens until the last argument is in, so 0x14 acts on its third byte.
    if (pending_.size() < args + 1) return;
    const std::vector<uint8_t> c = pending_;
    pending_.clear();
    switch (c[0]) {
    case 0xE0:
        mailbox_.push_back(script_.identifyAnswer.value_or(uint8_t(~c[1])));
        break;
    case 0xE1:
        mailbox_.push_back(script_.major);
        mailbox_.push_back(script_.minor);
        break;
    case 0xE2: {
        // With challenges 0x34 and 0x12: 0xAA + (0x34 ^ 0x96) leaves 0x4C, the key rotates right
        // by two to 0xA5, and 0x4C + (0x12 ^ 0xA5) leaves 0x03. Stored in that order they read as
        // the word 0x034C.
        accumulator_ = uint8_t(accumulator_ + (c[1] ^ key_));
        key_ = uint8_t(key_ >> 2 | key_ << 6);
        uint8_t unused = 0;
        // This answer travels by DMA instead of the mailbox, so channel 1 must be programmed
        // before the command is sent.
        machine_.dma().channel(1).transfer(accumulator_, unused);
        break;
    }
    case 0xE4:
        testRegister_ = c[1];
        break;
    case 0xE8:
        mailbox_.push_back(testRegister_);
        break;
    case 0x14:
        outputCommandTime_ = machine_.now();
        if (script_.interruptDelay) interruptAt_ = machine_.now() + *script_.interruptDelay;
        break;
    default:
        break;
    }
}

void ScriptedDsp::catchUp(pc::Nanoseconds now) {
    // The time is cleared first so the interrupt fires once per command; the line then stays
    // raised until port 0x0E is read.
    if (now >= interruptAt_) {
        interruptAt_ = pc::kNever;
        machine_.irq(kLine).raise();
    }
}

// --- Rig

Rig::Rig(uint32_t extendedMemory) : machine(pc::Machine::Config{extendedMemory}) {
    // allocate returns the selector in the low word and the real-mode segment in the high word.
    // The selector is for memory access, the segment for working out the DMA address.
    const uint32_t transfer = machine.dos().allocate(4096);
    const uint32_t probe = machine.dos().allocate(2);
    driver::DriverContext& c = ctx();
    c.transferSelector = uint16_t(transfer);
    c.transferSegment = uint16_t(transfer >> 16);
    c.probeSelector = uint16_t(probe);
    c.probeSegment = uint16_t(probe >> 16);
    c.transferSize = 4096;
    c.basePort = kBase;
    c.irqLine = kLine;
    machine.memory().write16(pc::FarPtr{0, c.probeSelector}, driver::kProbeStartValue);
    nextFree = machine.memory().extendedBase();
}

card::SoundCard& Rig::attachCard(card::CardConfig config) {
    card = card::attachCard(machine, config);
    card->card().setSink(&sink);
    return card->card();
}

card::SoundCard& Rig::startCard(card::CardConfig config) {
    card::SoundCard& c = attachCard(config);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the test continues.
    EXPECT_EQ(initialise(), 0);
    return c;
}

std::vector<uint8_t> Rig::play(const std::vector<uint8_t>& image, uint16_t blockOffset) {
    loadVoiceBuffer(image);
    sink.clear();
    EXPECT_EQ(call(DriverFunction::StartOutput, 0, blockOffset), 0);
    EXPECT_TRUE(runUntilIdle());
    // VoiceStatus can read idle while the run is still open, so ioState decides whether a Stop is
    // needed.
    if (ctx().ioState != driver::IoState::Idle) {
        EXPECT_EQ(call(DriverFunction::Stop), 0);
    }
    machine.runFor(pc::kMillisecond);
    return sink.samples();
}

void Rig::loadVoiceBuffer(const std::vector<uint8_t>& image, uint32_t size) {
    if (size < image.size()) size = uint32_t(image.size());
    pc::Memory& memory = machine.memory();
    // Rounds up, so one byte more than a full segment takes two selectors.
    const uint16_t pieces = uint16_t((size + pc::kSegmentSize - 1) / pc::kSegmentSize);
    voiceSelector = memory.allocateSelectors(pieces);
    // A gap after the previous block, so that two blocks are never contiguous by accident.
    voiceBase = (nextFree + 0x1FFF) & ~0xFFFu;
    memory.describeBlock(voiceSelector, voiceBase, size, pieces);
    std::memset(memory.linear(voiceBase, size).data(), 0, size);
    std::memcpy(memory.linear(voiceBase, uint32_t(image.size())).data(), image.data(),
                image.size());
    voiceSize = size;
    ctx().voiceBuffer = pc::FarPtr{0, voiceSelector};
    nextFree = voiceBase + size;
}

std::vector<uint8_t> Rig::voiceBytes(uint32_t position, uint32_t n) const {
    const auto span = machine.memory().linear(voiceBase + position, n);
    return {span.begin(), span.end()};
}

// The 32-bit length is split over two words: 0x12345 becomes low 0x2345 and high 0x0001. Fields
// not set here keep their values from the previous request.
uint16_t Rig::call(DriverFunction f, uint16_t value, uint16_t blockOffset, uint32_t length) {
    request.function = uint16_t(f);
    request.value = value;
    request.blockOffset = blockOffset;
    request.lengthLow = uint16_t(length);
    request.lengthHigh = uint16_t(length >> 16);
    return driver.CallDriver(&request);
}

uint16_t Rig::initialise() {
    const uint16_t result = call(DriverFunction::Initialise);
    // Gives the card time to act on the last command before the sink is emptied.
    machine.runFor(pc::kMillisecond);
    sink.clear();
    return result;
}

// Leaves the other request fields as the test set them, and accepts numbers that DriverFunction
// does not name.
uint16_t Rig::callNumber(uint16_t function) {
    request.function = function;
    return driver.CallDriver(&request);
}

// vectorBefore must be read before the run starts, while the previous handler is still in place.
void Rig::expectRunOver(uint32_t vectorBefore) {
    EXPECT_EQ(ctx().VoiceStatus, 0);
    EXPECT_EQ(ctx().ioState, driver::IoState::Idle);
    EXPECT_EQ(machine.vector(kVector), vectorBefore);
    EXPECT_TRUE(machine.pic().state().imr & 1u << kLine);
    EXPECT_TRUE(machine.dma().state().channels[1].masked);
}

bool Rig::runUntil(const std::function<bool()>& done, pc::Nanoseconds limit) {
    const pc::Nanoseconds end = machine.now() + limit;
    // The condition is tested before the limit, so one that already holds costs no emulated time
    // and one met in the last step still counts. Time moves in whole milliseconds and may pass the
    // limit by less than one.
    while (!done()) {
        if (machine.now() >= end) return false;
        machine.runFor(pc::kMillisecond);
    }
    return true;
}

bool Rig::runUntilIdle(pc::Nanoseconds limit) {
    return runUntil([this] { return ctx().VoiceStatus == driver::kVoiceIdle; }, limit);
}

} // namespace drivertest
