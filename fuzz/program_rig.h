// The program's machine for the file targets: an emulated PC with the KERNEL stand-in bound to
// it, the sound card on its bus with a memory sink on its DAC, the voice driver, and the
// program's own records, set up the way the program sets them up at start-up.
//
// load() reads a file into a VoiceBuffer exactly as the program's loader leaves it and lets
// prepareLoadedImage judge it (loadImage, loader_rig.h). play() then runs the held image through
// Start output on emulated time, with the pause and Break loop of a plan, and Stops it as the
// program's timer does once VoiceStatus reads 0, or once the plan's bound of emulated time has
// passed.
//
// Both check what must hold whatever the file held (fuzz_check.h aborts otherwise): a refused
// file leaves a message and no block; an accepted one keeps its bytes; a paused run moves no byte
// and plays no sample; after Stop the run is over (idle, the line's old vector back, line and DMA
// channel masked) and the card stays silent.
//
// The KERNEL binding and the message box presenter are process-wide: one rig at a time.
#pragma once

#include "driver/voice_driver.h"
#include "platform/card/card_slot.h"
#include "platform/card/sample_sinks.h"
#include "platform/pc/machine.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "program/app_state.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fuzz {

inline constexpr uint16_t kBasePort = 0x220;

// What play() does besides letting the run go: times are emulated, from Start output.
struct PlayPlan {
    // Pause output at this time for this long, then Continue output, or Stop.
    std::optional<pc::Nanoseconds> pauseAt;
    pc::Nanoseconds pauseFor = 0;
    bool stopWhilePaused = false;
    // Stop the run at this time, as a user who presses Stop does.
    std::optional<pc::Nanoseconds> stopAt;
    // Break loop with this mode at the first moment from this time on when a loop runs.
    std::optional<pc::Nanoseconds> breakAt;
    uint16_t breakMode = 1;
    // How long the run may go on before the rig stops it.
    pc::Nanoseconds limit = 0;
    // The program's way ends the run with Stop once VoiceStatus reads 0. The tool's way goes on
    // until the driver is idle: a run that met the terminator before any chunk stays open until
    // Stop, and may still have a loop open.
    bool untilIdle = false;
    // In the tool's way, whether Break loop may come while VoiceStatus reads 0 and the run is
    // still open. Off while that faults (see the .VOC target's known faults).
    bool breakAfterEnd = false;
};

struct PlayOutcome {
    bool endedByItself = false;             // VoiceStatus read 0 before the limit (and stayed 0)
    std::optional<pc::Nanoseconds> brokeAt; // when Break loop was called inside a loop
    bool stoppedEarly = false;              // by the plan's Stop, or its Stop while paused
    pc::Nanoseconds endedAt = 0;            // emulated time from Start output to the end or limit
};

class ProgramRig {
public:
    // A heap that holds a file of `fileBytes` with the loader's room; the driver's settings are
    // the card's jumpers (its base port must be kBasePort and its line connected).
    explicit ProgramRig(uint32_t fileBytes, card::CardConfig card = {});
    ~ProgramRig();
    ProgramRig(const ProgramRig&) = delete;
    ProgramRig& operator=(const ProgramRig&) = delete;

    // The DOS blocks, the driver's settings and Initialise, as at the program's start; the
    // Initialise result. The sink then forgets the start-up's test byte.
    uint16_t startSoundSystem();
    // The same blocks and settings on a card that a start-up has tested before, as when the
    // program goes on to its next file: the DSP is reset through its ports, `initialised` is 1 as
    // that start-up left it, and Initialise finds the skip value in the probe block, so it only
    // asks for the selector increment and switches the speaker on. What this leaves out is the
    // start-up's delay of 65535 idle steps and its DMA and interrupt test, which no file needs
    // and which cost far more emulated time than playing a small file does. The Initialise
    // result.
    uint16_t startTestedCard();

    // Loads a file; whether prepareLoadedImage accepted it.
    bool load(std::span<const uint8_t> file, bool isVoc);

    PlayOutcome play(const PlayPlan& plan);

    uint16_t call(driver::DriverFunction function, uint16_t value = 0, uint16_t blockOffset = 0);

    pc::Machine& machine() { return machine_; }
    pc::Memory& memory() { return machine_.memory(); }
    driver::DriverContext& context() { return driver_.context(); }
    app::AppState& app() { return app_; }
    const card::CardConfig& cardConfig() const { return card_->card().config(); }
    const card::MemorySink& sink() const { return sink_; }
    void forgetSamples() { sink_.clear(); }
    // The text of the last message box, or "" when there was none.
    std::string lastBoxText() const;
    std::vector<uint8_t> imageBytes(uint32_t from, uint32_t size) const;

private:
    void setUpDriverBlocks();
    void checkRunOver(uint32_t vectorBefore);
    uint8_t vectorOfLine() const { return uint8_t(0x08 + irqLine_); }

    uint8_t irqLine_;
    win::KernelConfig kernelConfig_;
    pc::Machine machine_;
    win::ScopedKernel kernel_;
    win::ScriptedPresenter presenter_;
    win::MessageBoxPresenter* previousPresenter_ = nullptr;
    std::unique_ptr<card::AttachedCard> card_;
    card::MemorySink sink_;
    driver::VoiceDriver driver_;
    driver::DriverRequest request_{};
    app::AppState app_{};
};

// The DAC's stream as a sink took it: each run at a rate a sample period can give (3906 Hz to
// 1 MHz), and no run starting before the previous one's last sample (at its instant is fine: a
// command the DSP takes in the tick that ends a block starts the next one in that tick).
void checkDacStream(const card::MemorySink& sink);

// A number made from every byte of an input, for plans that differ from input to input but are
// the same for the same input.
uint64_t hashOf(std::span<const uint8_t> bytes);

} // namespace fuzz
