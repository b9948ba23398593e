// Deterministic mutations of a seed corpus, for the plain runner.
//
// From a fixed PRNG seed the mutator makes the same sequence of mutants on every machine and
// every run, so a fault found once is found again by the same case number. A mutant is one seed
// with one to four edits applied in turn: a bit flip, a byte set to a boundary value, a cut at a
// random length, random bytes appended, a range deleted or repeated elsewhere, a splice with the
// tail of another seed, and, aimed at the target's own length and count fields, a field set to a
// boundary value (0 to 4, one off its value, the distance to the end of the input and one either
// side, all bits set). Each mutant carries a recipe, the text that names how it was made.
//
// Lengths stay at or below the target's maxLength.
#pragma once

#include "fuzz_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

struct Mutant {
    std::vector<uint8_t> bytes;
    std::string recipe;
};

class Mutator {
public:
    Mutator(const TargetDescription& target, const std::vector<SeedCase>& seeds, uint64_t seed);

    Mutant next();

private:
    uint64_t random();
    uint32_t below(uint32_t n) { return n == 0 ? 0 : uint32_t(random() % n); }
    void edit(std::vector<uint8_t>& bytes, std::string& recipe);
    bool corruptField(std::vector<uint8_t>& bytes, std::string& recipe);

    const TargetDescription& target_;
    const std::vector<SeedCase>& seeds_;
    uint64_t state_;
};

} // namespace fuzz
