// One emulated PC for a command of parvane-voc: the machine, the KERNEL stand-in bound to it, the
// sound card on its bus (or none), the voice driver, and the program's own records.
//
// The session sets up the driver as the program does at start-up: the 4096-byte transferBuffer
// and the 2-byte probe block in DOS memory, the card's interrupt line and base port, the probe
// start value, then Initialise. Voice files are read into a VoiceBuffer the way the program's
// loader leaves them (the whole file, the loader's spare bytes) and checked and completed by the
// same code the program uses, so the tool accepts and refuses exactly what the program does.
//
// Message boxes that the program's code shows are caught and handed back as error lines.
// With a trace file, every port access and interrupt entry and exit is written to it as it
// happens, one per line. The KERNEL binding is process-wide: one session at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "driver/voice_driver.h"
#include "platform/card/card_config.h"
#include "platform/card/card_slot.h"
#include "platform/pc/machine.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"

namespace tools {

// The driver's own settings, as the program keeps them in WIN.INI.
struct DriverSettings {
    uint8_t irqLine = 3;
    uint16_t basePort = 0x220;
};

// The settings as the program reads them at start-up: the first character of "IRQ" and the
// first three of "IOAddr" in section "Parvane", as decimal numbers (defaults 3 and 544).
DriverSettings driverSettingsFromProfile();

// The program's words for Initialise's result: "Voice card fails!", "I/O read-write fails!",
// "IRQ for DMA fails!", or empty for 0.
std::string initialiseMessage(uint16_t result);

// Keeps the texts of the message boxes shown and answers each with its default button.
class CaughtMessages : public win::MessageBoxPresenter {
public:
    int present(win::HWND owner, const std::string& text, const std::string& caption,
                win::UINT style) override;
    const std::vector<std::string>& texts() const { return texts_; }
    std::string last() const { return texts_.empty() ? std::string() : texts_.back(); }

private:
    std::vector<std::string> texts_;
};

class VocSession {
public:
    // `card`: the jumpers and faults of the card to put on the bus; none for a session that
    // only reads files. `imageBytes`: the longest file the session must be able to hold.
    VocSession(std::optional<card::CardConfig> card, uint32_t imageBytes = 0);
    ~VocSession();
    VocSession(const VocSession&) = delete;
    VocSession& operator=(const VocSession&) = delete;

    pc::Machine& machine() { return machine_; }
    pc::Memory& memory() { return machine_.memory(); }
    driver::VoiceDriver& driver() { return driver_; }
    driver::DriverContext& context() { return driver_.context(); }
    app::AppState& app() { return app_; }
    // Null when the session has no card, or the card setting says there is none.
    card::SoundCard* card() { return card_ ? &card_->card() : nullptr; }

    // Writes every bus event to `file` from now on (null stops it).
    void traceTo(std::FILE* file);

    // DOS memory, the card's settings and Initialise. Returns Initialise's result, or nullopt
    // (with `error` set) when the DOS memory could not be had.
    std::optional<uint16_t> startSoundSystem(const DriverSettings& settings, std::string& error);

    // Reads `bytes` of a .VOC file (isVoc) or a raw sample file into a new VoiceBuffer and
    // prepares it. Returns "" or the program's message.
    std::string loadImage(const std::vector<uint8_t>& bytes, bool isVoc);
    // The same for a host file, read in pieces straight into the VoiceBuffer; "" or the error
    // line (a file that cannot be read, or the program's message).
    std::string loadFile(const std::string& path, bool isVoc);

    // The bytes that saving writes: the whole image for .VOC, the first block's samples for a
    // raw file (empty when the first block is not a voice data block).
    std::vector<uint8_t> imageBytes(bool asVoc) const;

    // One driver call through the program's request record.
    uint16_t call(driver::DriverFunction function, uint16_t value = 0, uint32_t length = 0,
                  uint16_t blockOffset = 0);

private:
    // A new locked block for a file of `length` bytes, with the loader's room; where its first
    // byte goes, or nullopt when no memory can be had.
    std::optional<pc::FarPtr> allocateImage(uint32_t length, bool isVoc);
    // Checks and completes the image that was read; "" or the program's message.
    std::string prepareImage(uint32_t length, bool isVoc);

    win::KernelConfig kernelConfig_;
    pc::Machine machine_;
    win::ScopedKernel kernel_;
    CaughtMessages messages_;
    win::MessageBoxPresenter* previousPresenter_ = nullptr;
    std::unique_ptr<card::AttachedCard> card_;
    driver::VoiceDriver driver_;
    driver::DriverRequest request_{};
    app::AppState app_{};
};

// Writes a whole host file through a temporary one that replaces the target only once all of
// it is written; "" or the error line.
std::string writeHostFile(const std::string& path, const uint8_t* bytes, size_t size);

// Whether a file name names a raw sample file (.snd, .raw, .u8, any case) rather than a .VOC.
bool isRawName(const std::string& path);

} // namespace tools
