#include "dma8237.h"

#include <array>
#include <cstring>

namespace pc {

namespace {
// Ports 0x00-0x07: two per channel, its address register then its count register.
constexpr uint16_t kLastChannelRegisterPort = 0x07;
constexpr bool isChannelRegisterPort(uint16_t port) {
    return port <= kLastChannelRegisterPort;
}
constexpr unsigned channelOfRegisterPort(uint16_t port) {
    return port / 2;
}
constexpr bool isCountPort(uint16_t port) {
    return port % 2 == 1;
}

constexpr uint16_t kStatusPort = 0x08;
constexpr uint16_t kCommandPort = 0x08;
constexpr uint16_t kRequestPort = 0x09;
constexpr uint16_t kSingleMaskPort = 0x0A;
constexpr uint16_t kModePort = 0x0B;
constexpr uint16_t kClearFlipFlopPort = 0x0C;
constexpr uint16_t kMasterClearPort = 0x0D;
constexpr uint16_t kClearMasksPort = 0x0E;
constexpr uint16_t kWriteMasksPort = 0x0F;
// Single mask and request bytes: bits 1-0 the channel, bit 2 set or clear.
constexpr uint8_t kMaskSetBit = 0x04;
// Status: bit n terminal count reached on channel n, bit 4 + n its request pending.
constexpr unsigned kStatusRequestShift = 4;
constexpr uint8_t kOpenBus = 0xFF;
constexpr size_t kPageSize = 0x10000; // the address register's reach inside a page
constexpr unsigned kChannels = 4;

// The bit of channel n in the write-all-masks byte and in the status byte's two halves.
constexpr uint8_t channelBit(unsigned n) {
    return uint8_t(1u << n);
}
constexpr unsigned selectedChannel(uint8_t value) {
    return value & DmaModeByte::kChannelMask;
}

// The 16-bit registers are written a byte at a time, as the flip-flop says.
constexpr uint16_t withLowByte(uint16_t reg, uint8_t v) {
    return uint16_t((reg & 0xFF00) | v);
}
constexpr uint16_t withHighByte(uint16_t reg, uint8_t v) {
    return uint16_t((reg & 0x00FF) | v << 8);
}

// The page registers of channels 0 to 3, in channel order.
constexpr std::array<uint16_t, kChannels> kPagePorts = {0x87, 0x83, 0x81, 0x82};
} // namespace

class Dma8237::Port : public DmaChannelPort {
public:
    Port(Dma8237& dma, unsigned n) : dma_(dma), n_(n) {}

