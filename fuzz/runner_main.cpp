// The plain runner of one fuzz target, for compilers and machines without libFuzzer.
//
//   <runner> [--cases N] [--seed S] [--write-seeds DIR] [--known-faults] [--max-length] [FILE...]
//
// With files, each one is fed to the target once (a reproducer, or a libFuzzer finding). Without,
// the target's seed corpus is fed as it is, then N mutants of it (by default the target's own
// number, a few thousand) from the fixed PRNG seed S; the same N and S give the same cases
// everywhere. --write-seeds writes the corpus to DIR, one file per seed, as a starting corpus
// for a libFuzzer target; --max-length prints the longest input the target takes, the -max_len
// such a target wants. --known-faults runs the reproducer of each fault the target has found
// and that is not fixed yet, each in a child process of its own, and says which still fault.
//
// A fault stops the run: the target aborts, the sanitizers report, or a case runs past the
// watchdog (a host-side loop that never ends: the targets bound emulated time themselves, so only
// a spin that does not advance it can get here). Before the process dies it prints which case it
// was and how it was made, and writes the case's bytes to <target>-fault.bin in the working
// directory, from where the runner replays it. The exit status is then that of the fault; a run
// without one prints its totals and exits 0.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Under the address sanitizer a fault ends the process through the sanitizer's own report,
// which calls back before it exits.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARVANE_FUZZ_DEATH_CALLBACK 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PARVANE_FUZZ_DEATH_CALLBACK 1
#endif
#ifdef PARVANE_FUZZ_DEATH_CALLBACK
#include <sanitizer/common_interface_defs.h>
#endif

#include "fuzz_target.h"
#include "mutator.h"

namespace {

constexpr uint64_t kDefaultSeed = 0x5041525641ull;
// Far beyond what any case takes: this only catches a case that would never end.
constexpr unsigned kWatchdogSeconds = 120;

// What the fault report needs, kept where a signal handler can reach it without allocating.
struct CurrentCase {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    char recipe[1024] = {};
    char faultFile[256] = {};
} current;

void writeText(const char* text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
    (void)ignored;
}

// Async-signal-safe: only write, open and close.
void reportCurrentCase() {
    if (current.bytes == nullptr && current.size == 0 && current.recipe[0] == '\0') return;
    writeText("\nfuzz: fault in case ");
    writeText(current.recipe);
    writeText("\nfuzz: its bytes are in ");
    writeText(current.faultFile);
    writeText("\n");
    const int fd = ::open(current.faultFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < current.size) {
            const ssize_t n = ::write(fd, current.bytes + done, current.size - done);
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
    }
    current.recipe[0] = '\0';
    current.bytes = nullptr;
    current.size = 0;
}

extern "C" void onFatalSignal(int signal) {
    if (signal == SIGALRM) writeText("\nfuzz: the case runs past the watchdog: it never ends\n");
    reportCurrentCase();
    std::signal(signal == SIGALRM ? SIGABRT : signal, SIG_DFL);
    std::raise(signal == SIGALRM ? SIGABRT : signal);
}

void installFaultReport(const char* target) {
    std::snprintf(current.faultFile, sizeof current.faultFile, "%s-fault.bin", target);
    for (int s : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM}) std::signal(s, onFatalSignal);
#ifdef PARVANE_FUZZ_DEATH_CALLBACK
    __sanitizer_set_death_callback(reportCurrentCase);
#endif
}

void runCase(const std::vector<uint8_t>& bytes, const std::string& recipe) {
    current.bytes = bytes.data();
    current.size = bytes.size();
    std::snprintf(current.recipe, sizeof current.recipe, "%s (%zu bytes)", recipe.c_str(),
                  bytes.size());
    alarm(kWatchdogSeconds);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    alarm(0);
    current.bytes = nullptr;
    current.size = 0;
    current.recipe[0] = '\0';
}

bool readFile(const char* path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int usage(const char* program) {
    std::fprintf(
        stderr,
        "usage: %s [--cases N] [--seed S] [--write-seeds DIR] [--known-faults] [--max-length] "
        "[FILE...]\n",
        program);
    return 2;
}

// Exit status 0 when every known fault still faults (nothing to move into the corpus), 1 when
// one of them no longer does.
int runKnownFaults(const fuzz::TargetDescription& target) {
    const std::vector<fuzz::KnownFault> faults =
        target.knownFaults ? target.knownFaults() : std::vector<fuzz::KnownFault>{};
    int fixed = 0;
    for (const fuzz::KnownFault& f : faults) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            f.reproduce();
            std::fflush(nullptr);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        const bool stillFaults = !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::printf("%s: %s (%s)\n", f.name,
                    stillFaults ? "still faults" : "no longer faults: make it a seed", f.where);
        if (!stillFaults) ++fixed;
    }
    std::printf("fuzz %s: %zu known faults, %d no longer fault\n", target.name, faults.size(),
                fixed);
    return fixed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    const fuzz::TargetDescription& target = fuzz::fuzzTarget();
    unsigned cases = target.defaultCases;
    uint64_t seed = kDefaultSeed;
    const char* seedDir = nullptr;
    bool knownFaults = false;
    std::vector<const char*> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--cases" || arg == "--seed" || arg == "--write-seeds") && i + 1 < argc) {
            const char* value = argv[++i];
            if (arg == "--cases")
                cases = unsigned(std::strtoul(value, nullptr, 0));
            else if (arg == "--seed")
                seed = std::strtoull(value, nullptr, 0);
            else
                seedDir = value;
        } else if (arg == "--known-faults") {
            knownFaults = true;
        } else if (arg == "--max-length") {
            std::printf("%zu\n", target.maxLength);
            return 0;
        } else if (arg.starts_with("--")) {
            return usage(argv[0]);
        } else {
            files.push_back(argv[i]);
        }
    }

    if (knownFaults) return runKnownFaults(target);
    const std::vector<fuzz::SeedCase> seeds = target.seeds();
    if (seedDir) {
        for (const fuzz::SeedCase& s : seeds) {
            const std::string path = std::string(seedDir) + "/" + s.name;
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(s.bytes.data()),
                      std::streamsize(s.bytes.size()));
            if (!out) {
                std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
                return 1;
            }
        }
        std::printf("%zu seeds written to %s\n", seeds.size(), seedDir);
        return 0;
    }

    installFaultReport(target.name);
    if (!files.empty()) {
        for (const char* path : files) {
            std::vector<uint8_t> bytes;
            if (!readFile(path, bytes)) {
                std::fprintf(stderr, "cannot read %s: %s\n", path, std::strerror(errno));
                return 1;
            }
            runCase(bytes, std::string("file ") + path);
        }
        std::printf("fuzz %s: %zu files, no fault\n", target.name, files.size());
        return 0;
    }

    for (const fuzz::SeedCase& s : seeds) runCase(s.bytes, "seed '" + s.name + "'");
    fuzz::Mutator mutator(target, seeds, seed);
    for (unsigned i = 0; i < cases; ++i) {
        const fuzz::Mutant m = mutator.next();
        runCase(m.bytes, "mutant " + std::to_string(i) + " of seed " + std::to_string(seed) + ": " +
                             m.recipe);
    }
    std::printf("fuzz %s: %zu seeds and %u mutants, no fault\n", target.name, seeds.size(), cases);
    return 0;
}
