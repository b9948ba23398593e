// The first 8237 DMA controller of a PC AT: 8-bit channels 0-3, with the page registers.
//
// Port map:
//   0x00-0x07  channel n base+current address (2n) and count (2n+1); written low byte then high
//              byte through the byte-pointer flip-flop shared by all eight ports; reads give the
//              current registers. Every access to these ports toggles the flip-flop.
//   0x08       R status (bits 0-3 terminal count reached, cleared by the read; bits 4-7 request
//              pending) / W command
//   0x09       W request     0x0A  W single mask    0x0B  W mode
//   0x0C       W clear flip-flop                    0x0D  W master clear / R temporary register
//   0x0E       W clear all masks                    0x0F  W write all masks
//   0x87, 0x83, 0x81, 0x82  page registers of channels 0, 1, 2, 3 (bits 16-23 of the address)
//
// Conventions: counts are n - 1 for n transfers; terminal count is the transfer in which the
// current count rolls from 0 to 0xFFFF; without auto-initialise the channel then masks itself;
// the address wraps inside its 64 KiB page (the page register is not incremented).
//
// Devices reach a channel through DmaChannelPort: one acknowledge cycle per byte, or a run of
// cycles at once. Registers read back exactly as if the bytes had moved one by one.
//
// Left out: memory-to-memory transfers, demand and block mode timing (every mode moves one byte
// per acknowledge), address decrement is honoured, the command register is stored but only its
// controller-disable bit acts.
#pragma once

#include "port_device.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pc {

enum class DmaTransferType : uint8_t {
    Verify = 0,
    WriteToMemory = 1,
    ReadFromMemory = 2,
    Illegal = 3
};

// Mode register fields (port 0x0B). The channel field sits in bits 1-0 of the single mask and
// request registers' bytes too.
struct DmaModeByte {
    static constexpr uint8_t kChannelMask = 0x03;
    static constexpr uint8_t kTypeShift = 2;
    static constexpr uint8_t kTypeMask = 0x03; // after the shift
    static constexpr uint8_t kAutoInit = 0x10;
    static constexpr uint8_t kDecrement = 0x20;
    static constexpr uint8_t kModeShift = 6;
};

// What a device sees of one channel. transfer() performs one DMA acknowledge cycle: in a
// write-to-memory transfer `deviceByte` is stored, in a read-from-memory transfer the memory byte
// is returned (else open bus 0xFF). It returns false, moving nothing, while the channel is masked
// (the request then stays pending in the status register).
class DmaChannelPort {
public:
    virtual ~DmaChannelPort() = default;
    virtual bool transfer(uint8_t deviceByte, uint8_t& memoryByte) = 0;
    // Up to n cycles at once, stopping early when the channel masks itself at terminal count or
    // is masked. Reads fill `toDevice` (may be null for writes), writes take `fromDevice` (may be
    // null for reads). Returns the number of cycles performed.
    virtual size_t transferRun(const uint8_t* fromDevice, uint8_t* toDevice, size_t n) = 0;
    // Whether an acknowledge would happen now.
    virtual bool isReady() const = 0;
    virtual DmaTransferType transferType() const = 0;
    // The device's request line, reflected in the status register's pending bits.
    virtual void setRequest(bool active) = 0;
};

class Dma8237 : public PortDevice {
public:
    struct Channel {
        uint16_t baseAddress = 0;
        uint16_t baseCount = 0;
        uint16_t currentAddress = 0;
        uint16_t currentCount = 0;
        uint8_t mode = 0;
        uint8_t page = 0;
        bool masked = true;
        bool requestPending = false;
        bool terminalCountReached = false; // status bit, cleared by a status read

        DmaTransferType transferType() const {
            return DmaTransferType((mode >> DmaModeByte::kTypeShift) & DmaModeByte::kTypeMask);
        }
        bool isAutoInit() const { return mode & DmaModeByte::kAutoInit; }
        bool isDecrement() const { return mode & DmaModeByte::kDecrement; }
        uint32_t physicalAddress() const { return uint32_t(page) << 16 | currentAddress; }
        friend bool operator==(const Channel&, const Channel&) = default;
    };

    struct State {
        std::array<Channel, 4> channels{};
        bool flipFlopHigh = false;
        uint8_t command = 0;
        uint8_t temporary = 0;
        friend bool operator==(const State&, const State&) = default;
    };

    // `memory`: the physical memory the controller reaches (conventional memory).
    explicit Dma8237(std::span<uint8_t> memory);
    ~Dma8237() override;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    uint8_t peek(uint16_t port) const override;

    // n is taken modulo 4.
    DmaChannelPort& channel(unsigned n);
    const State& state() const { return state_; }
    State& mutableState() { return state_; } // tests only

    static constexpr uint8_t kCommandControllerDisable = 0x04;
    bool isDisabled() const { return state_.command & kCommandControllerDisable; }

private:
    class Port;
    friend class Port;
    size_t run(unsigned ch, const uint8_t* fromDevice, uint8_t* toDevice, size_t n);
    static int pageChannel(uint16_t port);

    std::span<uint8_t> memory_;
    State state_{};
    std::array<std::unique_ptr<Port>, 4> ports_;
};

} // namespace pc
