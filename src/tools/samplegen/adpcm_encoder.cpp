#include "tools/samplegen/adpcm_encoder.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace samplegen {

namespace {

using card::AdpcmCode;
using card::AdpcmLayout;
using card::AdpcmState;

constexpr uint64_t kNoCost = std::numeric_limits<uint64_t>::max();

// How much worse than the best free choice a choice that reads alike either way may be (in
// summed squared steps over its `codes`) and still be taken: twice the error, or eight steps off
// on every code. Beyond that the sound comes first: reading alike at any price would take a
// held sample in a steep stretch, or a jump to the clamp when the step is too large to come down.
bool affordable(uint64_t alikeCost, uint64_t freeCost, size_t codes) {
    return alikeCost != kNoCost && alikeCost <= 2 * freeCost + 64 * codes;
}

uint32_t squaredError(uint8_t played, uint8_t target) {
    const int d = int(played) - int(target);
    return uint32_t(d * d);
}

// The byte that holds only this sign and magnitude in the place of `code`.
uint8_t codeByte(const AdpcmCode& code, bool negative, uint8_t magnitude) {
    return uint8_t((negative ? 1u << code.signBit : 0u) | unsigned(magnitude)
                                                              << code.magnitudeShift);
}

AdpcmState stateAfter(AdpcmState state, const AdpcmLayout& layout, uint8_t byte) {
    for (const AdpcmCode& code : layout.codes)
        card::decodeAdpcmCode(state, code, layout.stepCap, byte);
    return state;
}

class Encoder {
public:
    Encoder(card::AdpcmMode mode, std::span<const uint8_t> targets, AdpcmStart start,
            AdpcmState state, std::span<const size_t> readBothWays)
        : targets_(targets), ordinary_(card::adpcmLayout(mode)),
          misread_(card::adpcmLayout(mode, true)), start_(start), state_(state),
          readBothWays_(readBothWays) {}

    AdpcmBlock run() {
        if (start_ == AdpcmStart::Reference) {
            if (targets_.empty()) return finish();
            state_ = AdpcmState{targets_.front(), 1};
            block_.bytes.push_back(targets_.front());
            block_.played.push_back(targets_.front());
            next_ = 1;
        }
        while (next_ < targets_.size()) {
            const size_t index = block_.bytes.size();
            if (!isReadBothWays(index) && isReadBothWays(index + 1) &&
                next_ + layoutOf(index).codes.size() < targets_.size()) {
                if (const auto pair = bestPairEndingAlike()) {
                    emit(pair->first);
                    emit(pair->second);
                    continue;
                }
            }
            emit(bestByte(isReadBothWays(index)));
        }
        return finish();
    }

private:
    // Codes past the end aim at the last sample: the decoder plays them all the same.
    uint8_t target(size_t i) const { return targets_[std::min(i, targets_.size() - 1)]; }

    bool isReadBothWays(size_t index) const {
        return std::find(readBothWays_.begin(), readBothWays_.end(), index) != readBothWays_.end();
    }
    const AdpcmLayout& layoutOf(size_t index) const {
        return index == 0 && start_ == AdpcmStart::ContinueMisreadFirst ? misread_ : ordinary_;
    }
    const AdpcmLayout& otherReadingOf(size_t index) const {
        return &layoutOf(index) == &ordinary_ ? misread_ : ordinary_;
    }

    // Plays `byte` as byte `index` from `state`; the squared error against the targets from
    // `first` on. `played`, when given, receives the samples.
    uint64_t play(AdpcmState& state, size_t index, uint8_t byte, size_t first,
                  std::vector<uint8_t>* played = nullptr) const {
        const AdpcmLayout& layout = layoutOf(index);
        uint64_t cost = 0;
        for (size_t i = 0; i < layout.codes.size(); ++i) {
            const uint8_t sample =
                card::decodeAdpcmCode(state, layout.codes[i], layout.stepCap, byte);
            cost += squaredError(sample, target(first + i));
            if (played) played->push_back(sample);
        }
        return cost;
    }

