// A machine with the card on it, driven the way a driver drives it: bounded polls of the status
// ports, DMA channel programming through the controller's ports, and a clock the test steps.
#pragma once

#include "platform/card/card_slot.h"
#include "platform/card/sample_sinks.h"
#include "platform/pc/machine.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace cardtest {

inline constexpr uint8_t kModePlay = 0x49;   // single, increment, memory to device, channel 1
inline constexpr uint8_t kModeRecord = 0x45; // single, increment, device to memory, channel 1
inline constexpr uint32_t kBuffer = 0x20000; // physical address of the test's DMA buffer
inline constexpr int kPollLimit = 512;       // the driver's bound on every limited poll

// Programs a channel as the driver does: mask, clear the flip-flop, mode, address, count, page,
// unmask.
inline void programDma(pc::Machine& m, uint8_t mode, uint32_t physical, uint16_t count,
                       unsigned channel = 1) {
    static constexpr uint8_t kPagePorts[4] = {0x87, 0x83, 0x81, 0x82};
    m.out(0x0A, uint8_t(0x04 | channel));
    m.out(0x0C, 0);
    m.out(0x0B, uint8_t((mode & ~3u) | channel));
    m.out(uint16_t(channel * 2), uint8_t(physical));
    m.out(uint16_t(channel * 2), uint8_t(physical >> 8));
    m.out(uint16_t(channel * 2 + 1), uint8_t(count));
    m.out(uint16_t(channel * 2 + 1), uint8_t(count >> 8));
    m.out(kPagePorts[channel], uint8_t(physical >> 16));
    m.out(0x0A, uint8_t(channel));
}

struct Rig {
    explicit Rig(card::CardConfig config = {}) : slot(card::attachCard(machine, config)) {
        if (slot) slot->card().setSink(&sink);
    }

    card::SoundCard& card() { return slot->card(); }
    uint16_t base() const { return slot->card().config().basePort; }
    uint8_t* memory(uint32_t physical = kBuffer) {
        return machine.memory().conventional().data() + physical;
    }

    // Polls for "not busy" and writes; returns the polls it took, or -1 after kPollLimit polls.
    int write(uint8_t value) {
        for (int polls = 1; polls <= kPollLimit; ++polls) {
            if ((machine.in(uint16_t(base() + 0xC)) & 0x80) == 0) {
                machine.out(uint16_t(base() + 0xC), value);
                return polls;
            }
        }
        return -1;
    }
    void send(std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            ASSERT_GT(write(b), 0) << "the DSP stayed busy before byte " << int(b);
    }
    void sendWithLength(uint8_t command, uint16_t length) {
        send({command, uint8_t(length), uint8_t(length >> 8)});
    }
    // Polls for a waiting byte and reads it; -1 after kPollLimit polls.
    int read() {
        for (int polls = 0; polls < kPollLimit; ++polls)
            if (machine.in(uint16_t(base() + 0xE)) & 0x80)
                return machine.in(uint16_t(base() + 0xA));
        return -1;
    }
    // The driver's reset: hold, four reads of the reset port as a delay, release, then up to 16
    // reads for 0xAA. True when 0xAA came.
    bool reset() {
        machine.out(uint16_t(base() + 6), 1);
        for (int i = 0; i < 4; ++i) machine.in(uint16_t(base() + 6));
        machine.out(uint16_t(base() + 6), 0);
        for (int tries = 0; tries < 16; ++tries)
            if (read() == 0xAA) return true;
        return false;
    }

    void programDma(uint8_t mode, uint32_t physical, uint16_t count, unsigned channel = 1) {
        cardtest::programDma(machine, mode, physical, count, channel);
    }
    uint16_t dmaCount(unsigned channel = 1) {
        return machine.dma().state().channels[channel].currentCount;
    }
    uint16_t dmaCountByPorts() {
        machine.out(0x0C, 0);
        const uint8_t lo = machine.in(0x03);
        return uint16_t(lo | machine.in(0x03) << 8);
    }

    bool lineHigh() {
        const auto line = slot->card().config().irqLine;
        return line && (machine.pic().state().lineLevels >> *line & 1);
    }
    // Runs the machine until the card's line is high, at most `limit`; false if it never rose.
    bool runUntilLine(pc::Nanoseconds limit) {
        const pc::Nanoseconds end = machine.now() + limit;
        while (!lineHigh() && machine.now() < end) machine.runFor(10 * pc::kMicrosecond);
        return lineHigh();
    }
    // The driver's halt: wait (bounded) to see busy, then for not busy, then D0. False when the
    // DSP never showed busy within 4096 polls.
    bool haltLikeTheDriver() {
        for (int polls = 0; polls < 4096; ++polls) {
            if (machine.in(uint16_t(base() + 0xC)) & 0x80) {
                send({0xD0});
                return true;
            }
        }
        return false;
    }
    // The sample period at a time constant, in ns.
    static pc::Nanoseconds period(uint8_t timeConstant) {
        return pc::Nanoseconds(256 - timeConstant) * 1000;
    }

    pc::Machine machine;
    card::MemorySink sink;
    std::unique_ptr<card::AttachedCard> slot;
};

} // namespace cardtest
