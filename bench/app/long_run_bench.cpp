// A long playback through the real program, as a benchmark: a file whose sound loops without end
// (a voice block, then a repeat of 0xFFFF around a continuation) is opened through File > Open and
// the file dialog and played with the Play button, under the program's own start-up, window,
// message loop, driver, card and pacer, to the host's output device, for ten minutes of real time
// (or --minutes M). Run it under a display and with a sound server: bench/app/long_run.sh runs it
// in the window trial's session (Xvfb, a private PulseAudio server whose default sink is a null
// sink). bench/app/playing_cost.sh measures a minute of the same against other players; this one
// watches a long run for a slow leak or a drift.
//
// Every second it notes the process's resident memory, its processor time, and how far the
// emulated machine runs ahead of what the device has played (the output pacer's `ahead`). After
// the warm-up (--warmup S, 30 s by default) it measures, and at the end it prints:
// - memory: resident at the start of the measured stretch, at its end, and its largest;
// - pace: the least and the most `ahead` over the stretch, against the pacer's lead, the first
//   and last minute's means (a drift shows as their difference) and the resyncs;
// - processor: the program's time as a share of one core, and that of a peer measured over the
//   same stretch in the same run: pacat streaming silence to the same device at the program's
//   device rate, the least any player must spend; and their ratio.
// It also checks that the run was still playing, busy, at the end. Exit code 0 when the run
// played to the end, 1 when the program could not open or play the file.
//
// Usage: long_run_bench [--minutes M] [--warmup S]
#include "app/host_sound.h"
#include "app/startup.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "program/program.h"
#include "resources/openfile_template.h"
#include "support/voc_builder.h"

