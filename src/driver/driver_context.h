// The voice driver's request block and its one record of state.
//
// A caller fills a DriverRequest (seven 16-bit words, laid out as the platform passes them) and
// hands its address to VoiceDriver::CallDriver. Everything the driver knows lives in one
// DriverContext, which the application shares: it writes the card settings and the addresses of
// its DOS-memory blocks and VoiceBuffer into it directly, and watches VoiceStatus.
//
// Conventions: far pointers are {offset, selector}; "segment" fields are real-mode paragraphs;
// byte counts are unsigned. The constant tables (functionTable, blockHandlers, packCommands) sit
// in the record as the design lays them out; a fresh DriverContext{} carries them already.
//
// Result codes of driver functions: 0 success; 1 busy or nothing running; 2 and 3 particular
// failures; 0xFFFF for a refused function number.
#pragma once

#include "platform/pc/memory.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace driver {

class VoiceDriver;

struct DriverRequest {
    uint16_t value = 0; // 4: speaker switch (low byte); 7: rate in Hz; 12: break mode; 13: offset
    uint16_t function = 0;      // function number, unsigned
    uint16_t lengthLow = 0;     // 7: bits 0-15 of the recording length in bytes
    uint16_t lengthHigh = 0;    // 7: bits 16-31 of that length; 13: segment
    uint16_t bufferSegment = 0; // read by no function
    uint16_t blockOffset = 0;   // 6, 7: offset of the first block in the VoiceBuffer
    uint16_t extra = 0;         // read by no function
};
static_assert(sizeof(DriverRequest) == 14);
static_assert(offsetof(DriverRequest, value) == 0);
static_assert(offsetof(DriverRequest, function) == 2);
static_assert(offsetof(DriverRequest, lengthLow) == 4);
static_assert(offsetof(DriverRequest, lengthHigh) == 6);
static_assert(offsetof(DriverRequest, bufferSegment) == 8);
static_assert(offsetof(DriverRequest, blockOffset) == 10);
static_assert(offsetof(DriverRequest, extra) == 12);

enum class DriverFunction : uint16_t {
    GetVersion = 0,
    Initialise = 3,
    Speaker = 4,
    StartOutput = 6,
    StartInput = 7,
    Stop = 8,
    Terminate = 9,
    PauseOutput = 10,
    ContinueOutput = 11,
    BreakLoop = 12,
    SetFarAddress = 13,
};
inline constexpr uint16_t kFunctionCount = 14;
// The lowest function number that needs an initialised card.
inline constexpr uint16_t kFirstCardFunction = 4;

inline constexpr uint16_t kResultOk = 0;
inline constexpr uint16_t kResultBusy = 1; // busy, or nothing running to act on
inline constexpr uint16_t kResultRefused = 0xFFFF;
// Initialise's failures, as the application maps them to its messages.
inline constexpr uint16_t kInitDspTooOld = 1;
inline constexpr uint16_t kInitNoDsp = 2; // reset, identification, or a DSP that stopped answering
inline constexpr uint16_t kInitNoInterrupt = 3;
// Start input's refusal: length too short, rate too low, or a block that does not fit.
inline constexpr uint16_t kInputRefused = 2;

// VoiceStatus values; any other value is the last marker passed while output runs.
inline constexpr uint16_t kVoiceIdle = 0;
inline constexpr uint16_t kVoiceBusy = 0xFFFF;

// The value the application writes into the probe block (before the first Initialise) and into
// probeSeed (before every later one), and the probe word that makes Initialise skip the card tests.
// With the seed's bytes as the two DMA-identification challenges after a reset, a working card
// leaves 0x034C in the probe block, never the skip value.
inline constexpr uint16_t kProbeStartValue = 0x1234;
inline constexpr uint16_t kProbeSkipValue = 0xFFFF;

enum class IoState : uint8_t { Idle = 0, Output = 1, Input = 2 };

// A physical address of conventional memory as the DMA controller takes it.
struct PhysicalAddress {
    uint8_t page = 0; // bits 16-23
    uint16_t low = 0; // bits 0-15
    friend bool operator==(const PhysicalAddress&, const PhysicalAddress&) = default;
};

// A real-mode far address: offset word, then segment word.
struct RealModeAddress {
    uint16_t offset = 0;
    uint16_t segment = 0;
    friend bool operator==(const RealModeAddress&, const RealModeAddress&) = default;
};

