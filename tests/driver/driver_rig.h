// What the driver's tests share: a machine with the driver's memory blocks set up as the
// application sets them, the bus trace with status polls folded, and a scripted DSP for the
// start-up paths that the emulated card cannot be made to take. VOC images come from the shared
// builder (support/voc_builder.h).
#pragma once

#include "driver/voice_driver.h"
#include "platform/card/card_slot.h"
#include "platform/card/sample_sinks.h"
#include "platform/pc/machine.h"
#include "support/voc_builder.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace drivertest {

inline constexpr uint16_t kBase = 0x220;
inline constexpr uint8_t kLine = 3;
inline constexpr uint8_t kVector = 0x0B;
inline constexpr uint16_t kFirstBlock = 26; // after the file header

using voctest::pattern;
using voctest::VocBuilder;

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts);

// Bus events as text, with every run of reads of one DSP status port folded into one line
// "poll 022c" or "poll 022e" and the interrupt entries kept ("int 0b", "iret").
std::vector<std::string> foldedTrace(const std::vector<pc::BusEvent>& events,
                                     uint16_t base = kBase);
// Only the writes, and the interrupt entries and exits.
std::vector<std::string> writeTrace(const std::vector<pc::BusEvent>& events);

// The DSP commands written to the card, each with its argument bytes, in order.
struct DspCommandSeen {
    uint8_t command = 0;
    std::vector<uint8_t> args;
    uint16_t length() const {
        return uint16_t((args.at(0) | args.at(1) << 8) + 1);
    } // n - 1 encoded
    bool isTransfer() const;
    friend bool operator==(const DspCommandSeen&, const DspCommandSeen&) = default;
};
std::vector<DspCommandSeen> dspCommands(const std::vector<pc::BusEvent>& events,
                                        uint16_t base = kBase);
// The transfer commands only (output, input and silence), as (command, length in bytes).
std::vector<std::pair<uint8_t, uint16_t>> transfers(const std::vector<pc::BusEvent>& events);

// A DSP that plays its part of the start-up from a script: reset answer, identification answer,
// version, the DMA identification by DMA, the test register, and the one-byte test output with
// its interrupt at a time of the test's choosing. It plays nothing else; its write status is busy
// for 2 us after each write, or as the script says.
class ScriptedDsp : public pc::PortDevice, public pc::TimedDevice {
public:
    struct Script {
        int resetAnswerOnRead = 1;             // the read of the answer that gives 0xAA; 0: never
        std::optional<uint8_t> identifyAnswer; // else the complement of the challenge
        uint8_t major = 2, minor = 1;
        // Delay of the interrupt after the last byte of the 8-bit output command; empty: never.
        std::optional<pc::Nanoseconds> interruptDelay = 160 * pc::kMicrosecond;
        bool neverBusy = false;       // write status always ready
        bool alwaysBusy = false;      // write status never ready (a DSP that stopped)
        int commandsBeforeStuck = -1; // after this many bytes written, always busy
    };

    ScriptedDsp(pc::Machine& machine, Script script);
    ~ScriptedDsp() override;

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    uint8_t peek(uint16_t port) const override;
    void catchUp(pc::Nanoseconds now) override;
    pc::Nanoseconds nextEvent() const override { return interruptAt_; }

    const std::vector<uint8_t>& written() const { return written_; }
    pc::Nanoseconds outputCommandTime() const { return outputCommandTime_; }

private:
    bool busy() const;
    void command(uint8_t byte);

    pc::Machine& machine_;
    Script script_;
    std::vector<uint8_t> mailbox_;
    std::vector<uint8_t> written_;
    std::vector<uint8_t> pending_; // command and its argument bytes so far
    int resetReads_ = 0;
    bool inReset_ = false;
    bool awaitingResetAnswer_ = false;
    uint8_t accumulator_ = 0xAA, key_ = 0x96, testRegister_ = 0;
    pc::Nanoseconds busyUntil_ = 0;
    pc::Nanoseconds interruptAt_ = pc::kNever;
    pc::Nanoseconds outputCommandTime_ = -1;
};

// A machine with the driver's blocks allocated and DriverContext filled as the application does
// before its first Initialise, optionally with the emulated card on the bus and a memory sink
// on its DAC.
struct Rig {
    explicit Rig(uint32_t extendedMemory = 4 << 20);

    // Puts the emulated card on the bus (with the given jumpers and faults) and a memory sink on
    // it.
    card::SoundCard& attachCard(card::CardConfig config = {});
    // The card on the bus and a successful Initialise, as a started program has them.
    card::SoundCard& startCard(card::CardConfig config = {});
    // Places `image` in a fresh VoiceBuffer of `size` bytes (at least the image's) in extended
    // memory, with the selectors a huge block gets, and stores it in voiceBuffer.
    void loadVoiceBuffer(const std::vector<uint8_t>& image, uint32_t size = 0);
    std::vector<uint8_t> voiceBytes(uint32_t position, uint32_t n) const;

    uint16_t call(driver::DriverFunction f, uint16_t value = 0, uint16_t blockOffset = kFirstBlock,
                  uint32_t length = 0);
    uint16_t callNumber(uint16_t function);
    // Initialise against whatever is on the bus; asserts nothing. The sink forgets the test's
    // one byte of output.
    uint16_t initialise();
    // Plays `image` from its first block to the end (Stop when the run stays open at the
    // terminator, as the application's timer does) and gives the samples the DAC produced.
    std::vector<uint8_t> play(const std::vector<uint8_t>& image,
                              uint16_t blockOffset = kFirstBlock);
    // Runs the machine until VoiceStatus reads 0 (or `limit` of emulated time passes).
    bool runUntilIdle(pc::Nanoseconds limit = 60 * pc::kSecond);
    // Runs the machine in small steps until `done` holds (or `limit` passes).
    bool runUntil(const std::function<bool()>& done, pc::Nanoseconds limit = 60 * pc::kSecond);

    // A run that has ended: idle, the previous vector back, the line and DMA channel 1 masked.
    void expectRunOver(uint32_t vectorBefore);

    driver::DriverContext& ctx() { return driver.context(); }
    const std::vector<pc::BusEvent>& events() { return machine.recorder().events(); }
    void record() {
        machine.recorder().clear();
        machine.recorder().setKeeping(true);
    }

    pc::Machine machine;
    driver::VoiceDriver driver{machine};
    driver::DriverRequest request{};
    std::unique_ptr<card::AttachedCard> card;
    card::MemorySink sink;
    uint16_t voiceSelector = 0;
    uint32_t voiceSize = 0;
    uint32_t voiceBase = 0; // linear address of the VoiceBuffer
    uint32_t nextFree = 0;
};

} // namespace drivertest
