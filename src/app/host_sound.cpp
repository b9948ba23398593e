/*
 * Switches the machine's pace between two streams as the driver's state changes. pump() compares
 * that state with whether an input stream exists, opens or closes the input to match, then runs
 * one pacer: the input's while there is one, else the output's. The card is handed the sink and
 * source of these streams, so each is set once its stream exists and cleared before the stream
 * goes.
 */
#include "app/host_sound.h"

namespace app {

audio::DeviceConfig HostSound::withNote(audio::DeviceConfig config) const {
    config.note = note_;
    return config;
}

// The initialisers run in the order the members are declared: withNote() copies note_, and
// outputPacer_ takes a pointer into *output_, so both must stay declared after what they use.
HostSound::HostSound(pc::Machine& machine, card::SoundCard* card,
                     const driver::DriverContext& driver, Note note, const Config& config)
    : machine_(machine), card_(card), driver_(driver), note_(std::move(note)), config_(config),
      output_(std::make_unique<audio::HostStream>(
          audio::HostStream::open(audio::Direction::Output, withNote(config.output)))),
      outputPacer_(machine, &output_->paced(), config.pacing) {
    if (card_ && !output_->note().empty()) note_(output_->note() + "; " + output_->fallback());
    if (card_) card_->setSink(&output_->sink());
}

HostSound::~HostSound() {
    if (!card_) return;
    card_->setSink(nullptr);
    card_->setSource(nullptr);
}

void HostSound::pump() {
    const bool recording = driver_.ioState == driver::IoState::Input;
    if (recording && !input_) openInput();
    if (!recording && input_) closeInput();
    if (inputPacer_) {
        inputPacer_->pump();
    } else {
        outputPacer_.pump();
    }
}

void HostSound::openInput() {
    input_ = std::make_unique<audio::HostStream>(
        audio::HostStream::open(audio::Direction::Input, withNote(config_.input)));
    if (!input_->note().empty() && !toldNoInput_) {
        toldNoInput_ = true;
        note_(input_->note() + "; " + input_->fallback());
    }
    if (card_) card_->setSource(&input_->source());
    inputPacer_.emplace(machine_, &input_->paced(), config_.pacing);
    inputPacer_->start();
}

void HostSound::catchUpInput() {
    if (inputPacer_ && driver_.ioState == driver::IoState::Input) inputPacer_->catchUp();
}

void HostSound::closeInput() {
    // The card lets go of the source first, then the pacer goes, since it was given a pointer into
    // the stream that is destroyed last.
    if (card_) card_->setSource(nullptr);
    inputPacer_.reset();
    input_.reset();
    // The output takes up the pace from the machine's present time.
    outputPacer_.start();
}

} // namespace app
