// The card's seat in an emulated PC.
//
// attachCard() builds a SoundCard from its configuration, wires it to its jumpered DMA channel
// and interrupt line, and puts it on the bus (all 16 ports from the base port) and on the
// machine's clock. The returned object owns the card; destroying it takes the card out of the
// machine again, so it must not outlive the machine. With the "no card" setting it returns null
// and the ports stay empty (they read 0xFF, as an empty bus does).
#pragma once

#include "card_config.h"
#include "platform/pc/machine.h"
#include "sound_card.h"

#include <memory>

namespace card {

class AttachedCard {
public:
    AttachedCard(pc::Machine& machine, const CardConfig& config);
    ~AttachedCard();
    AttachedCard(const AttachedCard&) = delete;
    AttachedCard& operator=(const AttachedCard&) = delete;

    SoundCard& card() { return card_; }
    const SoundCard& card() const { return card_; }

private:
    pc::Machine& machine_;
    SoundCard card_;
};

std::unique_ptr<AttachedCard> attachCard(pc::Machine& machine, const CardConfig& config);

} // namespace card
