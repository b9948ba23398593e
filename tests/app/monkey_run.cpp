// The monkey's long run, for scripts/monkey.sh: runs the monkey from a seed for a number of steps
// or minutes, whichever ends first, and says how far it got.
//
// Usage: parvane-monkey [--seed S] [--steps N] [--minutes M] [--per-run K] [--verbose]
// Exit code 0 when every invariant held, 1 at the first that broke (its report on standard
// error), 2 for a bad argument.
#include "monkey.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool number(const char* text, uint64_t& out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') return false;
    out = v;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    apptest::MonkeyOptions options;
    options.samples = PARVANE_SAMPLES_DIR;
    uint64_t steps = 1'000'000, minutes = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        uint64_t* target = a == "--seed"      ? &options.seed
                           : a == "--steps"   ? &steps
                           : a == "--minutes" ? &minutes
                           : a == "--per-run" ? &options.stepsPerRun
                                              : nullptr;
        if (a == "--verbose") {
            options.verbose = true;
        } else if (target && i + 1 < argc && number(argv[i + 1], *target)) {
            ++i;
        } else {
            std::fprintf(stderr, "usage: parvane-monkey [--seed S] [--steps N] [--minutes M] "
                                 "[--per-run K] [--verbose]\n");
            return 2;
        }
    }
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now(), end = start + std::chrono::minutes(minutes);
    uint64_t done = 0, runs = 0, boxes = 0, plays = 0, saves = 0;
    constexpr uint64_t kChunk = 20000;
    while (done < steps && Clock::now() < end) {
        const apptest::MonkeyResult r =
            apptest::runMonkey(options, std::min(kChunk, steps - done), runs);
        done += r.steps;
        runs += r.runs;
        boxes += r.boxes;
        plays += r.plays;
        saves += r.saves;
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("monkey: seed %llu, %llu steps in %llu runs, %llu runs of sound, %llu boxes, "
                    "%llu saves, "
                    "%.0f s (%.0f steps/s)\n",
                    static_cast<unsigned long long>(options.seed),
                    static_cast<unsigned long long>(done), static_cast<unsigned long long>(runs),
                    static_cast<unsigned long long>(plays), static_cast<unsigned long long>(boxes),
                    static_cast<unsigned long long>(saves), seconds, double(done) / seconds);
        std::fflush(stdout);
        if (!r.ok) {
            std::fprintf(stderr, "monkey: an invariant broke:\n%s", r.failure.c_str());
            return 1;
        }
    }
    std::printf("monkey: every invariant held\n");
    return 0;
}
