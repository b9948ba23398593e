/*
 * Drives the emulated sound card purely through machine ports and checks that it behaves as a
 * working one. The constructor attaches the card and joins it to the bench's sink and tone; the
 * DSP helpers poll a bounded number of times, so a stuck card gives a failure result instead of a
 * hang. The check resets the card first, then uses those helpers and the DMA programming to
 * identify it and play four bytes into the sink.
 */
#include "card_bench.h"

#include "fuzz_check.h"

#include <algorithm>
#include <array>

namespace fuzz {

namespace {
constexpr int kPolls = 512;
// Bit 7 reads differently by port: set on the write port it means busy, set on the read status
// port it means a byte is waiting.
constexpr uint8_t kStatusBit = 0x80;
// Indexed by DMA channel, 0 to 3; the port numbers do not follow the channel order.
constexpr std::array<uint16_t, 4> kPagePorts = {0x87, 0x83, 0x81, 0x82};
constexpr uint16_t kDmaMasterClear = 0x0D;
} // namespace

CardBench::CardBench(const card::CardConfig& cardConfig)
    : config(cardConfig), slot(card::attachCard(machine, cardConfig)) {
    require(slot != nullptr, "the bench has a card");
    slot->card().setSink(&sink);
    slot->card().setSource(&tone);
}

bool CardBench::writeDsp(uint8_t value) {
    for (int i = 0; i < kPolls; ++i) {
        if ((machine.in(port(kWritePort)) & kStatusBit) == 0) {
            machine.out(port(kWritePort), value);
            return true;
        }
    }
    return false;
}

std::optional<uint8_t> CardBench::readDsp() {
    for (int i = 0; i < kPolls; ++i)
        if (machine.in(port(kReadStatusPort)) & kStatusBit) return machine.in(port(kReadDataPort));
    return std::nullopt;
}

void CardBench::programDma(unsigned channel, uint8_t mode, uint32_t address, uint16_t count) {
    machine.out(0x0A, uint8_t(0x04 | channel));
    // Resets the byte flip-flop, so that each address and count write below goes low byte first.
    machine.out(0x0C, 0);
    machine.out(0x0B, uint8_t((mode & ~3u) | channel));
    machine.out(uint16_t(channel * 2), uint8_t(address));
    machine.out(uint16_t(channel * 2), uint8_t(address >> 8));
    machine.out(uint16_t(channel * 2 + 1), uint8_t(count));
    machine.out(uint16_t(channel * 2 + 1), uint8_t(count >> 8));
    // Address bits 16 to 23: 0x30000 gives page 3 and offset 0.
    machine.out(kPagePorts[channel], uint8_t(address >> 16));
    machine.out(0x0A, uint8_t(channel));
}

void checkWorkingCard(CardBench& b) {
    const card::CardConfig& config = b.config;
    pc::Machine& m = b.machine;
    m.out(kDmaMasterClear, 0); // whatever came before may have disabled the controller
    m.out(b.port(CardBench::kResetPort), 1);
    m.runFor(3 * pc::kMicrosecond);
    m.out(b.port(CardBench::kResetPort), 0);
    bool answered = false;
    // Skips up to 15 other bytes or empty reads before the 0xAA.
    for (int tries = 0; tries < 16 && !answered; ++tries) answered = b.readDsp() == 0xAA;
    require(answered, "after a reset the card answers 0xAA");

    require(b.writeDsp(0xE0) && b.writeDsp(0x5A), "the card takes the identification command");
    const std::optional<uint8_t> ident = b.readDsp();
    require(ident.has_value(), "the card answers the identification command");
    // The expected answer is 0x5A with every bit inverted.
    if (!config.wrongIdentification) require(*ident == 0xA5, "the card identifies itself");
    require(b.writeDsp(0xE1), "the card takes the version command");
    const std::optional<uint8_t> major = b.readDsp();
    const std::optional<uint8_t> minor = b.readDsp();
    require(major == config.version.major && minor == config.version.minor,
            "the card reports its version");

    constexpr uint32_t kBuffer = 0x30000;
    constexpr std::array<uint8_t, 4> kBytes = {0x11, 0x9A, 0x00, 0xFE};
    std::copy(kBytes.begin(), kBytes.end(), m.memory().conventional().begin() + kBuffer);
    // The channel is ready before the output command, so the card's first request finds it
    // unmasked.
    b.programDma(config.dmaChannel, 0x48, kBuffer, uint16_t(kBytes.size() - 1));
    b.sink.clear();
    // A line still high here would make the final check pass without any new interrupt.
    const bool line = config.irqLine && m.irq(*config.irqLine).level();
    require(!line, "after a reset the card's line is low");
    require(b.writeDsp(0xD1) && b.writeDsp(0x40) && b.writeDsp(0xA6) && b.writeDsp(0x14) &&
                b.writeDsp(uint8_t(kBytes.size() - 1)) && b.writeDsp(0),
            "the card takes an 8-bit output command");
    // Time constant 0xA6 gives 256 - 166 = 90 microseconds a sample, so four samples need about
    // 0.36 ms.
    m.runFor(2 * pc::kMillisecond);
    const std::vector<uint8_t>& played = b.sink.samples();
    require(std::equal(played.begin(), played.end(), kBytes.begin(), kBytes.end()),
            "an 8-bit output plays its bytes");
    if (config.irqLine)
        require(m.irq(*config.irqLine).level(), "the output raises the card's line");
}

} // namespace fuzz
