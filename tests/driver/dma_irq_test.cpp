// DMA programming, physical addresses, hooking the card's line, huge addresses, and the
// count read-back at the end of a recording run.
#include "driver_rig.h"

#include <gtest/gtest.h>

namespace drivertest {
namespace {

using driver::PhysicalAddress;
using driver::VoiceDriver;

// The page register and both byte pairs are written while channel 1 is masked (05), so the channel
// cannot run on a half-written address. The write to port 0x0C resets the byte flip-flop first;
// otherwise the low address byte 78 could land in the high half.
TEST(Dma, ProgramsChannelOneInOrderAndLeavesTheFlipFlopLow) {
    Rig rig;
    rig.record();
    rig.driver.programDma(driver::kDmaMemoryToDevice, PhysicalAddress{0x04, 0x5678}, 0x0FDF);
    EXPECT_EQ(writeTrace(rig.events()),
              (std::vector<std::string>{"out 000a 05", "out 000c 00", "out 000b 49", "out 0002 78",
                                        "out 0002 56", "out 0003 df", "out 0003 0f", "out 0083 04",
                                        "out 000a 01"}));
    const auto& ch = rig.machine.dma().state().channels[1];
    EXPECT_EQ(ch.physicalAddress(), 0x045678u);
    // The count register holds the number of bytes less one, so 0x0FDF asks for 4064 bytes.
    EXPECT_EQ(ch.currentCount, 0x0FDF);
    EXPECT_FALSE(ch.masked);
    // Two address bytes and two count bytes toggle the flip-flop four times, so a later count read
    // starts with the low byte.
    EXPECT_FALSE(rig.machine.dma().state().flipFlopHigh);
    EXPECT_EQ(driver::kDmaDeviceToMemory, 0x45);
    EXPECT_EQ(driver::kDmaMemoryToDevice, 0x49);
}

// 0x1234:0x0010 gives 0x12340 + 0x10 = 0x12350, split into page 0x01 and offset 0x2350.
// 0x0FFF:0x0010 checks the carry into the page. The last case gives 0x10FFEF, so the sum is not
// wrapped at 1 MiB.
TEST(Dma, PhysicalAddressIsSegmentTimesSixteenPlusOffset) {
    const struct {
        uint16_t segment, offset;
        PhysicalAddress expected;
    } cases[] = {{0x0000, 0x0000, {0x00, 0x0000}}, {0x1000, 0x0000, {0x01, 0x0000}},
                 {0x1234, 0x0010, {0x01, 0x2350}}, {0x0FFF, 0x0010, {0x01, 0x0000}},
                 {0x9FFF, 0x000F, {0x09, 0xFFFF}}, {0xFFFF, 0xFFFF, {0x10, 0xFFEF}}};
    for (const auto& k : cases)
        EXPECT_EQ(VoiceDriver::physicalAddress(k.segment, k.offset), k.expected)
            << k.segment << ":" << k.offset;
}

// The line ends masked whatever it was before the hook, the other lines keep their bits, the
// previous vector comes back, and interrupts are enabled afterwards.
TEST(Irq, HookUnmasksAndUnhookRestoresAndMasks) {
    for (const uint8_t imrBefore : {uint8_t(0xFF), uint8_t(0x00), uint8_t(0x5A), uint8_t(0xA5)}) {
        SCOPED_TRACE(int(imrBefore));
        Rig rig;
        rig.machine.out(0x21, imrBefore);
        const uint32_t vectorBefore = rig.machine.vector(kVector);
        // Interrupts are switched off before each call, so finding them on afterwards proves that
        // the call itself enabled them.
        rig.machine.disableInterrupts();
        ASSERT_TRUE(rig.driver.hookIrq(rig.driver.outputRoutine()));
        EXPECT_TRUE(rig.machine.interruptsEnabled());
        EXPECT_EQ(rig.machine.vector(kVector), rig.driver.outputRoutine());
        EXPECT_EQ(rig.ctx().savedVector, vectorBefore);
        EXPECT_EQ(rig.machine.pic().state().imr, uint8_t(imrBefore & ~(1u << kLine)));
        rig.machine.disableInterrupts();
        rig.driver.unhookIrq();
        EXPECT_TRUE(rig.machine.interruptsEnabled());
        EXPECT_EQ(rig.machine.vector(kVector), vectorBefore);
        EXPECT_EQ(rig.machine.pic().state().imr, uint8_t(imrBefore | 1u << kLine));
    }
}

// The refusal has to come before any port access. All 256 vectors are searched, because a wrongly
// computed vector number could put the routine somewhere other than kVector.
TEST(Irq, LinesAboveSevenAreNotHooked) {
    Rig rig;
    rig.ctx().irqLine = 8;
    rig.record();
    EXPECT_FALSE(rig.driver.hookIrq(rig.driver.outputRoutine()));
    EXPECT_TRUE(rig.events().empty());
    for (int v = 0; v < 256; ++v)
        EXPECT_NE(rig.machine.vector(uint8_t(v)), rig.driver.outputRoutine());
}

// Each carry out of the 16-bit offset adds 8 to the selector. From 0xFFFE, the 4 header bytes
// already cause one carry and 2 MiB adds 0x20 more, hence 0x21 steps and offset 0x0002.
TEST(HugeAddress, AdvanceCarriesIntoTheSelector) {
    const struct {
        const char* name;
        pc::FarPtr from;
        uint32_t bytes;
        pc::FarPtr expected;
    } cases[] = {
        {"inside a segment", {0x0100, 0x0017}, 0x1000, {0x1100, 0x0017}},
        {"exactly to 64 KiB", {0xF000, 0x0017}, 0x1000, {0x0000, 0x001F}},
        {"across 64 KiB", {0xFFF0, 0x0017}, 0x20, {0x0010, 0x001F}},
        {"a block of 2 MiB", {0x001A, 0x0017}, 4 + 0x200000, {0x001E, 0x0017 + 0x20 * 8}},
        {"a block of 2 MiB from near the end",
         {0xFFFE, 0x0017},
         4 + 0x200000,
         {0x0002, 0x0017 + 0x21 * 8}},
        {"the longest block", {0x0000, 0x0017}, 4 + 0xFFFFFF, {0x0003, 0x0017 + 0x100 * 8}},
    };
    Rig rig;
    // Initialise is not run here, so the increment must be set by hand.
    rig.ctx().selectorIncrement = pc::kSelectorIncrement;
    for (const auto& k : cases)
        EXPECT_EQ(rig.driver.advancePosition(k.from, k.bytes), k.expected) << k.name;
}

// endVoiceIo on a recording: the count read back from port 0x03 gives the bytes of the chunk still
// to come; the block's length loses them and gains the 2 header bytes it also counts. On Stop the
// whole chunk is copied: what arrived, then the cleared buffer's zeros.
TEST(EndVoiceIo, ReadsBackTheCountOfAStoppedChunk) {
    // With 40 of 100 bytes arrived, 60 are still to come: 100 - 60 + 2 = 42. After a whole chunk
    // the 8237 count stands at 0xFFFF, and adding one wraps to zero bytes left.
    const struct {
        const char* name;
        uint16_t arrived;
        uint8_t stopRequested;
        uint32_t expectedLength;
    } cases[] = {
        {"nothing arrived", 0, 1, 2},
        {"part of the chunk", 40, 1, 42},
        {"the whole chunk", 100, 1, 102},
        {"ended by the interrupt", 100, 0, 102},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Rig rig;
        // The 0xEE filling tells bytes never written apart from the zeros of the cleared transfer
        // buffer.
        rig.loadVoiceBuffer(std::vector<uint8_t>(4096, 0xEE));
        driver::DriverContext& c = rig.ctx();
        c.selectorIncrement = pc::kSelectorIncrement;
        // The block's type byte is at 26, its 24-bit length at 27 and its two further header bytes
        // at 30, so the data starts at 32.
        c.currentBlock = pc::FarPtr{26, rig.voiceSelector};
        c.dataPosition = pc::FarPtr{32, rig.voiceSelector};
        rig.machine.memory().write24(pc::FarPtr{27, rig.voiceSelector}, 100);
        c.transferPhysical = VoiceDriver::physicalAddress(c.transferSegment, 0);
        rig.machine.memory().fill(pc::FarPtr{0, c.transferSelector}, 0, 4096);
        // From here the state of a running recording is built by hand, so endVoiceIo can be tested
        // without a card or a real interrupt.
        ASSERT_TRUE(rig.driver.hookIrq(rig.driver.inputRoutine()));
        c.ioState = driver::IoState::Input;
        c.VoiceStatus = driver::kVoiceBusy;
        c.chunkLength = 100;
        c.stopRequested = k.stopRequested;
        rig.driver.programDma(driver::kDmaDeviceToMemory, c.transferPhysical, 99);
        const std::vector<uint8_t> source = pattern(k.arrived);
        // The bytes go straight through channel 1, which moves the count endVoiceIo will read: 40
        // bytes take it from 99 to 59.
        rig.machine.dma().channel(1).transferRun(source.data(), nullptr, source.size());

        rig.driver.endVoiceIo();
        EXPECT_EQ(rig.machine.memory().read24(pc::FarPtr{27, rig.voiceSelector}), k.expectedLength);
        EXPECT_EQ(c.ioState, driver::IoState::Idle);
        EXPECT_EQ(c.VoiceStatus, 0);
        EXPECT_TRUE(rig.machine.dma().state().channels[1].masked);
        // One byte more than the chunk is read, to catch a copy that runs too far.
        const std::vector<uint8_t> block = rig.voiceBytes(32, 101);
        if (k.stopRequested) {
            std::vector<uint8_t> expected = source;
            expected.resize(100, 0);
            expected.push_back(0xEE); // nothing beyond the chunk
            EXPECT_EQ(block, expected);
        } else {
            // Without a stop request endVoiceIo corrects the length but copies no data, so the
            // block keeps its filling.
            EXPECT_EQ(block, std::vector<uint8_t>(101, 0xEE));
        }
    }
}

} // namespace
} // namespace drivertest
