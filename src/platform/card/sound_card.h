// The DSP of an 8-bit ISA sound card, on the bus at its jumpered base port, with its DMA channel,
// its interrupt line, its DAC and its ADC.
//
// Port map (offsets from the base port; every other offset of the 16 reads 0xFF):
//   +0x6  W  reset: 1 holds the DSP in reset (once held for kMinimumResetPulse; a shorter pulse
//            goes unnoticed), 0 releases it; 0xAA appears kInitialisation after the release
//   +0xA  R  read data: the outgoing mailbox; with nothing new, the last byte again
//   +0xC  W  command and argument bytes  /  R write status: bit 7 = busy, bits 0-6 read 1
//   +0xE  R  read status: bit 7 = a byte waits at +0xA, bits 0-6 read 1; every read also clears
//            the card's interrupt latch, which holds the line high from the DSP's pulse until then
//
// Commands: 10 direct DAC, 14 8-bit output, 16/17 2-bit ADPCM, 20 direct ADC, 24 8-bit input,
// 40 time constant, 61-67 and 69-6F (no DSP defines them; they play their data as 8-bit
// samples, so that such blocks are heard rather than lost), 74/75 4-bit and 76/77 2.6-bit ADPCM
// (the odd code of each pair starts with a reference byte), 80 silence, D0 halt, D1/D3 speaker
// on/off, D4 continue, D8 speaker status, E0 identification, E1 version, E2 DMA identification
// (answered by DMA, no interrupt), E4/E8 test register. Lengths are n - 1, low byte first. Any
// other byte is ignored and takes no argument bytes.
//
// Time: the sample timer ticks every (256 - time constant) us, or more slowly when a mode's
// sample routine takes longer than that (minimumPeriodUs()): the rate saturates and every
// sample is kept. 8-bit output and input move one DMA byte per tick and pulse the interrupt in the
// tick of the last byte. ADPCM fetches its first byte (the reference, which goes straight to the
// DAC, or the first codes) when the command arrives, then decodes one code per tick, fetches a byte
// in the tick that needs its first code, and ends one tick after the last code. Silence runs length
// + 1 ticks, repeating the value the DAC holds, then pulses the interrupt. The state is computed
// lazily: catchUp() runs every tick that is due, moving DMA bytes in runs, so the DMA registers
// read back exactly at any port access; nextEvent() is the tick of the next interrupt. The sink
// gets every sample with the time of its tick; 0x80 while the speaker is off.
//
// Busy (bit 7 of +0xC): kBusyAfterWrite after every byte written; the first 2/5 of every sample
// period while a timer-driven mode runs; throughout reset and initialisation; and while the
// firmware waits: for the host to read a second answer byte, for the DMA controller to take the
// DMA identification answer, or inside the sample routine for a DMA byte that does not come
// (channel masked or its count run out). A byte written while the firmware waits on the mailbox
// is taken once it can go on (a later byte overwrites it); a byte written while it waits for an
// output byte is played as that byte, as the real firmware does. A tick that waited goes on
// when the byte comes, and the timer counts its next period from then.
//
// A command that starts a transfer while one runs only queues its length: the current block
// ends, pulses the interrupt, and the queued one follows in the same mode without a new
// reference byte. Silence ignores a queue; silence and E2 are ignored while a transfer runs.
// D4 with nothing halted is ignored. A reset also clears the interrupt latch and both mailboxes
// (on the board the reset line reaches them); the test register keeps its value.
//
// Faults (card_config.h): a DSP that hangs stops where the fault strikes, in the middle of a
// block: it moves no more DMA bytes, raises no interrupt and runs no command; the first byte
// written after that stays in its latch, so the write status reads busy from then on. Reading
// the read status still acknowledges the interrupt latch (that is the board's logic, not the
// firmware's), and a reset brings the DSP back. With the double pulse, the acknowledge of a
// pulse makes the line rise again kSecondPulseDelay later, until that one is acknowledged too.
//
// Left out: auto-initialised and high-speed transfers, MIDI, the speaker ramp of D1/D3 (the
// switch is immediate), the 2.02 firmware's strict handling of other commands during a
// transfer (here 40 takes effect from the next tick), the samples a command delays. The direct
// DAC's value is held (heard in a later silence) but not streamed, as it comes with no rate.
#pragma once

#include "adpcm.h"
#include "card_config.h"
#include "platform/pc/clock.h"
#include "platform/pc/dma8237.h"
#include "platform/pc/interrupt_line.h"
#include "platform/pc/port_device.h"
#include "sample_stream.h"

