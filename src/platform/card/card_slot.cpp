/*
 * Connects a configured SoundCard to a machine's DMA channel, interrupt line, ports and clock for
 * the lifetime of one AttachedCard.
 */
#include "card_slot.h"

namespace card {

AttachedCard::AttachedCard(pc::Machine& machine, const CardConfig& config)
    : machine_(machine), card_(config, machine.dma().channel(config.dmaChannel),
                               config.irqLine ? &machine.irq(*config.irqLine) : nullptr) {
    machine_.attach(config.basePort, uint16_t(config.basePort + SoundCard::kPortCount - 1), card_);
    machine_.addTimedDevice(card_);
}

AttachedCard::~AttachedCard() {
    // This body runs before card_ is destroyed, so the machine lets go of a card that still
    // exists.
    machine_.removeTimedDevice(card_);
    machine_.detach(card_);
}

std::unique_ptr<AttachedCard> attachCard(pc::Machine& machine, const CardConfig& config) {
    if (!config.present) return nullptr;
    return std::make_unique<AttachedCard>(machine, config);
}

} // namespace card
