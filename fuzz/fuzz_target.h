// The contract between a fuzz target and the two ways of running it.
//
// A target is the libFuzzer entry point LLVMFuzzerTestOneInput, which returns 0 for every input
// and aborts (fuzz_check.h) on a fault, plus a description the plain runner uses: a seed corpus
// of small valid inputs built in code, where the length and count fields of an input lie (so that
// mutations can corrupt them on purpose), and the longest input worth trying.
//
// Each target's source defines fuzzTarget(); a runner or a libFuzzer binary links exactly one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

struct SeedCase {
    std::string name;
    std::vector<uint8_t> bytes;
};

// A little-endian field of 1 to 4 bytes whose value says how far something reaches.
struct FieldHint {
    uint32_t offset = 0;
    uint8_t width = 0;
};

// A fault the target has found that is not fixed yet, kept out of the runner's cases so that the
// suite stays green: its reproducer runs only when asked for (--known-faults), and aborts while
// the fault is there.
struct KnownFault {
    const char* name = "";
    const char* where = ""; // the code thought to be at fault
    void (*reproduce)() = nullptr;
};

struct TargetDescription {
    const char* name = "";
    std::vector<SeedCase> (*seeds)() = nullptr;
    // Null when the input has no fields worth aiming at.
    std::vector<FieldHint> (*fields)(const std::vector<uint8_t>& input) = nullptr;
    size_t maxLength = 0;
    // Mutants the plain runner makes when not told otherwise: a few thousand, more where a case
    // is cheap.
    unsigned defaultCases = 3000;
    std::vector<KnownFault> (*knownFaults)() = nullptr;
};

const TargetDescription& fuzzTarget();

} // namespace fuzz
