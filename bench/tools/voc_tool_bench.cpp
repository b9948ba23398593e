// The whole pipeline as a user meets it: parvane-voc rendering a 10-minute 22 kHz 8-bit VOC file
// to WAV (driver, DMA, card and WAV writer), against libsndfile's sndfile-convert, SoX and FFmpeg
// converting the same file to WAV in the same run; a render of as long a file whose blocks change
// rate (one minute each at 22222, 11111 and 8000 Hz in turn), which resamples all of it to
// 48000 Hz; then the CPU time of a 30-second real-time play.
//
// Every program runs --runs times in turn (default 5) and the best wall time of each counts, so
// that a moment of load on a shared machine does not decide a ratio; peak memory is the largest
// seen (which includes what the bench itself holds when it starts a program, a MiB or two). Prints
// wall time and peak memory of each, and the ratios: render time over each peer's
// (below 1 is faster), the rate-changing render over the plain one (target below 3), peak memory
// over twice the file size plus 16 MiB (below 1 meets it), and the play's CPU time as a share of
// one core over its wall time. A peer that is not installed is skipped with a note. Last, the
// measurement behind the renders' and the live path's sample-rate converters (resampler_choice.h),
// unless --converters 0; --converters only runs just that.
// Usage: voc_tool_bench [--minutes M] [--runs N] [--play-seconds S] [--converters 0|only]
#include "resampler_choice.h"
#include "support/voc_builder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Measured {
    int status = -1;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

// Runs argv with its output thrown away; measures wall time, CPU time and peak resident memory.
std::optional<Measured> runMeasured(const std::vector<std::string>& argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
        if (std::FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), STDOUT_FILENO);
            dup2(fileno(null), STDERR_FILENO);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return std::nullopt;
    Measured m;
    m.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    m.peakMiB = double(usage.ru_maxrss) / 1024.0;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (m.status == 127) return std::nullopt;
    return m;
}

// `seconds` of a gliding tone at the rate of time constant `tc`.
std::vector<uint8_t> glidingTone(double seconds, uint8_t tc) {
    const double rate = 1e6 / (256 - tc);
    const uint32_t n = uint32_t(seconds * rate);
    std::vector<uint8_t> v;
    v.reserve(n);
    double phase = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const double f = 220.0 + 660.0 * double(i % 441000) / 441000.0;
        phase += 2 * M_PI * f / rate;
        v.push_back(uint8_t(128 + std::lround(90 * std::sin(phase))));
    }
    return v;
}

// One voice block of `seconds` at 22222 Hz (time constant 211).
std::vector<uint8_t> makeVoc(double seconds) {
    return voctest::VocBuilder().voice(211, 0, glidingTone(seconds, 211)).terminator().bytes();
}

// `seconds` in blocks of a minute at 22222, 11111 and 8000 Hz in turn (time constants 211, 166
// and 131).
std::vector<uint8_t> makeRateChangingVoc(double seconds) {
    voctest::VocBuilder voc;
    const uint8_t tcs[] = {211, 166, 131};
    for (int i = 0; seconds > 0; ++i, seconds -= 60)
        voc.voice(tcs[i % 3], 0, glidingTone(std::min(seconds, 60.0), tcs[i % 3]));
    return voc.terminator().bytes();
}

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The best wall time and the largest peak memory of several runs of one program.
struct Best {
    std::optional<Measured> m;
    void add(const std::optional<Measured>& run) {
        if (!run) return;
        if (!m) {
            m = run;
            return;
        }
        const double peak = std::max(m->peakMiB, run->peakMiB);
        if (run->wallSeconds < m->wallSeconds) m = run;
        m->peakMiB = peak;
        if (run->status != 0) m->status = run->status;
    }
};

