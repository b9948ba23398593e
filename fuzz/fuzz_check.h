// What a fuzz target does when it finds a fault: one line on standard error naming the broken
// expectation, then abort(), which both the plain runner and libFuzzer take for a crash of the
// case at hand. A fault of the emulated machine itself (a protection fault) ends the same way.
//
// Checks are for behaviour that must hold for every input, whatever its bytes: a run that ends,
// an image left as it was, a card that answers after a reset. They never compare host time.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) fail(what);
}

} // namespace fuzz