#include <QAbstractButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Sample {
    double wallS = 0; // since Play
    double cpuS = 0;  // the process's processor time
    long rssKiB = 0;
    double aheadMs = 0; // emulated time past what the device has played
    uint64_t resyncs = 0;
    bool playing = false;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
    return -1;
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The peer: pacat streaming silence to the default sink, started and ended by us.
class Peer {
public:
    void start(unsigned rateHz) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string rate = "--rate=" + std::to_string(rateHz);
            ::execlp("pacat", "pacat", "--playback", rate.c_str(), "--format=float32le",
                     "--channels=1", "--latency-msec=30", "/dev/zero", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    // Processor seconds the peer has used so far; negative when it is not running.
    double cpuSeconds() const {
        if (pid_ <= 0) return -1;
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close == std::string::npos) return -1;
        std::vector<std::string> fields;
        size_t at = close + 2;
        while (at < text.size()) {
            const size_t space = text.find(' ', at);
            fields.push_back(text.substr(at, space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
        if (fields.size() < 13) return -1;
        // Fields 14 and 15 of the file (utime, stime), 11 and 12 after the name.
        return double(std::atoll(fields[11].c_str()) + std::atoll(fields[12].c_str())) /
               double(::sysconf(_SC_CLK_TCK));
    }
    bool running() const {
        if (pid_ <= 0) return false;
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~Peer() { stop(); }

private:
    pid_t pid_ = -1;
};

double meanAhead(const std::vector<Sample>& s, double fromS, double toS) {
    double sum = 0;
    int n = 0;
    for (const Sample& x : s)
        if (x.wallS >= fromS && x.wallS < toS) {
            sum += x.aheadMs;
            ++n;
        }
    return n ? sum / n : 0;
}

} // namespace

int main(int argc, char** argv) {
    double minutes = 10, warmupS = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--minutes") == 0)
            minutes = std::atof(argv[i + 1]);
        else if (std::strcmp(argv[i], "--warmup") == 0)
            warmupS = std::atof(argv[i + 1]);
    }
    const double runS = minutes * 60;
    warmupS = std::min(warmupS, runS / 4);

    // The endless file: 0.5 s of a voice block, then a loop without end around 1 s of more.
    std::vector<uint8_t> first(4000), loop(8000);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(128 + 60 * ((i / 20) % 2 ? 1 : -1));
    for (size_t i = 0; i < loop.size(); ++i) loop[i] = uint8_t(128 + (i % 64) - 32);
    std::string pattern = (fs::temp_directory_path() / "parvane-long-run-XXXXXX").string();
    const fs::path folder = ::mkdtemp(pattern.data());
    const fs::path file = folder / "endless.voc";
    {
        const std::vector<uint8_t> bytes = voctest::VocBuilder()
                                               .voice(131, 0, first)
                                               .repeatStart(0xFFFF)
                                               .continuation(loop)
                                               .repeatEnd()
                                               .terminator()
                                               .bytes();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    const app::HostSound* sound = nullptr;
    std::vector<Sample> samples;
    std::optional<Clock::time_point> played;
    bool opened = false, startedPlaying = false;
    Peer peer;
    double peerCpuAtWarmup = -1, peerCpuAtEnd = -1;
    QTimer* sampler = nullptr;
    std::string device;

    app::StartupHooks hooks;
    hooks.whenSoundOpen = [&](const app::HostSound& s) {
        sound = &s;
        device = s.output().description();
    };
    hooks.whenRunning = [&] {
        const win::HWND main = app::appState.mainWindow;
        win::setDialogHook(resources::kOpenFileTemplate, [&](win::HWND dialog) {
            win::SendMessage(dialog, win::WM_COMMAND, resources::kOpenFileVocButton, 0L);
            win::SetDlgItemText(dialog, resources::kOpenFileName, file.c_str());
            win::SendMessage(dialog, win::WM_COMMAND, win::IDOK, 0L);
            win::PostMessage(dialog, win::WM_COMMAND, win::IDCANCEL, 0);
        });
        win::SendMessage(main, win::WM_COMMAND, app::kCmdOpen, 0L);
        win::setDialogHook(resources::kOpenFileTemplate, nullptr);
        opened = app::appState.hasVoiceData != 0;
        if (!opened) {
            win::PostMessage(main, win::WM_CLOSE, 0, 0);
            return;
        }
        // The Play button, clicked.
        if (auto* play = qobject_cast<QAbstractButton*>(
                win::hostWidget(app::appState.button(app::TransportButton::Play))))
            play->click();
        startedPlaying = app::appState.isPlaying != 0;
        played = Clock::now();
        sampler = new QTimer;
        sampler->setInterval(1000);
        QObject::connect(sampler, &QTimer::timeout, [&, main] {
            Sample s;
            s.wallS = std::chrono::duration<double>(Clock::now() - *played).count();
            s.cpuS = processCpuSeconds();
            s.rssKiB = residentKiB();
            s.aheadMs = double(sound->outputPacer().ahead()) / double(pc::kMillisecond);
            s.resyncs = sound->outputPacer().resyncs();
            s.playing = app::appState.isPlaying && app::driverContext().VoiceStatus != 0;
            samples.push_back(s);
            if (peerCpuAtWarmup < 0 && s.wallS >= warmupS) {
                peer.start(audio::DeviceConfig{}.rateHz);
                peerCpuAtWarmup = 0;
            }
            if (int(s.wallS) % 60 == 0 && s.wallS >= 59)
                std::printf(
                    "long run: %.0f s, %ld KiB resident, %.1f ms ahead, %.2f %% of a core so far\n",
                    s.wallS, s.rssKiB, s.aheadMs, 100 * s.cpuS / std::max(1.0, s.wallS)),
                    std::fflush(stdout);
            if (s.wallS >= runS) {
                peerCpuAtEnd = peer.running() ? peer.cpuSeconds() : -1;
                sampler->stop();
                win::SendMessage(main, win::WM_COMMAND, app::kCmdStop, 0L);
                win::PostMessage(main, win::WM_CLOSE, 0, 0);
            }
        });
        sampler->start();
    };
    const int exitCode = app::runParvane(hooks);
    delete sampler;
    peer.stop();
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    if (!opened || !startedPlaying) {
        std::fprintf(stderr, "long run: the program did not %s %s\n", opened ? "play" : "open",
                     file.c_str());
        return 1;
    }
    std::vector<Sample> measured;
    for (const Sample& s : samples)
        if (s.wallS >= warmupS) measured.push_back(s);
    if (measured.size() < 2) {
        std::fprintf(stderr, "long run: too short to measure\n");
        return 1;
    }
    const Sample& a = measured.front();
    const Sample& b = measured.back();
    long largest = 0;
    double least = 1e9, most = -1e9;
    bool playedThrough = true;
    for (const Sample& s : measured) {
        largest = std::max(largest, s.rssKiB);
        least = std::min(least, s.aheadMs);
        most = std::max(most, s.aheadMs);
        playedThrough = playedThrough && s.playing;
    }
    const double span = b.wallS - a.wallS;
    const double cpuShare = 100 * (b.cpuS - a.cpuS) / span;
    const double leadMs = double(app::HostSound::programPacing().lead) / double(pc::kMillisecond);
    const double firstMinute = meanAhead(measured, a.wallS, a.wallS + 60);
    const double lastMinute = meanAhead(measured, b.wallS - 60, b.wallS + 1);

    std::printf("long run: %.1f min of an endless loop through the program to %s; measured over "
                "the last %.1f min\n",
                runS / 60, device.c_str(), span / 60);
    std::printf("  memory    resident %ld KiB at the start, %ld KiB at the end (%+ld KiB), %ld KiB "
                "at most\n",
                a.rssKiB, b.rssKiB, b.rssKiB - a.rssKiB, largest);
    std::printf("  pace      ahead of the device %.1f to %.1f ms (lead %.0f ms); mean %.1f ms in "
                "the first minute, "
                "%.1f ms in the last (drift %+.1f ms); %llu resyncs in all\n",
                least, most, leadMs, firstMinute, lastMinute, lastMinute - firstMinute,
                static_cast<unsigned long long>(b.resyncs));
    if (peerCpuAtEnd >= 0) {
        const double peerShare = 100 * peerCpuAtEnd / span;
        std::printf("  processor %.2f %% of a core; pacat streaming to the same device %.2f %%; "
                    "ratio %.1f\n",
                    cpuShare, peerShare, peerShare > 0 ? cpuShare / peerShare : 0.0);
    } else {
        std::printf("  processor %.2f %% of a core (no pacat to compare with)\n", cpuShare);
    }
    std::printf("  %s\n", playedThrough ? "played without a break to the end"
                                        : "the playback stopped before the end");
    return exitCode == 0 && playedThrough ? 0 : 1;
}