void report(const char* name, const std::optional<Measured>& m) {
    if (!m) {
        std::printf("%-28s not installed, skipped\n", name);
        return;
    }
    std::printf("%-28s %8.3f s wall %8.3f s cpu %8.1f MiB peak%s\n", name, m->wallSeconds,
                m->cpuSeconds, m->peakMiB, m->status == 0 ? "" : "  (failed)");
}

} // namespace

int main(int argc, char** argv) {
    double minutes = 10, playSeconds = 30;
    int runs = 5;
    bool converters = true;
    bool convertersOnly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--minutes")
            minutes = std::atof(argv[i + 1]);
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--play-seconds")
            playSeconds = std::atof(argv[i + 1]);
        else if (a == "--converters") {
            converters = std::string(argv[i + 1]) != "0";
            convertersOnly = std::string(argv[i + 1]) == "only";
        }
    }
    if (convertersOnly) {
        toolbench::compareResamplers(minutes * 60);
        return 0;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("parvane-voc-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // The files are made and let go before anything runs: a child's peak memory counts what the
    // bench held when it forked.
    const std::string voc = (dir / "long.voc").string();
    const std::string mixedVoc = (dir / "mixed.voc").string();
    writeFile(voc, makeVoc(minutes * 60));
    writeFile(mixedVoc, makeRateChangingVoc(minutes * 60));
    malloc_trim(0);
    const double fileMiB = double(fs::file_size(voc)) / (1024.0 * 1024.0);
    std::printf("file: %.1f minutes at 22222 Hz, %.1f MiB; best of %d runs\n", minutes, fileMiB,
                runs);

    Best ours, sndfile, sox, ffmpeg, mixed;
    for (int run = 0; run < runs; ++run) {
        ours.add(runMeasured({PARVANE_VOC_PATH, "render", voc, (dir / "ours.wav").string()}));
        sndfile.add(runMeasured({"sndfile-convert", voc, (dir / "sndfile.wav").string()}));
        sox.add(runMeasured({"sox", voc, (dir / "sox.wav").string()}));
        ffmpeg.add(runMeasured({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", voc,
                                (dir / "ffmpeg.wav").string()}));
        mixed.add(
            runMeasured({PARVANE_VOC_PATH, "render", mixedVoc, (dir / "mixed.wav").string()}));
    }
    report("parvane-voc render", ours.m);
    report("sndfile-convert", sndfile.m);
    report("sox", sox.m);
    report("ffmpeg", ffmpeg.m);
    report("render, rate changes", mixed.m);
    if (ours.m) {
        const double t = ours.m->wallSeconds;
        std::printf("render: %.0fx real time\n", minutes * 60 / t);
        const std::pair<const char*, const Best*> peers[] = {
            {"sndfile-convert", &sndfile}, {"sox", &sox}, {"ffmpeg", &ffmpeg}};
        for (const auto& [name, peer] : peers)
            if (peer->m)
                std::printf("ratio render/%s time:%*s %.3f (target below 1)\n", name,
                            int(16 - std::strlen(name)), "", t / peer->m->wallSeconds);
        if (mixed.m)
            std::printf("ratio rate-changing render/plain render time: %.3f (target below 3)\n",
                        mixed.m->wallSeconds / t);
        std::printf("ratio peak memory / (2 x file + 16 MiB): %.3f (target below 1)\n",
                    ours.m->peakMiB / (2 * fileMiB + 16));
    }

    if (playSeconds > 0) {
        const std::string shortVoc = (dir / "play.voc").string();
        writeFile(shortVoc, makeVoc(playSeconds));
        const std::optional<Measured> played = runMeasured({PARVANE_VOC_PATH, "play", shortVoc});
        report("parvane-voc play", played);
        if (played && played->wallSeconds > 0)
            std::printf("play: %.2f %% of one core (target below 1 %%)\n",
                        100 * played->cpuSeconds / played->wallSeconds);
    }
    fs::remove_all(dir);
    if (converters) toolbench::compareResamplers(minutes * 60);
    return 0;
}
