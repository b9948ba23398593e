// One emulated PC for a test of the program: the machine with its KERNEL stand-in, a sound card
// on the bus, the voice driver bound as the program's, fresh program records, a scripted
// message-box presenter, and a WIN.INI of the test's own (PARVANE_WIN_INI points at a file in a
// fresh folder; it does not exist until the test writes it).
//
// Usage: `apptest::ProgramRig rig;` (or with a card setting such as "irq=5" or "none"), then call
// program code; `rig.boxes()` holds every message box shown. Everything is undone when the rig
// goes: the presenter, the binding of driver and kernel, the environment variable.
#pragma once

#include "driver/voice_driver.h"
#include "platform/card/card_config.h"
#include "platform/card/card_slot.h"
#include "platform/pc/machine.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "program/program.h"
#include "voice/voice_buffer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>
#include <string>

namespace apptest {

// The KERNEL as the program's start-up configures it.
inline win::KernelConfig programKernel() {
    win::KernelConfig kernel;
    kernel.heapSize = voice::kProgramHeapSize;
    return kernel;
}

class ProgramRig {
public:
    // `cardSetting`: the jumpers and faults of the card, as PARVANE_CARD takes them.
    explicit ProgramRig(const std::string& cardSetting = "",
                        win::KernelConfig kernel = programKernel())
        : machine_(win::machineConfig(kernel)), kernel_(machine_, kernel),
          card_(card::attachCard(machine_, card::parseCardSetting(cardSetting).config)),
          driver_(machine_) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "parvane-app-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        winIni_ = (folder_ / "win.ini").string();
        ::setenv("PARVANE_WIN_INI", winIni_.c_str(), 1);
        app::resetProgram();
        app::bindVoiceDriver(&driver_);
        previous_ = win::setMessageBoxPresenter(&boxes_);
    }
    ~ProgramRig() {
        win::setMessageBoxPresenter(previous_);
        app::bindVoiceDriver(nullptr);
        app::resetProgram();
        ::unsetenv("PARVANE_WIN_INI");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ProgramRig(const ProgramRig&) = delete;
    ProgramRig& operator=(const ProgramRig&) = delete;

    pc::Machine& machine() { return machine_; }
    driver::VoiceDriver& driver() { return driver_; }
    driver::DriverContext& context() { return driver_.context(); }
    card::SoundCard* card() { return card_ ? &card_->card() : nullptr; }
    win::ScriptedPresenter& boxes() { return boxes_; }
    const std::string& winIniPath() const { return winIni_; }
    const std::filesystem::path& folder() const { return folder_; }

    void writeWinIni(const std::string& text) { std::ofstream(winIni_, std::ios::binary) << text; }

    // Takes all the DOS memory there is, down to the last paragraph.
    void fillDosMemory() {
        for (uint32_t piece = 0x10000; piece >= 16; piece /= 2)
            while (machine_.dos().allocate(piece) != 0) {
            }
    }

private:
    pc::Machine machine_;
    win::ScopedKernel kernel_;
    std::unique_ptr<card::AttachedCard> card_;
    driver::VoiceDriver driver_;
    win::ScriptedPresenter boxes_;
    win::MessageBoxPresenter* previous_ = nullptr;
    std::filesystem::path folder_;
    std::string winIni_;
};

} // namespace apptest
