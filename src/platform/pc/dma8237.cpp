#include "dma8237.h"

#include <cstring>

namespace pc {

namespace {
constexpr uint16_t kStatusPort = 0x08;
constexpr uint16_t kCommandPort = 0x08;
constexpr uint16_t kRequestPort = 0x09;
constexpr uint16_t kSingleMaskPort = 0x0A;
constexpr uint16_t kModePort = 0x0B;
constexpr uint16_t kClearFlipFlopPort = 0x0C;
constexpr uint16_t kMasterClearPort = 0x0D;
constexpr uint16_t kClearMasksPort = 0x0E;
constexpr uint16_t kWriteMasksPort = 0x0F;
constexpr uint8_t kMaskSetBit = 0x04;
constexpr uint8_t kOpenBus = 0xFF;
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
    bool isReady() const override {
        return !dma_.state_.channels[n_].masked && !dma_.isDisabled();
    }
    DmaTransferType transferType() const override { return dma_.state_.channels[n_].transferType(); }
    void setRequest(bool active) override { dma_.state_.channels[n_].requestPending = active; }

private:
    Dma8237& dma_;
    unsigned n_;
};

Dma8237::Dma8237(std::span<uint8_t> memory) : memory_(memory) {
    for (unsigned n = 0; n < 4; ++n) ports_[n] = std::make_unique<Port>(*this, n);
}

Dma8237::~Dma8237() = default;

DmaChannelPort& Dma8237::channel(unsigned n) { return *ports_[n & 3]; }

int Dma8237::pageChannel(uint16_t port) {
    switch (port) {
    case 0x87: return 0;
    case 0x83: return 1;
    case 0x81: return 2;
    case 0x82: return 3;
    default: return -1;
    }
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
        const size_t untilWrap = c.isDecrement() ? size_t(c.currentAddress) + 1
                                                 : size_t(0x10000) - c.currentAddress;
        size_t k = n - done;
        if (k > untilTc) k = untilTc;
        if (k > untilWrap) k = untilWrap;

        const uint32_t base = uint32_t(c.page) << 16;
        const DmaTransferType type = c.transferType();
        if (!c.isDecrement() && base + c.currentAddress + k <= memory_.size()) {
            uint8_t* mem = memory_.data() + base + c.currentAddress;
            if (type == DmaTransferType::WriteToMemory) {
                if (fromDevice) std::memcpy(mem, fromDevice + done, k);
                else std::memset(mem, kOpenBus, k);
                if (toDevice) std::memset(toDevice + done, kOpenBus, k);
            } else if (type == DmaTransferType::ReadFromMemory) {
                if (toDevice) std::memcpy(toDevice + done, mem, k);
            } else if (toDevice) {
                std::memset(toDevice + done, kOpenBus, k);
            }
        } else {
            for (size_t i = 0; i < k; ++i) {
                const uint16_t a = uint16_t(c.currentAddress + (c.isDecrement() ? -int(i) : int(i)));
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

uint8_t Dma8237::read(uint16_t port) {
    if (port <= 0x07) {
        const Channel& c = state_.channels[port >> 1];
        const uint16_t reg = (port & 1) ? c.currentCount : c.currentAddress;
        const uint8_t v = state_.flipFlopHigh ? uint8_t(reg >> 8) : uint8_t(reg);
        state_.flipFlopHigh = !state_.flipFlopHigh;
        return v;
    }
    if (port == kStatusPort) {
        const uint8_t v = peek(port);
        for (auto& c : state_.channels) c.terminalCountReached = false;
        return v;
    }
    if (port == kMasterClearPort) return state_.temporary;
    return peek(port);
}

uint8_t Dma8237::peek(uint16_t port) const {
    if (port <= 0x07) {
        const Channel& c = state_.channels[port >> 1];
        const uint16_t reg = (port & 1) ? c.currentCount : c.currentAddress;
        return state_.flipFlopHigh ? uint8_t(reg >> 8) : uint8_t(reg);
    }
    if (port == kStatusPort) {
        uint8_t v = 0;
        for (unsigned n = 0; n < 4; ++n) {
            if (state_.channels[n].terminalCountReached) v |= uint8_t(1 << n);
            if (state_.channels[n].requestPending) v |= uint8_t(0x10 << n);
        }
        return v;
    }
    if (port == kMasterClearPort) return state_.temporary;
    const int pc = pageChannel(port);
    if (pc >= 0) return state_.channels[pc].page; // readable on the AT
    return kOpenBus;
}

void Dma8237::write(uint16_t port, uint8_t value) {
    if (port <= 0x07) {
        Channel& c = state_.channels[port >> 1];
        const bool high = state_.flipFlopHigh;
        auto setByte = [high, value](uint16_t reg) {
            return high ? uint16_t((reg & 0x00FF) | value << 8) : uint16_t((reg & 0xFF00) | value);
        };
        if (port & 1) {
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
        state_.channels[pc].page = value;
        return;
    }
    switch (port) {
    case kCommandPort: state_.command = value; break;
    case kRequestPort: state_.channels[value & 3].requestPending = value & kMaskSetBit; break;
    case kSingleMaskPort: state_.channels[value & 3].masked = value & kMaskSetBit; break;
    case kModePort: state_.channels[value & DmaModeByte::kChannelMask].mode = value; break;
    case kClearFlipFlopPort: state_.flipFlopHigh = false; break;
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
        for (unsigned n = 0; n < 4; ++n) state_.channels[n].masked = value & (1 << n);
        break;
    default: break;
    }
}

} // namespace pc
