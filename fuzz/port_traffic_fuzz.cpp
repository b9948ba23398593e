// Fuzz target: guest port traffic. The input is a program of port reads and writes to the
// card's sixteen ports, the DMA controller's and the interrupt controller's, DSP commands with
// their argument bytes, DMA channel programming, reset pulses and steps of emulated time, run on
// a fresh machine with a card whose jumpers the input's first bytes choose.
//
// Whatever the guest does, the card answers as hardware would and never stops the process, and
// its DAC's stream stays in time order at real rates; the program's steps of time add up to at
// most kMostTime, so every case ends. Afterwards the way a driver starts a card must still work:
// a reset pulse gives 0xAA, the card identifies itself (unless its jumper says it answers
// wrongly) and reports its version, and a four-byte 8-bit output on its DMA channel comes out of
// the DAC byte for byte and raises its line.
//
// Program bytes: the first two are the jumpers (interrupt line, DSP version, DMA channel, the
// ADPCM quirk, a wrong identification answer). Then each operation is a byte whose low 3 bits
// say what it is and whose high 5 bits (k) pick among its kind; operands follow. Missing operand
// bytes read as 0.
//   0 write card port base + k%16, value      1 read card port base + k%16
//   2 write system port kSystemPorts[k], value 3 read system port kSystemPorts[k]
//   4 DSP command kCommands[k] and its argument bytes, each written once the DSP is not busy
//     (or after the driver's 512 polls)
//   5 program DMA channel k%4: mode, address low, high, count low, high, page
//   6 wait (k + 1) x 8 us                      7 wait value x 100 us, or a reset pulse of k us
#include "card_bench.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "program_rig.h"

#include <array>