    bool transfer(uint8_t deviceByte, uint8_t& memoryByte) override {
        uint8_t fromMemory = kOpenBus;
        const size_t done = dma_.run(n_, &deviceByte, &fromMemory, 1);
        memoryByte = fromMemory;
        return done == 1;
    }
    size_t transferRun(const uint8_t* fromDevice, uint8_t* toDevice, size_t n) override {
        return dma_.run(n_, fromDevice, toDevice, n);
    }
    bool isReady() const override { return !dma_.state_.channels[n_].masked && !dma_.isDisabled(); }
    DmaTransferType transferType() const override {
        return dma_.state_.channels[n_].transferType();
    }
    void setRequest(bool active) override { dma_.state_.channels[n_].requestPending = active; }

private:
    Dma8237& dma_;
    unsigned n_;
};

Dma8237::Dma8237(std::span<uint8_t> memory) : memory_(memory) {
    for (unsigned n = 0; n < kChannels; ++n) ports_[n] = std::make_unique<Port>(*this, n);
}

Dma8237::~Dma8237() = default;

DmaChannelPort& Dma8237::channel(unsigned n) {
    return *ports_[n % kChannels];
}

int Dma8237::pageChannel(uint16_t port) {
    for (unsigned n = 0; n < kChannels; ++n) {
        if (kPagePorts[n] == port) return int(n);
    }
    return -1;
}

// One routine for both directions: the mode decides whether a cycle stores the device's byte
// or hands the device the memory's. Address and count move exactly as they would byte by byte;
// a run stops at terminal count (the channel masks itself unless auto-initialising).
size_t Dma8237::run(unsigned ch, const uint8_t* fromDevice, uint8_t* toDevice, size_t n) {
    Channel& c = state_.channels[ch];
    size_t done = 0;
    while (done < n && !c.masked && !isDisabled()) {
        // Bytes until terminal count and until the address wraps in its page, whichever first.
        const size_t untilTc = size_t(c.currentCount) + 1;
        const size_t untilWrap =
            c.isDecrement() ? size_t(c.currentAddress) + 1 : kPageSize - c.currentAddress;
        size_t k = n - done;
        if (k > untilTc) k = untilTc;
        if (k > untilWrap) k = untilWrap;

        const uint32_t base = c.page * uint32_t(kPageSize);
        const DmaTransferType type = c.transferType();
        if (!c.isDecrement() && base + c.currentAddress + k <= memory_.size()) {
            uint8_t* mem = memory_.data() + base + c.currentAddress;
            if (type == DmaTransferType::WriteToMemory) {
                if (fromDevice)
                    std::memcpy(mem, fromDevice + done, k);
                else
                    std::memset(mem, kOpenBus, k);
                if (toDevice) std::memset(toDevice + done, kOpenBus, k);
            } else if (type == DmaTransferType::ReadFromMemory) {
                if (toDevice) std::memcpy(toDevice + done, mem, k);
            } else if (toDevice) {
                std::memset(toDevice + done, kOpenBus, k);
            }
        } else {
            for (size_t i = 0; i < k; ++i) {
                const uint16_t a =
                    uint16_t(c.currentAddress + (c.isDecrement() ? -int(i) : int(i)));
                const uint32_t phys = base + a;
                const bool inMemory = phys < memory_.size();
                uint8_t out = kOpenBus;
                if (type == DmaTransferType::WriteToMemory) {
                    if (inMemory) memory_[phys] = fromDevice ? fromDevice[done + i] : kOpenBus;
                } else if (type == DmaTransferType::ReadFromMemory && inMemory) {
                    out = memory_[phys];
                }
                if (toDevice) toDevice[done + i] = out;
            }
        }

        c.currentAddress = uint16_t(c.isDecrement() ? c.currentAddress - k : c.currentAddress + k);
        c.currentCount = uint16_t(c.currentCount - k);
        done += k;
        if (k == untilTc) { // the count rolled from 0 to 0xFFFF: terminal count
            c.terminalCountReached = true;
            if (c.isAutoInit()) {
                c.currentAddress = c.baseAddress;
                c.currentCount = c.baseCount;
            } else {
                c.masked = true;
            }
        }
    }
    return done;
}

// A read is the peek and its side effects: the flip-flop toggles, a status read clears the
// terminal count bits.
uint8_t Dma8237::read(uint16_t port) {
    const uint8_t v = peek(port);
    if (isChannelRegisterPort(port)) {
        state_.flipFlopHigh = !state_.flipFlopHigh;
    } else if (port == kStatusPort) {
        for (auto& c : state_.channels) c.terminalCountReached = false;
    }
    return v;
}

uint8_t Dma8237::peek(uint16_t port) const {
    if (isChannelRegisterPort(port)) {
        const Channel& c = state_.channels[channelOfRegisterPort(port)];
        const uint16_t reg = isCountPort(port) ? c.currentCount : c.currentAddress;
        return state_.flipFlopHigh ? uint8_t(reg >> 8) : uint8_t(reg);
    }
    if (port == kStatusPort) {
        uint8_t v = 0;
        for (unsigned n = 0; n < kChannels; ++n) {
            if (state_.channels[n].terminalCountReached) v |= channelBit(n);
            if (state_.channels[n].requestPending)
                v |= uint8_t(channelBit(n) << kStatusRequestShift);
        }
        return v;
    }
    if (port == kMasterClearPort) return state_.temporary;
    const int pc = pageChannel(port);
    if (pc >= 0) return state_.channels[size_t(pc)].page; // readable on the AT
    return kOpenBus;
}

void Dma8237::write(uint16_t port, uint8_t value) {
    if (isChannelRegisterPort(port)) {
        Channel& c = state_.channels[channelOfRegisterPort(port)];
        const bool high = state_.flipFlopHigh;
        auto setByte = [high, value](uint16_t reg) {
            return high ? withHighByte(reg, value) : withLowByte(reg, value);
        };
        if (isCountPort(port)) {
            c.baseCount = setByte(c.baseCount);
            c.currentCount = c.baseCount;
        } else {
            c.baseAddress = setByte(c.baseAddress);
            c.currentAddress = c.baseAddress;
        }
        state_.flipFlopHigh = !high;
        return;
    }
    const int pc = pageChannel(port);
    if (pc >= 0) {
        state_.channels[size_t(pc)].page = value;
        return;
    }
    switch (port) {
    case kCommandPort:
        state_.command = value;
        break;
    case kRequestPort:
        state_.channels[selectedChannel(value)].requestPending = value & kMaskSetBit;
        break;
    case kSingleMaskPort:
        state_.channels[selectedChannel(value)].masked = value & kMaskSetBit;
        break;
    case kModePort:
        state_.channels[selectedChannel(value)].mode = value;
        break;
    case kClearFlipFlopPort:
        state_.flipFlopHigh = false;
        break;
    case kMasterClearPort:
        state_.command = 0;
        state_.flipFlopHigh = false;
        state_.temporary = 0;
        for (auto& c : state_.channels) {
            c.masked = true;
            c.requestPending = false;
            c.terminalCountReached = false;
        }
        break;
    case kClearMasksPort:
        for (auto& c : state_.channels) c.masked = false;
        break;
    case kWriteMasksPort:
        for (unsigned n = 0; n < kChannels; ++n) state_.channels[n].masked = value & channelBit(n);
        break;
    default:
        break;
    }
}

} // namespace pc