#include <array>
#include <cstdint>
#include <optional>

namespace card {

enum class DspCommand : uint8_t {
    DirectDac = 0x10,
    Output8 = 0x14,
    Adpcm2 = 0x16,
    Adpcm2Reference = 0x17,
    DirectAdc = 0x20,
    Input8 = 0x24,
    TimeConstant = 0x40,
    FirstMultiDac = 0x61, // 61-67 and 69-6F play as 8-bit output
    LastMultiDac = 0x6F,
    Adpcm4 = 0x74,
    Adpcm4Reference = 0x75,
    Adpcm26 = 0x76,
    Adpcm26Reference = 0x77,
    Silence = 0x80,
    Halt = 0xD0,
    SpeakerOn = 0xD1,
    SpeakerOff = 0xD3,
    Continue = 0xD4,
    SpeakerStatus = 0xD8,
    Identify = 0xE0,
    Version = 0xE1,
    DmaIdentify = 0xE2,
    WriteTest = 0xE4,
    ReadTest = 0xE8,
};

enum class DspPhase : uint8_t { Ready, HeldInReset, Initialising };
enum class TransferKind : uint8_t { None, Output8, Input8, Adpcm, Silence };
enum class Direction : uint8_t { Output, Input };

inline constexpr uint8_t kResetAnswer = 0xAA;
inline constexpr pc::Nanoseconds kInitialisation = 40 * pc::kMicrosecond;
inline constexpr pc::Nanoseconds kMinimumResetPulse = 2 * pc::kMicrosecond;
inline constexpr pc::Nanoseconds kBusyAfterWrite = 4 * pc::kMicrosecond;
inline constexpr pc::Nanoseconds kSecondPulseDelay = 10 * pc::kMicrosecond;

// How long a mode's sample routine takes, in microseconds: the shortest period it can keep.
// 8-bit output reaches 23 kHz, input 13 kHz, ADPCM 12 (4-bit), 13 (2.6-bit) and 11 kHz (2-bit).
unsigned minimumPeriodUs(TransferKind kind, AdpcmMode mode);

class SoundCard final : public pc::PortDevice, public pc::TimedDevice {
public:
    static constexpr uint16_t kResetPort = 0x6;
    static constexpr uint16_t kReadDataPort = 0xA;
    static constexpr uint16_t kWritePort = 0xC; // write data / write status
    static constexpr uint16_t kReadStatusPort = 0xE;
    static constexpr uint16_t kPortCount = 0x10;

    struct OutgoingByte {
        uint8_t value = 0;
        bool forDma = false; // the DMA identification answer, which the DMA controller takes
        friend bool operator==(const OutgoingByte&, const OutgoingByte&) = default;
    };

    struct Mailbox {
        std::array<OutgoingByte, 4> pending{}; // pending[0] is in the latch
        uint8_t count = 0;
        uint8_t lastValue = 0;           // what +0xA gives when nothing is pending
        std::optional<uint8_t> incoming; // written while the firmware could not take it
        friend bool operator==(const Mailbox&, const Mailbox&) = default;
    };

    struct Parser {
        uint8_t command = 0;
        uint8_t wanted = 0; // argument bytes of the command being received
        uint8_t received = 0;
        std::array<uint8_t, 2> args{};
        friend bool operator==(const Parser&, const Parser&) = default;
    };

    struct Transfer {
        TransferKind kind = TransferKind::None;
        AdpcmMode adpcmMode = AdpcmMode::Bits4;
        bool reference = false;     // ADPCM: the block starts with a reference byte
        bool primed = false;        // ADPCM: the fetch at command time is done
        uint32_t left = 0;          // DMA bytes still to move, or silence ticks still to run
        uint8_t codeByte = 0;       // ADPCM byte being decoded
        uint8_t codesLeft = 0;      // its codes not decoded yet
        bool firstByte = false;     // codeByte is the first byte of a no-reference block
        pc::Nanoseconds period = 0; // of the sample timer, ns
        pc::Nanoseconds nextTick = 0;
        std::optional<pc::Nanoseconds> lastTick;
        bool halted = false;
        pc::Nanoseconds haltedUntilTick = 0; // timer count left when halted, ns
        bool stalled = false;      // inside the sample routine, waiting for the DMA controller
        uint8_t stalledSample = 0; // input: the converted sample not taken yet
        std::optional<uint16_t> queuedLength;
        friend bool operator==(const Transfer&, const Transfer&) = default;

        bool isRunning() const { return kind != TransferKind::None && !halted; }
    };

