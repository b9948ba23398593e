// Fuzz target: the card's jumper setting, as the text of machine.ini or of the PARVANE_CARD
// environment variable (the input's first byte chooses: odd for the variable, even for the
// file; the rest is the text).
//
// Any text gives either a setting the machine can be built with or one line naming what is
// wrong, with every jumper at its default. Built with the setting, a present card sits at its
// base port and works on its own jumpers: a reset gives 0xAA, it reports the version the
// setting names, and a four-byte 8-bit output on its DMA channel plays and raises its line
// (checkWorkingCard). A setting of "no card" leaves the card's ports reading 0xFF.
#include "card_bench.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "platform/card/card_config.h"
#include "platform/pc/machine.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace fuzz {

namespace {

constexpr size_t kMaxText = 2048;

std::vector<uint8_t> asInput(bool environment, std::string_view text) {
    std::vector<uint8_t> bytes(text.size() + 1);
    bytes[0] = environment ? 1 : 0;
    std::copy(text.begin(), text.end(), bytes.begin() + 1);
    return bytes;
}

std::vector<SeedCase> settingSeeds() {
    return {
        {"empty-file", asInput(false, "")},
        {"defaults", asInput(true, "port=0x220,irq=3,dma=1,dsp=2.01")},
        {"every-item",
         asInput(true, "port=260h,irq=7,dma=3,dsp=3.02,ident=good,adpcm=quirk,present=yes")},
        {"no-card", asInput(true, "none")},
        {"no-line", asInput(true, "irq=none,port=0x210")},
        {"file-section",
         asInput(false,
                 "; machine\n[Other]\nport=0x240\n[Card]\nport=0x240\nirq=5\n# old\ndsp=1.05\n"
                 "\n[card]\r\nident=bad\r\n")},
        {"malformed-item", asInput(true, "port=0x225")},
        {"unknown-item", asInput(false, "[Card]\nspeed=fast\n")},
        {"spaces-and-commas", asInput(true, " , PORT = 0X230 ,, IRQ=2 , ")},
    };
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"card_setting", settingSeeds, nullptr, kMaxText, 5000};
    return target;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size == 0 || size > kMaxText) return 0;
    const bool environment = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const card::CardConfigResult r =
        card::resolveCardConfig(environment ? std::optional<std::string_view>(text) : std::nullopt,
                                environment ? std::nullopt : std::optional<std::string_view>(text));
    if (!r.error.empty()) {
        require(r.config == card::CardConfig{},
                "a malformed setting leaves every jumper at its default");
        if (!environment)
            require(r.error.find('\n') == std::string::npos,
                    "a malformed setting is reported in one line");
    }
    const card::CardConfig& c = r.config;
    if (!c.present) {
        pc::Machine machine;
        const auto slot = card::attachCard(machine, c);
        require(slot == nullptr, "no card is no card");
        for (uint16_t p = 0x210; p < 0x270; ++p)
            require(machine.in(p) == 0xFF, "without a card its ports read as an empty bus");
        return 0;
    }
    require(c.basePort >= 0x210 && c.basePort <= 0x260 && c.basePort % 0x10 == 0,
            "the base port is one the jumpers can set");
    require(!c.irqLine || *c.irqLine == 2 || *c.irqLine == 3 || *c.irqLine == 5 || *c.irqLine == 7,
            "the interrupt line is one the jumpers can set");
    require(c.dmaChannel == 0 || c.dmaChannel == 1 || c.dmaChannel == 3,
            "the DMA channel is one the jumpers can set");
    CardBench bench(c);
    checkWorkingCard(bench);
    return 0;
}
