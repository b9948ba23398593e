// A machine with the sound card on it and nothing else, driven through its ports the way a driver
// drives it: bounded polls of the status ports, DMA programming through the controller's ports.
// Its DAC feeds a memory sink, its ADC hears a tone.
//
// checkWorkingCard() does what a driver's start-up does on whatever state the card was left in
// (a reset pulse, identification, version) and plays four bytes through 8-bit DMA output; it
// aborts (fuzz_check.h) when the card does not answer as a working one does.
#pragma once

#include "platform/card/card_slot.h"
#include "platform/card/sample_sinks.h"
#include "platform/card/sample_sources.h"
#include "platform/pc/machine.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace fuzz {

class CardBench {
public:
    static constexpr uint8_t kResetPort = 0x6, kReadDataPort = 0xA, kWritePort = 0xC,
                             kReadStatusPort = 0xE;

    // The card must be present.
    explicit CardBench(const card::CardConfig& cardConfig);

    uint16_t port(uint8_t offset) const { return uint16_t(config.basePort + offset); }
    // Polls the write status up to 512 times for "not busy", then writes; false if it stayed busy.
    bool writeDsp(uint8_t value);
    // Polls the read status up to 512 times for a waiting byte and reads it.
    std::optional<uint8_t> readDsp();
    // Mask, clear the flip-flop, mode, address, count (n - 1), page, unmask.
    void programDma(unsigned channel, uint8_t mode, uint32_t address, uint16_t count);

    const card::CardConfig config;
    pc::Machine machine;
    std::unique_ptr<card::AttachedCard> slot;
    card::MemorySink sink;
    card::ToneSource tone{440.0, 100.0};
};

void checkWorkingCard(CardBench& bench);

} // namespace fuzz
