// DMA channel 1, the card's interrupt line, the end of a transfer run, and huge addresses.
//
// Ports: DMA 0x02 channel 1 address, 0x03 its count (low then high through the flip-flop), 0x0A
// single mask (5 masks channel 1, 1 unmasks it), 0x0B mode, 0x0C clear flip-flop, 0x83 page;
// interrupt controller 0x20 (0x20 = non-specific end of interrupt) and 0x21 (mask register).
// Counts are n - 1 for n bytes. The vector of line n is 8 + n, through the DOS get and set vector
// services; the line is unmasked only while a test or transfer runs.
//
// Every chunk moves to or from the first byte of the transferBuffer, whose physical address is
// its real-mode segment x 16. Positions in the VoiceBuffer follow the platform's huge-pointer
// rule: offset p mod 65536, selector advanced by (p div 65536) x selectorIncrement.
#include "driver/voice_driver.h"

#include <cassert>

namespace driver {

namespace {
enum class DmaPort : uint16_t {
    Channel1Address = 0x02,
    Channel1Count = 0x03,
    SingleMask = 0x0A,
    Mode = 0x0B,
    ClearFlipFlop = 0x0C,
    Channel1Page = 0x83
};
constexpr uint8_t kMaskChannel1 = 0x05;
constexpr uint8_t kUnmaskChannel1 = 0x01;
enum class PicPort : uint16_t { Command = 0x20, Mask = 0x21 };
constexpr uint8_t kNonSpecificEoi = 0x20;
constexpr uint8_t kReadInServiceRegister = 0x0B; // OCW3
constexpr uint8_t kSpuriousLine = 7;
constexpr uint8_t kFirstLineVector = 0x08;
constexpr uint8_t kHighestMasterLine = 7;
constexpr uint8_t kDosServices = 0x21;
constexpr uint8_t kDosGetVector = 0x35;
constexpr uint8_t kDosSetVector = 0x25;

void outPort(pc::Machine& m, auto port, uint8_t v) {
    m.out(uint16_t(port), v);
}
uint8_t inPort(pc::Machine& m, auto port) {
    return m.in(uint16_t(port));
}
} // namespace

void VoiceDriver::programDma(uint8_t mode, PhysicalAddress address, uint16_t count) {
    outPort(machine_, DmaPort::SingleMask, kMaskChannel1);
    outPort(machine_, DmaPort::ClearFlipFlop, 0);
    outPort(machine_, DmaPort::Mode, mode);
    outPort(machine_, DmaPort::Channel1Address, uint8_t(address.low));
    outPort(machine_, DmaPort::Channel1Address, uint8_t(address.low >> 8));
    outPort(machine_, DmaPort::Channel1Count, uint8_t(count));
    outPort(machine_, DmaPort::Channel1Count, uint8_t(count >> 8));
    outPort(machine_, DmaPort::Channel1Page, address.page);
    outPort(machine_, DmaPort::SingleMask, kUnmaskChannel1);
}

// The flip-flop is low after programDma, and the two reads leave it as they found it.
uint16_t VoiceDriver::readDmaCount() {
    const uint8_t low = inPort(machine_, DmaPort::Channel1Count);
    const uint8_t high = inPort(machine_, DmaPort::Channel1Count);
    return uint16_t(high << 8 | low);
}

PhysicalAddress VoiceDriver::physicalAddress(uint16_t segment, uint16_t offset) {
    const uint32_t linear = uint32_t(segment) * 16 + offset;
    return PhysicalAddress{uint8_t(linear >> 16), uint16_t(linear)};
}

bool VoiceDriver::hookIrq(uint32_t routine) {
    if (context_.irqLine > kHighestMasterLine) return false;
    const uint8_t vector = uint8_t(kFirstLineVector + context_.irqLine);
    const bool flag = machine_.saveAndDisableInterrupts();
    pc::Registers regs;
    regs.ax = uint16_t(kDosGetVector << 8 | vector);
    machine_.int86(kDosServices, regs);
    context_.savedVector = uint32_t(regs.es) << 16 | regs.bx;
    regs = pc::Registers{};
    regs.ax = uint16_t(kDosSetVector << 8 | vector);
    regs.ds = uint16_t(routine >> 16);
    regs.dx = uint16_t(routine);
    machine_.int86(kDosServices, regs);
    hooked_ = true;
    // An interrupt the card raised after the last run had ended (a pulse that came twice, a
    // block that ended under the halt) still holds its line up and its request at the
    // controller: acknowledged here, it is withdrawn before the line is unmasked, and the new
    // run does not take it for the end of its first chunk.
    acknowledgeDsp();
    const uint8_t mask = inPort(machine_, PicPort::Mask);
    outPort(machine_, PicPort::Mask, uint8_t(mask & ~(1u << context_.irqLine)));
    machine_.restoreInterrupts(flag);
    machine_.enableInterrupts();
    return true;
}

void VoiceDriver::unhookIrq() {
    if (context_.irqLine > kHighestMasterLine) return;
    const uint8_t vector = uint8_t(kFirstLineVector + context_.irqLine);
    const bool flag = machine_.saveAndDisableInterrupts();
    pc::Registers regs;
    regs.ax = uint16_t(kDosSetVector << 8 | vector);
    regs.ds = uint16_t(context_.savedVector >> 16);
    regs.dx = uint16_t(context_.savedVector);
    machine_.int86(kDosServices, regs);
    hooked_ = false;
    const uint8_t mask = inPort(machine_, PicPort::Mask);
    outPort(machine_, PicPort::Mask, uint8_t(mask | 1u << context_.irqLine));
    machine_.restoreInterrupts(flag);
    machine_.enableInterrupts();
}

void VoiceDriver::acknowledgeDsp() {
    machine_.in(port(DspPort::ReadStatus));
}

void VoiceDriver::endOfInterrupt() {
    outPort(machine_, PicPort::Command, kNonSpecificEoi);
}

// The controller answers with line 7's vector when a request went away before the CPU took it,
// without marking line 7 in service. On line 7 the routines first look: a spurious interrupt is
// neither the card's nor to be acknowledged.
bool VoiceDriver::isSpuriousInterrupt() {
    if (context_.irqLine != kSpuriousLine) return false;
    outPort(machine_, PicPort::Command, kReadInServiceRegister);
    return (inPort(machine_, PicPort::Command) & 1u << kSpuriousLine) == 0;
}

void VoiceDriver::endVoiceIo() {
    cancelWalk();
    outPort(machine_, DmaPort::SingleMask, kMaskChannel1);
    unhookIrq();
    if (context_.ioState == IoState::Input) {
        // A finished chunk reads 0xFFFF: nothing left.
        const uint16_t untransferred = uint16_t(readDmaCount() + 1);
        const pc::FarPtr lengthField = advancePosition(context_.currentBlock, 1);
        const uint32_t length = readField(lengthField, 3);
        writeField(lengthField, 3, (length - untransferred + 2) & 0xFFFFFF);
        if (context_.stopRequested == 1) copyInputChunk();
    }
    context_.ioState = IoState::Idle;
    context_.inLoop = 0;
    context_.repeatCount = 0;
    context_.VoiceStatus = kVoiceIdle;
    acknowledgeDsp();
}

uint32_t VoiceDriver::measureVoiceBuffer() const {
    const pc::Memory& memory = machine_.memory();
    uint16_t selector = context_.voiceBuffer.selector;
    pc::Descriptor d = memory.descriptor(selector);
    if (!d.present) return 0;
    uint32_t size = 0;
    for (;;) {
        size += d.limit + 1;
        // A full 64 KiB piece may be followed by the block's next one: present, and contiguous.
        if (d.limit != 0xFFFF || context_.selectorIncrement == 0) break;
        const uint16_t next = uint16_t(selector + context_.selectorIncrement);
        const pc::Descriptor nd = memory.descriptor(next);
        if (!nd.present || nd.base != d.base + pc::kSegmentSize) break;
        selector = next;
        d = nd;
    }
    return size;
}

void VoiceDriver::copyChunk(Direction direction, pc::FarPtr voice, uint16_t bytes) {
    pc::Memory& memory = machine_.memory();
    const auto buffer = memory.map(pc::FarPtr{0, context_.transferSelector}, bytes);
    if (direction == Direction::Output)
        memory.copyOut(buffer.data(), voice, bytes, context_.selectorIncrement);
    else
        memory.copyIn(voice, buffer.data(), bytes, context_.selectorIncrement);
}

bool VoiceDriver::startTransfer(Direction direction, uint8_t command, uint16_t bytes) {
    assert(bytes > 0);
    const uint16_t count = uint16_t(bytes - 1);
    programDma(direction == Direction::Output ? kDmaMemoryToDevice : kDmaDeviceToMemory,
               context_.transferPhysical, count);
    return sendDsp({command, uint8_t(count), uint8_t(count >> 8)});
}

} // namespace driver
