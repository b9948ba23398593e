#include "tools/samplegen/adpcm_encoder.h"

#include <algorithm>
#include <limits>

namespace samplegen {

namespace {

using card::AdpcmCode;
using card::AdpcmLayout;
using card::AdpcmState;

class Targets {
public:
    explicit Targets(std::span<const uint8_t> samples) : samples_(samples) {}
    size_t size() const { return samples_.size(); }
    // Codes past the end aim at the last sample: the decoder plays them all the same.
    uint8_t at(size_t i) const { return samples_[std::min(i, samples_.size() - 1)]; }

private:
    std::span<const uint8_t> samples_;
};

uint32_t squaredError(uint8_t played, uint8_t target) {
    const int d = int(played) - int(target);
    return uint32_t(d * d);
}

// Plays `byte` from `state` as `layout` reads it; returns the squared error against the targets
// from `first` on. `played`, when given, receives the samples.
uint64_t playByte(AdpcmState& state, const AdpcmLayout& layout, uint8_t byte, const Targets& targets,
                  size_t first, std::vector<uint8_t>* played = nullptr) {
    uint64_t cost = 0;
    for (size_t i = 0; i < layout.codes.size(); ++i) {
        const uint8_t sample = card::decodeAdpcmCode(state, layout.codes[i], layout.stepCap, byte);
        cost += squaredError(sample, targets.at(first + i));
        if (played) played->push_back(sample);
    }
    return cost;
}

// The byte that holds only this sign and magnitude in the place of `code`.
uint8_t codeByte(const AdpcmCode& code, bool negative, uint8_t magnitude) {
    return uint8_t((negative ? 1u << code.signBit : 0u) | unsigned(magnitude) << code.magnitudeShift);
}

// The least squared error any first code of the next (ordinary) byte reaches for `target`.
uint32_t bestNextCode(const AdpcmState& state, const AdpcmLayout& next, uint8_t target) {
    const AdpcmCode& code = next.codes.front();
    uint32_t best = std::numeric_limits<uint32_t>::max();
    for (bool negative : {false, true}) {
        for (unsigned m = 0; m <= code.magnitudeMask; ++m) {
            AdpcmState trial = state;
            const uint8_t byte = codeByte(code, negative, uint8_t(m));
            best = std::min(best, squaredError(card::decodeAdpcmCode(trial, code, next.stepCap, byte), target));
        }
    }
    return best;
}

} // namespace

AdpcmBlock encodeAdpcm(card::AdpcmMode mode, std::span<const uint8_t> samples, AdpcmStart start,
                       AdpcmState state) {
    AdpcmBlock block;
    const Targets targets(samples);
    size_t next = 0; // index of the target the next code aims at
    if (start == AdpcmStart::Reference) {
        if (samples.empty()) {
            block.end = state;
            return block;
        }
        state = AdpcmState{samples.front(), 1};
        block.bytes.push_back(samples.front());
        block.played.push_back(samples.front());
        next = 1;
    }
    const AdpcmLayout& ordinary = card::adpcmLayout(mode);
    bool misreadFirst = start == AdpcmStart::ContinueMisreadFirst;
    while (next < targets.size()) {
        const AdpcmLayout& layout = misreadFirst ? card::adpcmLayout(mode, true) : ordinary;
        const size_t after = next + layout.codes.size();
        uint64_t bestCost = std::numeric_limits<uint64_t>::max();
        uint8_t bestByte = 0;
        for (unsigned value = 0; value <= 0xFF; ++value) {
            AdpcmState trial = state;
            uint64_t cost = playByte(trial, layout, uint8_t(value), targets, next);
            if (after < targets.size()) cost += bestNextCode(trial, ordinary, targets.at(after));
            if (cost < bestCost) {
                bestCost = cost;
                bestByte = uint8_t(value);
            }
        }
        playByte(state, layout, bestByte, targets, next, &block.played);
        block.bytes.push_back(bestByte);
        next = after;
        misreadFirst = false;
    }
    block.end = state;
    return block;
}

} // namespace samplegen