// What a block handler tells the walk.
enum class WalkStep : uint8_t { GoOn, Stop };

using DriverOperation = uint16_t (*)(VoiceDriver&, const DriverRequest&);
using BlockHandler = WalkStep (*)(VoiceDriver&);

// Defined beside the code they point at.
extern const std::array<DriverOperation, kFunctionCount> kFunctionTable;
extern const std::array<BlockHandler, 8> kBlockHandlers;

// DSP output command for each VOC pack code 0 to 10, used for a voice block's first chunk.
inline constexpr std::array<uint8_t, 11> kPackCommands = {0x14, 0x75, 0x77, 0x17, 0x61, 0x62,
                                                          0x63, 0x64, 0x65, 0x66, 0x67};

inline constexpr std::array<char, 27> kDriverTitle = {'C', 'T', '-', 'V', 'O', 'I', 'C', 'E', ' ',
                                                      'f', 'o', 'r', ' ', 'P', 'r', 'o', 't', 'e',
                                                      'c', 't', 'e', 'd', ' ', 'M', 'o', 'd', 'e'};

struct DriverContext {
    uint16_t probeSelector = 0;    // application: 2-byte block of conventional memory
    uint16_t probeSegment = 0;     // application: its real-mode segment
    uint16_t transferSelector = 0; // application: the 4096-byte transferBuffer
    uint16_t transferSegment = 0;  // application: its real-mode segment
    uint16_t transferSize = 4096;  // application stores 4096 again at start-up
    pc::FarPtr voiceBuffer{};      // application: the VoiceBuffer; only its selector is used
    pc::FarPtr dataPosition{};     // next voice byte of a chunk
    uint16_t basePort = 0;         // application: the card's base I/O port
    uint8_t irqLine = 0;           // application: the card's interrupt line, 0 to 7
    uint8_t initialised = 0;       // set by the test interrupt routine
    uint16_t probeSeed = 0;        // application and driver
    std::array<char, 27> driverTitle = kDriverTitle;
    std::array<DriverOperation, kFunctionCount> functionTable = kFunctionTable;
    std::array<BlockHandler, 8> blockHandlers = kBlockHandlers;
    std::array<uint8_t, 11> packCommands = kPackCommands;
    uint16_t driverVersion = 0x0200; // major in the high byte
    uint16_t minDspVersion = 0x0103; // major in the high byte
    uint8_t outputCommand = 0;
    IoState ioState = IoState::Idle;
    uint8_t stopRequested = 0;
    uint8_t recordTimeConstant = 0;
    uint16_t VoiceStatus = kVoiceIdle;
    RealModeAddress userAddress{}; // stored by function 13; nothing reads it
    uint32_t savedVector = 0;      // the vector in place before the card's line was hooked
    pc::FarPtr currentBlock{};
    pc::FarPtr loopStart{};
    uint16_t repeatCount = 0; // 0xFFFF: endless
    uint16_t inLoop = 0;
    PhysicalAddress transferPhysical{};
    uint16_t chunkLength = 0;
    uint32_t blockRemaining =
        0; // output: bytes of the block not yet in a chunk; input: capacity left
    uint8_t endOfData = 0;
    uint16_t selectorIncrement = 0; // from the DPMI host during Initialise
    friend bool operator==(const DriverContext&, const DriverContext&) = default;
};

// Widths the platform fixes.
static_assert(sizeof(pc::FarPtr) == 4 && offsetof(pc::FarPtr, offset) == 0);
static_assert(sizeof(RealModeAddress) == 4 && offsetof(RealModeAddress, offset) == 0);
static_assert(sizeof(DriverContext::ioState) == 1);
static_assert(sizeof(DriverContext::irqLine) == 1 && sizeof(DriverContext::initialised) == 1);
static_assert(sizeof(DriverContext::VoiceStatus) == 2 && sizeof(DriverContext::probeSeed) == 2);
static_assert(sizeof(DriverContext::driverTitle) == 27 &&
              sizeof(DriverContext::packCommands) == 11);
static_assert(sizeof(DriverContext::blockRemaining) == 4 &&
              sizeof(DriverContext::savedVector) == 4);
static_assert(sizeof(DriverContext::outputCommand) == 1 &&
              sizeof(DriverContext::recordTimeConstant) == 1);
static_assert(sizeof(DriverContext::chunkLength) == 2 &&
              sizeof(DriverContext::selectorIncrement) == 2);

} // namespace driver
