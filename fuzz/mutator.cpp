/*
 * Makes mutants by drawing a seed and applying a few random edits, each of which appends its own
 * words to the recipe. Every choice comes from one PRNG state, so a mutant depends on all the
 * draws before it, and adding, dropping or reordering a draw changes every later case. Field edits
 * ask the target where its fields lie in the bytes as they stand, after any earlier edits.
 */
#include "mutator.h"

#include <algorithm>
#include <array>

namespace fuzz {

namespace {

constexpr std::array<uint8_t, 10> kBoundaryBytes = {0x00, 0x01, 0x02, 0x07, 0x08,
                                                    0x09, 0x7F, 0x80, 0xFE, 0xFF};
constexpr uint32_t kMostEdits = 4;
constexpr uint32_t kLongestAppend = 64;

uint32_t readLittle(const std::vector<uint8_t>& b, uint32_t at, uint8_t width) {
    uint32_t v = 0;
    // The caller makes sure that at + width lies within b. Bytes 34 12 with width 2 read as
    // 0x1234.
    for (uint8_t i = 0; i < width; ++i) v |= uint32_t(b[at + i]) << (8 * i);
    return v;
}

void writeLittle(std::vector<uint8_t>& b, uint32_t at, uint8_t width, uint32_t v) {
    for (uint8_t i = 0; i < width; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

std::string hex(uint32_t v) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    // Tests at the end so that 0 still yields a digit, "0x0".
    do {
        s.insert(s.begin(), kDigits[v & 0xF]);
        v >>= 4;
    } while (v != 0);
    return "0x" + s;
}

} // namespace

// Target and seeds are kept by reference and must outlive the mutator.
Mutator::Mutator(const TargetDescription& target, const std::vector<SeedCase>& seeds, uint64_t seed)
    : target_(target), seeds_(seeds), state_(seed) {}

// splitmix64: small, fast, and the same everywhere.
uint64_t Mutator::random() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

Mutant Mutator::next() {
    // Needs at least one seed: below(0) gives 0, which is no valid index into an empty corpus.
    const SeedCase& seed = seeds_[below(uint32_t(seeds_.size()))];
    Mutant m{seed.bytes, "seed '" + seed.name + "'"};
    const uint32_t edits = 1 + below(kMostEdits);
    for (uint32_t i = 0; i < edits; ++i) edit(m.bytes, m.recipe);
    // Cut only after the last edit, so mutants may grow past the limit in between; the recipe does
    // not mention this cut.
    if (m.bytes.size() > target_.maxLength) m.bytes.resize(target_.maxLength);
    return m;
}

bool Mutator::corruptField(std::vector<uint8_t>& bytes, std::string& recipe) {
    if (!target_.fields) return false;
    std::vector<FieldHint> fields = target_.fields(bytes);
    // An earlier edit may have left a field partly or wholly past the end, and readLittle does no
    // range check.
    std::erase_if(fields, [&](const FieldHint& f) { return f.offset + f.width > bytes.size(); });
    if (fields.empty()) return false;
    const FieldHint f = fields[below(uint32_t(fields.size()))];
    // Width 2 gives 0xFFFF. Width 4 is handled apart because shifting a 32-bit value by 32 is
    // undefined.
    const uint32_t all = f.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.width)) - 1;
    const uint32_t old = readLittle(bytes, f.offset, f.width);
    // The distance from the field's end to the input's end: a length of exactly what is there.
    const uint32_t toEnd = uint32_t(bytes.size() - (f.offset + f.width));
    const std::array<uint32_t, 11> choices = {0,       1,         2,     3,         4,  old - 1,
                                              old + 1, toEnd - 1, toEnd, toEnd + 1, all};
    // The mask keeps wrapped values in the field: old - 1 with old 0 becomes all bits set. In a
    // 20-byte input, a 2-byte field at offset 4 has toEnd 14, so 13, 14 and 15 are among the
    // choices.
    const uint32_t value = choices[below(uint32_t(choices.size()))] & all;
    writeLittle(bytes, f.offset, f.width, value);
    recipe += " field@" + std::to_string(f.offset) + "=" + hex(value);
    return true;
}

void Mutator::edit(std::vector<uint8_t>& bytes, std::string& recipe) {
    const uint32_t size = uint32_t(bytes.size());
    // Two of the nine draws aim at a field; when there is none to corrupt they end as bit flips.
    switch (below(9)) {
    case 0:
    case 1:
        if (corruptField(bytes, recipe)) return;
        [[fallthrough]];
    case 2:
        if (size > 0) {
            const uint32_t at = below(size);
            // Drawn in a statement of its own, as the other operands are, so the order of draws is
            // fixed by the language.
            const uint32_t bit = below(8);
            bytes[at] = uint8_t(bytes[at] ^ (1u << bit));
            recipe += " flip@" + std::to_string(at) + "." + std::to_string(bit);
        }
        return;
    case 3:
        if (size > 0) {
            const uint32_t at = below(size);
            bytes[at] = kBoundaryBytes[below(uint32_t(kBoundaryBytes.size()))];
            recipe += " set@" + std::to_string(at) + "=" + hex(bytes[at]);
        }
        return;
    case 4: {
        // Cuts near the end are the interesting ones: inside the last block's header or body.
        const uint32_t keep = below(2) ? below(size + 1) : size - std::min(size, below(9));
        bytes.resize(keep);
        recipe += " cut=" + std::to_string(keep);
        return;
    }
    case 5: {
        const uint32_t n = 1 + below(kLongestAppend);
        for (uint32_t i = 0; i < n; ++i) bytes.push_back(uint8_t(random()));
        // Only the count is recorded; the bytes themselves come back by replaying the PRNG.
        recipe += " append+" + std::to_string(n);
        return;
    }
    case 6:
        if (size > 0) {
            const uint32_t at = below(size);
            // Bounded by what follows at: with size 10 and at 7, n is 1 to 3.
            const uint32_t n = 1 + below(std::min<uint32_t>(size - at, 64));
            bytes.erase(bytes.begin() + at, bytes.begin() + at + n);
            recipe += " delete@" + std::to_string(at) + "+" + std::to_string(n);
        }
        return;
    case 7:
        if (size > 0) {
            const uint32_t from = below(size);
            const uint32_t n = 1 + below(std::min<uint32_t>(size - from, 64));
            const uint32_t to = below(size + 1);
            // Copied out first, because inserting a vector's own range into itself is not allowed.
            const std::vector<uint8_t> piece(bytes.begin() + from, bytes.begin() + from + n);
            bytes.insert(bytes.begin() + to, piece.begin(), piece.end());
            recipe += " repeat@" + std::to_string(from) + "+" + std::to_string(n) + "->" +
                      std::to_string(to);
        }
        return;
    default: {
        // May be the seed the mutant started from; its tail is taken unmutated, and is empty when
        // from equals its size.
        const SeedCase& other = seeds_[below(uint32_t(seeds_.size()))];
        const uint32_t keep = below(size + 1);
        const uint32_t from = below(uint32_t(other.bytes.size()) + 1);
        bytes.resize(keep);
        bytes.insert(bytes.end(), other.bytes.begin() + from, other.bytes.end());
        recipe +=
            " splice@" + std::to_string(keep) + "+'" + other.name + "'@" + std::to_string(from);
        return;
    }
    }
}

} // namespace fuzz