namespace fuzz {

namespace {

constexpr size_t kMaxProgram = 4096;
constexpr pc::Nanoseconds kMostTime = 400 * pc::kMillisecond;

constexpr std::array<uint16_t, 22> kSystemPorts = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                   0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
                                                   0x81, 0x82, 0x83, 0x87, 0x20, 0x21};

struct Command {
    uint8_t code;
    uint8_t args;
};
// The commands of the card and their argument counts, and a few that it does not know.
constexpr std::array<Command, 32> kCommands = {{
    {0x10, 1}, {0x14, 2}, {0x16, 2}, {0x17, 2}, {0x20, 0}, {0x24, 2}, {0x40, 1}, {0x61, 2},
    {0x68, 2}, {0x6F, 2}, {0x74, 2}, {0x75, 2}, {0x76, 2}, {0x77, 2}, {0x80, 2}, {0xD0, 0},
    {0xD1, 0}, {0xD3, 0}, {0xD4, 0}, {0xD8, 0}, {0xE0, 1}, {0xE1, 0}, {0xE2, 1}, {0xE4, 1},
    {0xE8, 0}, {0x00, 0}, {0x1C, 0}, {0x48, 2}, {0x91, 0}, {0xF2, 0}, {0xFF, 1}, {0x14, 0},
}};

constexpr std::array<std::optional<uint8_t>, 5> kLines = {3, 5, 7, 2, std::nullopt};
constexpr std::array<card::DspVersion, 5> kVersions = {{{2, 1}, {1, 5}, {2, 0}, {2, 2}, {3, 1}}};
constexpr std::array<uint8_t, 4> kChannels = {1, 1, 0, 3};

class Program {
public:
    explicit Program(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool done() const { return at_ >= bytes_.size(); }
    uint8_t next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// Emulated time the program has had so far, and waits that never take it past kMostTime.
struct Clock {
    explicit Clock(pc::Machine& m) : machine(m), start(m.now()) {}
    bool used() const { return machine.now() - start >= kMostTime; }
    void wait(pc::Nanoseconds d) {
        const pc::Nanoseconds left = kMostTime - (machine.now() - start);
        if (left > 0) machine.runFor(std::min(d, left));
    }
    pc::Machine& machine;
    pc::Nanoseconds start;
};

void runProgram(CardBench& b, Program& p) {
    Clock clock(b.machine);
    while (!p.done() && !clock.used()) {
        const uint8_t op = p.next();
        const uint8_t k = op >> 3;
        switch (op & 7) {
        case 0:
            b.machine.out(b.port(k % 16), p.next());
            break;
        case 1:
            b.machine.in(b.port(k % 16));
            break;
        case 2:
            b.machine.out(kSystemPorts[k % kSystemPorts.size()], p.next());
            break;
        case 3:
            b.machine.in(kSystemPorts[k % kSystemPorts.size()]);
            break;
        case 4: {
            const Command c = kCommands[k];
            b.writeDsp(c.code);
            for (uint8_t i = 0; i < c.args; ++i) b.writeDsp(p.next());
            break;
        }
        case 5: {
            const uint8_t mode = p.next();
            const uint32_t address = uint32_t(p.next() | p.next() << 8);
            const uint16_t count = uint16_t(p.next() | p.next() << 8);
            const uint32_t page = p.next();
            b.programDma(k % 4, mode, address | page << 16, count);
            break;
        }
        case 6:
            clock.wait(pc::Nanoseconds(k + 1) * 8 * pc::kMicrosecond);
            break;
        default:
            if (k < 16) {
                clock.wait(pc::Nanoseconds(p.next()) * 100 * pc::kMicrosecond);
            } else {
                b.machine.out(b.port(CardBench::kResetPort), 1);
                clock.wait(pc::Nanoseconds(k - 16) * pc::kMicrosecond);
                b.machine.out(b.port(CardBench::kResetPort), 0);
            }
            break;
        }
    }
}

std::vector<SeedCase> portSeeds() {
    // Operation bytes: kind in the low 3 bits, k above.
    const auto op = [](uint8_t kind, uint8_t k) { return uint8_t(k << 3 | kind); };
    const auto cmd = [&](uint8_t index) { return op(4, index); };
    const uint8_t waitLong = op(7, 0), waitShort = op(6, 31);
    return {
        {"nothing", {0, 0}},
        {"reset-and-identify",
         {0, 0, op(7, 20), waitShort, op(1, 0xE), op(1, 0xA), cmd(20), 0x33, waitShort, op(1, 0xA),
          cmd(21), op(1, 0xA), op(1, 0xA)}},
        {"output-8-bit",
         {0, 0, cmd(16), op(5, 1), 0x49, 0x00, 0x00, 0x20, 0x00, 0x02, cmd(6), 0x9C, cmd(1), 0x20,
          0x00, waitLong, 40, op(1, 0xE)}},
        {"output-halted-continued",
         {0,    0,       cmd(16),  op(5, 1), 0x49,    0x00,     0x40, 0xFF,
          0x0F, 0x03,    cmd(6),   0xD2,     cmd(1),  0xFF,     0x0F, waitLong,
          5,    cmd(15), waitLong, 5,        cmd(18), waitLong, 200}},
        {"adpcm-modes",
         {0,    0,       op(5, 1), 0x49, 0x00,     0x00, 0x40,    0x00,     0x04, cmd(6),
          0xB0, cmd(11), 0x10,     0x00, waitLong, 10,   cmd(10), 0x10,     0x00, waitLong,
          10,   cmd(13), 0x08,     0x00, cmd(3),   0x08, 0x00,    waitLong, 30}},
        {"silence-and-input",
         {0,    0,    cmd(6), 0x83, cmd(14), 0x40, 0x00, waitLong, 20, op(5, 1),  0x45, 0x00,
          0x10, 0x80, 0x00,   0x05, cmd(5),  0x80, 0x00, waitLong, 30, op(1, 0xE)}},
        {"dma-identification",
         {0, 0, op(5, 1), 0x45, 0x00, 0x00, 0x01, 0x00, 0x06, cmd(22), 0x12, cmd(22), 0x34,
          waitShort, cmd(22), 0x56}},
        {"mailbox-unread", {0, 0, cmd(21), cmd(21), cmd(24), cmd(20), 0x01, cmd(19), cmd(21)}},
        {"output-masked-channel",
         {0, 0, cmd(6), 0x9C, cmd(1), 0x40, 0x00, waitLong, 20, cmd(15), op(7, 17)}},
        {"controllers-poked",
         {0, 0, op(2, 12), 0x00, op(2, 13), 0x00, op(2, 8), 0x04, op(2, 20), 0x11, op(2, 21), 0x00,
          op(2, 14), 0x00, op(3, 8), op(3, 20)}},
        // Found by fuzzing: a silence of one period ends in the very tick in which the DSP takes
        // an ADPCM command, whose reference byte then plays at that instant too.
        {"block-ends-as-a-command-arrives",
         {0x00, 0x84, 0x0D, 0x49, 0x00, 0x40, 0xFF, 0xFF, 0x1C, 0x74, 0x00,
          0x00, 0x1C, 0x1C, 0x1C, 0x81, 0x36, 0x03, 0x74, 0xF2, 0xFA, 0x1C}},
        {"other-jumpers",
         {0x17, 0x07, op(7, 20), waitShort, cmd(16), op(5, 3), 0x4B, 0x00, 0x00, 0x20, 0x20, 0x00,
          cmd(6), 0x9C, cmd(12), 0x20, 0x00, waitLong, 30}},
    };
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"port_traffic", portSeeds, nullptr, kMaxProgram, 10000};
    return target;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size > kMaxProgram) return 0;
    Program program(std::span<const uint8_t>(data, size));
    const uint8_t jumpers = program.next(), faults = program.next();
    card::CardConfig config;
    config.irqLine = kLines[jumpers % kLines.size()];
    config.version = kVersions[(jumpers / kLines.size()) % kVersions.size()];
    config.dmaChannel = kChannels[faults % kChannels.size()];
    config.adpcmFirstByteQuirk = (faults & 0x10) != 0;
    config.wrongIdentification = (faults & 0x20) != 0;

    CardBench bench(config);
    runProgram(bench, program);
    checkDacStream(bench.sink);
    checkWorkingCard(bench);
    return 0;
}