    // The least squared error the first code of the ordinary byte after this one reaches for
    // the target it aims at; nothing when no byte follows.
    uint64_t lookAhead(const AdpcmState& state, size_t first) const {
        if (first >= targets_.size()) return 0;
        const AdpcmCode& code = ordinary_.codes.front();
        uint32_t best = std::numeric_limits<uint32_t>::max();
        for (bool negative : {false, true}) {
            for (unsigned m = 0; m <= code.magnitudeMask; ++m) {
                AdpcmState trial = state;
                const uint8_t sample = card::decodeAdpcmCode(trial, code, ordinary_.stepCap,
                                                             codeByte(code, negative, uint8_t(m)));
                best = std::min(best, squaredError(sample, target(first)));
            }
        }
        return best;
    }

    bool readsAlike(const AdpcmState& before, size_t index, uint8_t byte) const {
        return stateAfter(before, layoutOf(index), byte) ==
               stateAfter(before, otherReadingOf(index), byte);
    }

    // The best next byte; when `preferAlike`, the best of those that leave the same state
    // either way, if there is one.
    uint8_t bestByte(bool preferAlike) const {
        const size_t index = block_.bytes.size();
        const size_t after = next_ + layoutOf(index).codes.size();
        uint64_t bestCost = kNoCost, bestAlikeCost = kNoCost;
        uint8_t best = 0, bestAlike = 0;
        for (unsigned value = 0; value <= 0xFF; ++value) {
            AdpcmState trial = state_;
            const uint64_t cost =
                play(trial, index, uint8_t(value), next_) + lookAhead(trial, after);
            if (cost < bestCost) {
                bestCost = cost;
                best = uint8_t(value);
            }
            if (preferAlike && cost < bestAlikeCost && readsAlike(state_, index, uint8_t(value))) {
                bestAlikeCost = cost;
                bestAlike = uint8_t(value);
            }
        }
        return affordable(bestAlikeCost, bestCost, after - next_ + 1) ? bestAlike : best;
    }

    // This byte and the next together, the next one chosen so that it leaves the same state
    // either way: one byte of lead-in is enough to bring the step down to where that is possible.
    std::optional<std::pair<uint8_t, uint8_t>> bestPairEndingAlike() const {
        const size_t index = block_.bytes.size();
        const size_t second = next_ + layoutOf(index).codes.size();
        const size_t after = second + layoutOf(index + 1).codes.size();
        uint64_t bestCost = kNoCost, bestAlikeCost = kNoCost;
        std::pair<uint8_t, uint8_t> bestAlike;
        for (unsigned a = 0; a <= 0xFF; ++a) {
            AdpcmState middle = state_;
            const uint64_t first = play(middle, index, uint8_t(a), next_);
            for (unsigned b = 0; b <= 0xFF; ++b) {
                AdpcmState trial = middle;
                const uint64_t cost =
                    first + play(trial, index + 1, uint8_t(b), second) + lookAhead(trial, after);
                bestCost = std::min(bestCost, cost);
                if (cost < bestAlikeCost && readsAlike(middle, index + 1, uint8_t(b))) {
                    bestAlikeCost = cost;
                    bestAlike = {uint8_t(a), uint8_t(b)};
                }
            }
        }
        if (!affordable(bestAlikeCost, bestCost, after - next_ + 1)) return std::nullopt;
        return bestAlike;
    }

    void emit(uint8_t byte) {
        const size_t index = block_.bytes.size();
        play(state_, index, byte, next_, &block_.played);
        next_ += layoutOf(index).codes.size();
        block_.bytes.push_back(byte);
    }

    AdpcmBlock finish() {
        block_.end = state_;
        return std::move(block_);
    }

    std::span<const uint8_t> targets_;
    const AdpcmLayout& ordinary_;
    const AdpcmLayout& misread_;
    AdpcmStart start_;
    AdpcmState state_;
    std::span<const size_t> readBothWays_;
    AdpcmBlock block_;
    size_t next_ = 0; // index of the target the next code aims at
};

} // namespace

AdpcmBlock encodeAdpcm(card::AdpcmMode mode, std::span<const uint8_t> targets, AdpcmStart start,
                       AdpcmState state, std::span<const size_t> readBothWays) {
    return Encoder(mode, targets, start, state, readBothWays).run();
}

} // namespace samplegen
