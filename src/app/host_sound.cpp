#include "app/host_sound.h"

namespace app {

HostSound::HostSound(pc::Machine& machine, card::SoundCard* card,
                     const driver::DriverContext& driver, Note note, const Config& config)
    : machine_(machine), card_(card), driver_(driver), note_(std::move(note)), config_(config),
      output_(std::make_unique<audio::HostStream>(
          audio::HostStream::open(audio::Direction::Output, config.output))),
      outputPacer_(machine, &output_->paced(), config.pacing) {
    if (card_ && !output_->hasDevice())
        note_(output_->note() + "; playing to the null sink in real time");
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
        audio::HostStream::open(audio::Direction::Input, config_.input));
    if (!input_->hasDevice() && !toldNoInput_) {
        toldNoInput_ = true;
        note_(input_->note() + "; recording silence");
    }
    if (card_) card_->setSource(&input_->source());
    inputPacer_.emplace(machine_, &input_->paced(), config_.pacing);
    inputPacer_->start();
}

void HostSound::closeInput() {
    if (card_) card_->setSource(nullptr);
    inputPacer_.reset();
    input_.reset();
    // The output takes up the pace from the machine's present time.
    outputPacer_.start();
}

} // namespace app
