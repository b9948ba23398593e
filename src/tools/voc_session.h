// One emulated PC for a command of parvane-voc: the machine, the KERNEL stand-in bound to it, the
// sound card on its bus (or none), the voice driver bound as the program's, and the program's
// own records (app::appState and its request block), fresh for the session.
//
// The sound system starts through the program's own `startSoundSystem`: the 4096-byte
// transferBuffer and the 2-byte probe block in DOS memory, the card's interrupt line and base
// port read from WIN.INI as the program reads them, the probe start value, then Initialise with
// its messages. Settings given on the tool's command line stand in for WIN.INI's keys for that
// one start-up (a copy of the user's WIN.INI with those keys changed), so they are read the same
// way. Voice files are read into the block the program's own loader reads into
// (createLoadingBuffer), checked and completed by the same code, and saved through the same
// choice of bytes, so the tool accepts and refuses exactly what the program does, but for one
// thing: a .VOC file with SoX's slip (a type-9 block whose length says 8 bytes less than it
// holds, voc_info.h) is held as meant, its block's length field set to what the block holds, and
// writerSlip() says so; the commands then refuse it with the reason, all but info, which shows it.
//
// Message boxes that the program's code shows are caught and handed back as lines. With a trace
// file, every port access and interrupt entry and exit is written to it as it happens, one per
// line. The KERNEL binding and the program's records are process-wide: one session at a time.
#pragma once

#include "driver/voice_driver.h"
#include "platform/card/card_config.h"
#include "platform/card/card_slot.h"
#include "platform/pc/machine.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "program/app_state.h"
#include "program/card_settings.h"
#include "tools/input_file.h"
#include "tools/trace_file.h"
#include "tools/voc_info.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tools {

// WIN.INI's card settings that one start-up takes in place of the user's, key by key.
using ProfileSettings = app::CardSettingsChoice;

// How the sound system came up.
struct SoundSystemStart {
    bool hasDosMemory = false;
    uint16_t initialiseResult = 0; // Initialise's result, when it was tried
    std::string message;           // the message box the start-up showed, if any
    bool isReady() const { return hasDosMemory && initialiseResult == 0; }
};

// Keeps the texts of the message boxes shown and answers each with its default button.
class CaughtMessages : public win::MessageBoxPresenter {
public:
    int present(win::HWND owner, const std::string& text, const std::string& caption,
                win::UINT style) override;
    const std::vector<std::string>& texts() const { return texts_; }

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
    app::AppState& app();
    // Null when the session has no card, or the card setting says there is none.
    card::SoundCard* card() { return card_ ? &card_->card() : nullptr; }

    // Writes every bus event to `trace` from now on (null stops it).
    void traceTo(TraceFile* trace);

    // The program's start-up of the sound system, with `settings` in place of WIN.INI's keys
    // where given. A copy of WIN.INI that cannot be made is a message too.
    SoundSystemStart startSoundSystem(const ProfileSettings& settings = {});

    // Reads `bytes` of a .VOC file (isVoc) or a raw sample file into a new VoiceBuffer and
    // prepares it. Returns "" or the program's message.
    std::string loadImage(const std::vector<uint8_t>& bytes, bool isVoc);
    // The same for a file being read, in pieces straight into the VoiceBuffer; "" or the error
    // line (a file that cannot be read, or the program's message).
    std::string loadInput(InputFile& input, bool isVoc);

    // SoX's slip in the .VOC file loaded last, whose block the image holds with its meant length.
    const std::optional<WriterSlip>& writerSlip() const { return writerSlip_; }

    // The bytes that saving writes: the whole image for .VOC, the first block's samples for a
    // raw file (empty when the first block is not a voice data block).
    std::vector<uint8_t> imageBytes(bool asVoc);

    // One driver call through the program's request block.
    uint16_t call(driver::DriverFunction function, uint16_t value = 0, uint32_t length = 0,
                  uint16_t blockOffset = 0);

private:
    // The program's block for a file of `length` bytes; where its first byte goes, or nullopt
    // after the program's message.
    std::optional<pc::FarPtr> allocateImage(uint32_t length, bool isVoc);
    // Checks and completes the image that was read; "" or the program's message.
    std::string prepareImage();
    std::string lastMessageSince(size_t shown) const;
    // The program's message shown since `shown`, or a line saying the file was refused.
    std::string refusal(size_t shown) const;
    // Finds SoX's slip in the .VOC file just read, and sets its block's length to the meant one.
    void holdSlipAsMeant();

    win::KernelConfig kernelConfig_;
    pc::Machine machine_;
    win::ScopedKernel kernel_;
    CaughtMessages messages_;
    win::MessageBoxPresenter* previousPresenter_ = nullptr;
    std::unique_ptr<card::AttachedCard> card_;
    driver::VoiceDriver driver_;
    std::optional<WriterSlip> writerSlip_;
};

} // namespace tools