    struct State {
        DspPhase phase = DspPhase::Ready;
        pc::Nanoseconds readyAt = 0;
        std::optional<pc::Nanoseconds> resetHeldSince; // the reset port holds 1 since then
        Parser parser{};
        Mailbox mailbox{};
        uint8_t timeConstant = 0x9C;
        uint8_t dac = 0x80;
        bool speakerOn = false;
        uint8_t identAccumulator = 0xAA; // the DMA identification's two state bytes
        uint8_t identKey = 0x96;
        AdpcmState adpcm{};
        Transfer transfer{};
        pc::Nanoseconds busyUntil = 0;
        bool interruptLatched = false;
        bool latchedPulseIsSecond = false;            // the double pulse's second half
        std::optional<pc::Nanoseconds> secondPulseAt; // when the second half rises
        bool hung = false;                            // the hang fault has struck
        std::optional<uint8_t> hungLatch;             // the byte written to the hung DSP
        friend bool operator==(const State&, const State&) = default;
    };

    // `irq` may be null: the card's line is then not connected.
    SoundCard(const CardConfig& config, pc::DmaChannelPort& dma, pc::InterruptLine* irq);

    // Null: the samples go nowhere / the ADC hears silence.
    void setSink(SampleSink* sink);
    void setSource(SampleSource* source);

    uint8_t read(uint16_t port) override;
    void write(uint16_t port, uint8_t value) override;
    uint8_t peek(uint16_t port) const override;
    void catchUp(pc::Nanoseconds now) override;
    pc::Nanoseconds nextEvent() const override;

    const CardConfig& config() const { return config_; }
    const State& state() const { return state_; }
    uint8_t testRegister() const { return testRegister_; }
    // What the hang fault has counted since power-on (bytes moved by transfers, interrupts).
    uint64_t bytesMoved() const { return bytesMoved_; }
    uint64_t interruptsRaised() const { return interruptsRaised_; }
    bool isBusy() const;

private:
    void writeData(uint8_t value);
    void resetLine(bool hold);
    void enterReset();
    pc::Nanoseconds nextTransferEvent() const;
    void advance();
    void acceptByte(uint8_t value);
    void execute(uint8_t command, const std::array<uint8_t, 2>& args);
    void startTransfer(TransferKind kind, AdpcmMode mode, bool reference, uint16_t length);
    void halt();
    void resume();
    bool takeHeldByte();
    void deliverDmaAnswer();
    void answer(uint8_t value, bool forDma = false);
    void takeAnswer();
    bool firmwareWaitsOnMailbox() const;

    void runTransfer();
    void moveSamples(Direction direction);
    void adpcmTick();
    void adpcmByteArrived(uint8_t byte, pc::Nanoseconds time);
    void silenceTick();
    void completeStalledTick(std::optional<uint8_t> hostByte);
    void finishTick(pc::Nanoseconds time);
    void stall(uint8_t stalledSample);
    void endBlock(pc::Nanoseconds time);
    void abandonTransfer();
    pc::Nanoseconds periodFor(TransferKind kind, AdpcmMode mode) const;
    const AdpcmLayout& currentLayout() const;

    void emit(uint8_t sample, pc::Nanoseconds time);
    void flushSamples();
    uint8_t dacOutput(uint8_t value) const;

    void raiseInterrupt(bool secondPulse = false);
    void acknowledgeInterrupt();

    // The hang fault: the bytes a transfer may still move before it strikes (all of them when it
    // is not armed), the count of moved bytes, and the strike itself.
    uint64_t bytesBeforeHang() const;
    void countBytes(uint64_t n);
    void hang();

    static constexpr size_t kRunLength = 4096;

    CardConfig config_;
    pc::DmaChannelPort& dma_;
    pc::InterruptLine* irq_;
    SampleSink* sink_;
    SampleSource* source_;
    State state_{};
    uint8_t testRegister_ = 0; // survives a reset; its power-on value is undefined on real chips
    uint64_t bytesMoved_ = 0;  // since power-on; a reset keeps them, as the fault does
    uint64_t interruptsRaised_ = 0; // the same, second pulses not counted
    bool hangStruck_ = false;       // the hang fault strikes once
    pc::Nanoseconds now_ = 0;

    // Samples on their way to the sink: a run at one period.
    std::array<uint8_t, kRunLength> run_{};
    size_t runCount_ = 0;
    pc::Nanoseconds runTime_ = 0;
    pc::Nanoseconds runPeriod_ = 0;
};

} // namespace card
