/*
 * Plays a seeded random user against the program's real main window on an emulated sound card and
 * checks after every step that flags, controls, DMA, playback, saved files and elapsed time still
 * agree. runMonkey() makes a corpus of files, starts a watchdog thread and makes one Run after
 * another until the step budget is spent or a check fails. Run::go() opens the window, routes its
 * message boxes, dialogs, clock and timer to the Run, and calls step() repeatedly; step() draws an
 * action, performs it through Qt or a window message, then runs the checks. All draws come from
 * one generator per run and each noted line is folded into a digest, so the order of draws and
 * notes is part of the result. What go() installs must be taken down again before its Run is
 * destroyed.
 */
#include "monkey.h"

#include "app/transport.h"
#include "platform/win/current_time.h"
#include "platform/win/user/window_table.h"
#include "resources/openfile_template.h"
#include "settings/hardware_settings.h"
#include "settings/record_format.h"
#include "voice/voc_format.h"
#include "voice_image.h"
#include "window_rig.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace apptest {
namespace {

using namespace win;
namespace fs = std::filesystem;
using app::Flag;
using pc::kMillisecond;
using pc::Nanoseconds;
using voctest::VocHeader;

// A Stop that ends a run: the halt's 4096 polls, one wait for the DSP to take the halt, the
// speaker switched on after a recording (one more wait), and the port accesses around them.
constexpr Nanoseconds kStopBound = 2 * driver::kDspWaitLimit + 20 * kMillisecond;
// Any other step of the window: a few waits of the driver, each bounded (a start on a hung DSP
// gives up at its first wait; Record's Stop, Start's speaker switch and so on add up).
constexpr Nanoseconds kStepBound = 6 * driver::kDspWaitLimit + 50 * kMillisecond;
// A settings dialog: Terminate, then Initialise's reset tries, delay, version and interrupt test.
constexpr Nanoseconds kSettingsBound = 3 * pc::kSecond;
// Real time on the host, unlike the bounds above, which are emulated time: a step stuck without
// the machine advancing never reaches those, and the watchdog uses this one.
constexpr int kHostSecondsPerStep = 60;
// Lines kept for a failure report. The digest takes in every line, including those dropped from
// here.
constexpr size_t kLogLines = 40;
constexpr uint32_t kTickMs = app::kTransportTickMs;
// A plain playback moves samples within this much emulated time of playing.
constexpr uint32_t kLivenessMs = 400;

// Neighbouring inputs give unrelated results, so runs 0, 1 and 2 of one seed start their
// generators far apart.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// An FNV-1a step per byte, carried on from the digest so far. The extra 0xFF round marks the end
// of each text, so that "ab" then "c" differs from "a" then "bc".
void fold(uint64_t& digest, std::string_view text) {
    for (const char c : text) digest = (digest ^ uint8_t(c)) * 0x100000001B3ull;
    digest = (digest ^ 0xFF) * 0x100000001B3ull;
}

// A file that cannot be opened reads as empty, so the result alone does not tell an absent file
// from one of zero bytes.
Bytes readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces what the file held. The stream is a temporary that closes at the end of the statement,
// so the bytes can be read back as soon as this returns.
void writeFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---- the corpus: samples and hostile files to open, a folder to save into ----

Bytes ramp(size_t n, int seed = 0) {
    Bytes b(n);
    // Values stay within 64 to 191 and neighbouring samples differ. With seed 5, sample 0 is 64 +
    // 5 = 69 and sample 41 is 64 + (123 + 5) % 128 = 64, where the ramp wraps.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(64 + (i * 3 + size_t(seed)) % 128);
    return b;
}

// A fixed seed gives the same bytes on every host, since the standard lays down the output of
// mt19937.
Bytes noise(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes b(n);
    for (auto& v : b) v = uint8_t(gen());
    return b;
}

// Owns a fresh temporary folder and removes it on destruction, which is why it cannot be copied:
// the first copy to go would delete the files under the other. One corpus serves all runs of a
// runMonkey() call, so what one run saves can be opened or overwritten by the next.
struct Corpus {
    fs::path root, in, out;

    explicit Corpus(const fs::path& samples) {
        // mkdtemp() rewrites the X characters in place, so it needs a modifiable string and not a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "parvane-monkey-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        in = root / "in";
        out = root / "out";
        fs::create_directories(in);
        fs::create_directories(out);
        std::error_code ignored;
        if (!samples.empty())
            for (const auto& e : fs::directory_iterator(samples, ignored))
                if (e.path().extension() == ".voc")
                    fs::copy_file(e.path(), in / e.path().filename(), ignored);
        // Comes after the samples are copied, so a sample that shares a name with a file made here
        // is replaced by the made one.
        make();
    }
    ~Corpus() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    Corpus(const Corpus&) = delete;
    Corpus& operator=(const Corpus&) = delete;

    // The file's blocks and the terminator.
    void voc(const char* name, VocBuilder blocks) {
        writeFile(in / name, blocks.terminator().bytes());
    }

    void make() {
        voc("tone.voc", VocBuilder().voice(131, 0, ramp(20000)));
        voc("short.voc", VocBuilder().voice(166, 0, ramp(300)));
        // In the VOC format a repeat count of 0xFFFF means without end, so this file's playback
        // does not finish by itself.
        voc("loop.voc", VocBuilder()
                            .voice(131, 0, ramp(3000))
                            .repeatStart(0xFFFF)
                            .continuation(ramp(2000, 5))
                            .repeatEnd());
        // Starts with something other than a voice block, as several files below do.
        // heldVoiceBlock() tells these apart, since the rate controls must then stay hidden.
        voc("counted.voc", VocBuilder().repeatStart(3).voice(200, 0, ramp(500)).repeatEnd());
        voc("marker0.voc",
            VocBuilder().voice(131, 0, ramp(100)).marker(0).voice(131, 0, ramp(40000)));
        voc("marker7.voc", VocBuilder()
                               .marker(7)
                               .voice(131, 0, ramp(5000))
                               .silence(800, 131)
                               .continuation(ramp(3000)));
        voc("silence.voc", VocBuilder().silence(0xFFFF, 131).voice(131, 0, ramp(1000)));
        voc("textfirst.voc", VocBuilder().text("hello").voice(131, 0, ramp(2000)));
        voc("types.voc", VocBuilder()
                             .block(8, noise(30, 1))
                             .block(0x7F, noise(3, 2))
                             .block(0x80, {})
                             .block(0xFF, noise(9, 3))
                             .voice(131, 0, ramp(800)));
        voc("packs.voc", VocBuilder()
                             .voice(131, 1, noise(3000, 4))
                             .voice(131, 2, noise(2000, 5))
                             .voice(131, 3, noise(2000, 6))
                             .voice(131, 4, noise(1000, 7))
                             .voice(131, 11, noise(500, 8))
                             .voice(131, 0xFF, noise(500, 9)));
        voc("adpcm.voc", VocBuilder().voice(150, 1, noise(6000, 10)).continuation(noise(3000, 11)));
        voc("nosamples.voc", VocBuilder()
                                 .voice(131, 0, {})
                                 .block(1, {131})
                                 .continuation({})
                                 .voice(131, 0, ramp(10)));
        voc("contfirst.voc", VocBuilder().continuation(ramp(2500)).voice(131, 0, ramp(100)));
        voc("loops.voc", VocBuilder()
                             .repeatEnd()
                             .repeatStart(2)
                             .repeatStart(0xFFFF)
                             .voice(131, 0, ramp(700))
                             .repeatEnd()
                             .repeatStart(1));
        voc("big.voc",
            VocBuilder().voice(211, 0, ramp(200000)).silence(100, 211).voice(131, 0, ramp(70000)));
        voc("fast.voc", VocBuilder().voice(255, 0, ramp(5000)).voice(0, 0, ramp(500)));

        // Written directly and not through voc(), which would add the terminator this file is
        // meant to lack.
        writeFile(in / "noterm.voc", VocBuilder().voice(131, 0, ramp(1500)).bytes());
        writeFile(in / "cut.voc", VocBuilder().block(1, ramp(100), 0xFFFFFF).bytes());
        // An exclusive or with a nonzero value cannot give the same word back, so this check word
        // is wrong whatever the right one is.
        const uint16_t badCheck = uint16_t(voctest::checkWordFor(voctest::kVersion) ^ 0x55);
        voc("badcheck.voc", VocBuilder({.checkWord = badCheck}).voice(131, 0, ramp(100)));
        for (const uint16_t size : {uint16_t(0), uint16_t(40), uint16_t(0xFFFF)}) {
            const VocHeader header{.headerSize = size, .padded = size == 40};
            writeFile(in / ("header" + std::to_string(size) + ".voc"),
                      VocBuilder(header).voice(131, 0, ramp(400)).terminator().bytes());
        }
        writeFile(in / "empty.voc", {});
        // Ten bytes of the signature and nothing more: the file ends inside its header.
        writeFile(in / "signature.voc", Bytes(voice::kSignature, voice::kSignature + 10));
        for (uint32_t i = 0; i < 4; ++i)
            writeFile(in / ("garbage" + std::to_string(i) + ".voc"),
                      VocBuilder().append(noise(2000 + i * 700, 20 + i)).bytes());
        writeFile(in / "noise.snd", noise(6000, 30));
        writeFile(in / "empty.snd", {});
        writeFile(in / "one.snd", {0x80});
        writeFile(in / "big.snd", ramp(70000));
        // A .VOC file under a raw file's name. It is read back from disk, so tone.voc must have
        // been written before this line.
        writeFile(in / "tone.snd", readFile(in / "tone.voc"));
        // A folder with a file's extension. openable() offers it, while snapshot() passes over it
        // because it is neither a link nor a regular file.
        fs::create_directories(in / "folder.voc");
        std::error_code ignored;
        // On a file system without symbolic links the two are simply absent. A save through
        // link.voc lands in tone.voc, a case checkSave() resolves.
        fs::create_symlink(in / "tone.voc", in / "link.voc", ignored);
        fs::create_symlink(in / "missing.voc", in / "dangling.voc", ignored);
    }

    // Everything in the two folders, by name: what a save may change.
    std::map<fs::path, Bytes> snapshot() const {
        std::map<fs::path, Bytes> files;
        for (const fs::path& folder : {in, out})
            for (const auto& e : fs::directory_iterator(folder)) {
                // Must be asked before is_regular_file(), which follows links: otherwise link.voc
                // would be listed with the bytes of tone.voc, and one save to tone.voc would look
                // like two changed files.
                if (e.is_symlink()) {
                    // A link stands for where it points; what it points at is the target's
                    // business.
                    const std::string to = fs::read_symlink(e.path()).string();
                    files[e.path()] = Bytes(to.begin(), to.end());
                } else if (e.is_regular_file()) {
                    files[e.path()] = readFile(e.path());
                }
            }
        return files;
    }
    std::vector<fs::path> openable() const {
        std::vector<fs::path> all;
        for (const fs::path& folder : {in, out})
            for (const auto& e : fs::directory_iterator(folder)) all.push_back(e.path());
        // Directory order is up to the file system. The dialogs pick from this list by a drawn
        // index, so without sorting the same seed would open different files on different hosts.
        std::sort(all.begin(), all.end());
        return all;
    }
};

// ---- the card settings a run may get ----

std::string cardSettingFor(std::mt19937_64& rng) {
    // Picked with equal odds, so the repeated entry is there for its weight: it fills 5 of the 15
    // places.
    static const char* const fixed[] = {
        "",
        "",
        "",
        "",
        "",
        "port=0x240,irq=5",
        "irq=7",
        "none",
        "ident=bad",
        "dsp=1.02",
        "irq=none",
        "dma=3",
        "adpcm=quirk",
        "pulse=twice",
        "pulse=twice,irq=5,port=0x210",
    };
    // Draws 0 to 18: 0 to 14 take a fixed setting, and 15 to 18, four times in 19, go on to a
    // hang.
    const uint64_t pick = rng() % (std::size(fixed) + 4);
    if (pick < std::size(fixed)) return fixed[pick];
    // A hang somewhere in the first seconds of sound, sometimes in the start-up's own test.
    const bool bytes = rng() % 2 == 0;
    // The 1 added to each draw keeps the count from being 0: 1 to 60000 for bytes, 1 to 12 for
    // interrupts.
    const uint64_t n = bytes ? 1 + rng() % 60000 : 1 + rng() % 12;
    std::string setting = std::string("hang=") + (bytes ? "bytes:" : "irqs:") + std::to_string(n);
    if (rng() % 4 == 0) setting += ",pulse=twice";
    return setting;
}

// The text for the run's WIN.INI. For half the draws it is empty, and go() then writes no file at
// all.
std::string winIniFor(std::mt19937_64& rng) {
    switch (rng() % 6) {
    case 0:
    case 1:
    case 2:
        return ""; // none: the defaults
    case 3:
        // 576 is 0x240, so these values match the card setting "port=0x240,irq=5" when both are
        // drawn, and disagree with most other cards.
        return "[Parvane]\nIRQ=5\nIOAddr=576\n";
    case 4:
        // IRQ 0 to 8 and ports 512 to 624 in steps of 16 (0x200 to 0x270), whether or not a card
        // could be set so.
        return "[Parvane]\nIRQ=" + std::to_string(rng() % 9) +
               "\nIOAddr=" + std::to_string(512 + 16 * (rng() % 8)) + "\n";
    default:
        return "[Parvane]\nIRQ=x\nIOAddr=-3\n";
    }
}

// ---- one run ----

class Run;
// The run under way, for the window procedure and the abort handler, which are plain functions and
// get no object. Null outside go().
Run* gRun = nullptr;
// The program's own window procedure, saved by go() when it puts monkeyProc in its place.
WNDPROC gProgramProc = nullptr;

// The watchdog's view of the step under way.
std::mutex gLogMutex;
// Guarded by gLogMutex, because the watchdog reads it from its own thread while log_ belongs to
// the run's. It is refreshed before each step, so it holds the lines up to the start of the step
// under way.
std::string gLogCopy;
// Zero means that nothing is being timed. The value of the last step stays during the closing
// attempts at the end of go(), so those count against the same limit.
std::atomic<int64_t> gStepStartedMs{0};

// The steady clock, so that setting the host's time cannot trip the watchdog or hold it back.
int64_t hostMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Derived by phase() from the record flag and the Start button and stored nowhere. Idle means only
// "not in record mode", so it covers playing and paused too; Broken is a combination the window
// must not show.
enum class Phase : uint8_t { Idle, Armed, Recording, Broken };

// One window from opening to closing, with its own card, WIN.INI and generator. It is also the
// message box presenter, so boxes are answered from the same stream of draws as everything else.
// The result is shared with the other runs and only added to.
class Run : public MessageBoxPresenter {
public:
    Run(const MonkeyOptions& options, Corpus& corpus, uint64_t index, MonkeyResult& result)
        : options_(options), corpus_(corpus), index_(index), result_(result),
          rng_(mix(options.seed * 1000003 + index)) {
        // The first two draws of every run. Any draw added before or between them changes all that
        // follow for the same seed.
        card_ = cardSettingFor(rng_);
        winIni_ = winIniFor(rng_);
    }

    bool go(uint64_t steps);

    // For the abort handler: where the run was when the process stopped.
    void dumpLog() const {
        std::fprintf(
            stderr,
            "monkey: stopped in seed %llu, run %llu, step %llu, card \"%s\"; the last actions:\n",
            static_cast<unsigned long long>(options_.seed), static_cast<unsigned long long>(index_),
            static_cast<unsigned long long>(step_), card_.c_str());
        for (const std::string& l : log_) std::fprintf(stderr, "    %s\n", l.c_str());
    }

    // Message boxes: one of their buttons, after some time has passed under them.
    int present(HWND, const std::string& text, const std::string& caption, UINT style) override {
        ++result_.boxes;
        // The time passes before the box is answered, so a transfer can end or a timer tick arrive
        // while the program is still waiting inside it.
        maybePassTime(20);
        std::vector<int> buttons;
        switch (style & MB_TYPEMASK) {
        case MB_OKCANCEL:
            buttons = {IDOK, IDCANCEL};
            break;
        case MB_ABORTRETRYIGNORE:
            buttons = {IDABORT, IDRETRY, IDIGNORE};
            break;
        case MB_YESNOCANCEL:
            buttons = {IDYES, IDNO, IDCANCEL};
            break;
        case MB_YESNO:
            buttons = {IDYES, IDNO};
            break;
        case MB_RETRYCANCEL:
            buttons = {IDRETRY, IDCANCEL};
            break;
        default:
            buttons = {IDOK};
            break;
        }
        const int answer = buttons[rng_() % buttons.size()];
        note("  box \"" + caption + "\": " + text + " -> " + std::to_string(answer));
        // The failure is only recorded. The box still gets an answer, so that the program can
        // return from it; the loop in go() then sees the result and stops.
        if (caption.empty() || text.empty()) fail("a message box without a caption or a text");
        return answer;
    }

    // Stands in for the window's procedure and passes on all but timer messages the monkey did not
    // send itself. If the host's ticks got through, the outcome would depend on how fast the host
    // runs and the digest would not repeat.
    static LRESULT monkeyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The timer's real ticks follow the host's clock; the monkey's follow its own.
        if (message == WM_TIMER && !(gRun && gRun->delivering_)) return 0;
        return gProgramProc(window, message, wParam, lParam);
    }

private:
    app::AppState& state() { return app::appState; }
    pc::Machine& machine() { return rig_->machine(); }
    driver::DriverContext& ctx() { return rig_->context(); }
    uint64_t below(uint64_t n) { return rng_() % n; }
    // Draws 0 to 99, so 0 percent never happens and 100 always does. Each call uses up one draw
    // whatever the answer.
    bool chance(int percent) { return int(below(100)) < percent; }

    void note(const std::string& line) {
        // The corpus lives in a fresh folder each time: the digest sees names below it only.
        std::string shown = line;
        const std::string root = corpus_.root.string();
        // Searches from the start after every replacement, which ends because the text put in does
        // not contain the root's path.
        for (size_t at; (at = shown.find(root)) != std::string::npos;)
            shown.replace(at, root.size(), "<corpus>");
        // Folds in the shortened text while the log below keeps the real path: equal runs in
        // different temporary folders get equal digests, and a reader still sees which file was
        // meant.
        fold(result_.digest, shown);
        log_.push_back(line);
        if (log_.size() > kLogLines) log_.pop_front();
        if (options_.verbose) std::fprintf(stderr, "%s\n", line.c_str());
    }

    void fail(const std::string& what) {
        // The first failure is kept. What fails after it is often only a consequence, and would
        // replace the step and the log that matter.
        if (!result_.ok) return;
        result_.ok = false;
        std::ostringstream o;
        o << what << "\n  seed " << options_.seed << ", run " << index_ << ", step " << step_
          << ", card \"" << card_ << "\", WIN.INI \"" << winIni_ << "\"\n  the last actions:\n";
        for (const std::string& l : log_) o << "    " << l << "\n";
        o << "  flags: " << flags() << "\n";
        result_.failure = o.str();
    }

    // Used in failure reports and also noted after every step, so two runs that part in their
    // state part in their digest too, even if their actions stay the same.
    std::string flags() {
        std::ostringstream o;
        const app::AppState& a = state();
        o << "data " << a.hasVoiceData << " saved " << a.isSaved << " record " << a.inRecordMode
          << " playing " << a.isPlaying << " paused " << a.isPaused << " cancelled " << a.cancelled
          << " | ioState " << int(ctx().ioState) << " status " << ctx().VoiceStatus << " length "
          << a.imageLength;
        return o.str();
    }

    // ---- time ----

    bool timerRuns() { return state().isPlaying || phase() == Phase::Recording; }

    void tick() {
        // A tick is due only while the window plays or records, and an action may have destroyed
        // the window in the meantime.
        if (!IsWindow(state().mainWindow) || !timerRuns()) return;
        // Lets this one message through monkeyProc(), which drops timer messages sent while the
        // flag is down.
        delivering_ = true;
        SendMessage(state().mainWindow, WM_TIMER, app::kTransportTimer, 0L);
        delivering_ = false;
    }

    // Time passes as under the message loop: the machine runs, the clock moves, the timer ticks.
    void passTime(uint32_t ms) {
        ++depth_;
        while (ms > 0 && result_.ok) {
            // Runs up to the next tick and no further. If 5 ms are missing to a tick and 12 are
            // asked for, the first slice is 5, the tick is delivered, and the other 7 follow.
            const uint32_t d = std::min(ms, kTickMs - sinceTick_);
            machine().runFor(Nanoseconds(d) * kMillisecond);
            // Adds up the time let go on purpose, so that step() can take it off and judge only
            // what the program itself used.
            passed_ += Nanoseconds(d) * kMillisecond;
            clock_ += d;
            sinceTick_ += d;
            ms -= d;
            if (sinceTick_ >= kTickMs) {
                // Must be cleared before tick(). A tick can bring up a box, whose answer may pass
                // time through here again; with sinceTick_ still at kTickMs every slice of that
                // inner call would be 0 ms long and its loop would not end.
                sinceTick_ = 0;
                tick();
            }
        }
        --depth_;
    }

    // Some time under a box or a dialog, but not at every depth of nesting.
    void maybePassTime(int percent) {
        // A box during a plain step's time comes at depth 1 and may pass time itself; a box under
        // that one comes at depth 2 and may not. The depth is tested first, so no draw is used
        // when it is too deep.
        if (depth_ < 2 && chance(percent)) passTime(uint32_t(1 + below(350)));
    }

    // ---- what the user sees ----

    Phase phase() {
        if (!state().inRecordMode) return Phase::Idle;
        const HWND start = state().startButton;
        if (!IsWindowVisible(start)) return Phase::Broken;
        // Start enabled means armed and waiting for it; Start visible but disabled means the
        // recording has begun.
        return IsWindowEnabled(start) ? Phase::Armed : Phase::Recording;
    }

    QMenuBar* menuBar() { return hostFrame(state().mainWindow)->findChild<QMenuBar*>(); }

    // The bar's entry at `position` as the user sees it, and as the menu says.
    bool barShowsEnabled(int position) {
        const QList<QAction*> entries = menuBar()->actions();
        // An entry the bar does not have counts as not enabled, so it shows up as a disagreement
        // in checkControls() and not as a read past the list.
        return position < entries.size() && entries[position]->isEnabled();
    }
    bool menuSaysEnabled(int position) {
        return (GetMenuState(GetMenu(state().mainWindow), UINT(position), MF_BYPOSITION) &
                (MF_GRAYED | MF_DISABLED)) == 0;
    }

    // ---- the checks after every step ----

    void checkFlags() {
        const app::AppState& a = state();
        // Comes first because the tests below only ask whether a flag is zero, and would take a
        // stray 2 for a proper 1.
        for (const Flag f : {a.hasVoiceData, a.isSaved, a.inRecordMode, a.isPlaying, a.isPaused,
                             a.cancelled, a.isVocType, a.isOpenDialog, a.fileExists})
            if (f > 1) return fail("a flag holds neither 0 nor 1");
        if (a.isPaused && !a.isPlaying) return fail("paused without playing");
        if (a.inRecordMode && (a.isPlaying || a.hasVoiceData))
            return fail("record mode while playing or holding data");
        const driver::IoState io = ctx().ioState;
        // From here on the window's flags are held against the driver's state: every transfer must
        // have a window state that accounts for it, output with playing and input with recording.
        if (!a.isPlaying && !a.inRecordMode && io != driver::IoState::Idle)
            return fail("a transfer runs while the window is neither playing nor recording");
        if (ctx().VoiceStatus != driver::kVoiceIdle && io == driver::IoState::Idle)
            return fail("VoiceStatus says busy with no run under way");
        if (io == driver::IoState::Output && !a.isPlaying)
            return fail("output runs but the window does not play");
        // Asks phase() and not inRecordMode, which is set both while armed and while recording.
        // Input before Start was pressed is an error.
        if (io == driver::IoState::Input && phase() != Phase::Recording)
            return fail("input runs but the window is not recording");
        if (a.hasVoiceData && (a.voiceHandle == 0 || a.imageLength < voice::kHeaderSize))
            return fail("voice data held without a block");
    }

    void checkControls() {
        const app::AppState& a = state();
        const Phase p = phase();
        if (p == Phase::Broken) return fail("record mode with the Start button hidden");
        std::array<bool, 4> buttons{};
        // A button counts as usable only when it is both enabled and visible. Index 1 is Stop, the
        // one expected to be usable during a recording.
        for (size_t i = 0; i < 4; ++i)
            buttons[i] =
                IsWindowEnabled(a.transportButtons[i]) && IsWindowVisible(a.transportButtons[i]);
        const bool startShown = IsWindowVisible(a.startButton);
        const bool rateShown = IsWindowVisible(a.rateScrollBar) && IsWindowVisible(a.rateText);
        // Not the opposite of rateShown: with the scroll bar visible and its text hidden both are
        // false, so a half-shown pair fails whichever of the two is expected.
        const bool rateHidden = !IsWindowVisible(a.rateScrollBar) && !IsWindowVisible(a.rateText);
        std::array<bool, 4> menus{};
        for (int m = 0; m < 4; ++m) {
            // The menu's own state and the Qt bar drawn from it are read separately. A change that
            // reaches the menu but not the screen is caught here, before the phase rules are
            // tried.
            menus[size_t(m)] = menuSaysEnabled(m);
            if (barShowsEnabled(m) != menus[size_t(m)])
                return fail("the menu bar shows entry " + std::to_string(m) +
                            " otherwise than the menu holds it");
        }
        if (!menus[3]) return fail("About is greyed");
        using A = std::array<bool, 4>;
        switch (p) {
        case Phase::Idle:
            // Also the rule while playing and while paused, since Phase::Idle covers both.
            if (buttons != A{true, true, true, true})
                return fail("idle, playing or paused with a transport button disabled");
            if (startShown) return fail("the Start button shows outside record mode");
            if (!menus[0] || !menus[1] || !menus[2])
                return fail("a menu is greyed outside record mode");
            if (heldVoiceBlock() && !rateShown)
                return fail("voice data held but the rate is hidden");
            if (!heldVoiceBlock() && !rateHidden)
                return fail("the rate shows without a voice block to change");
            break;
        case Phase::Armed:
            if (buttons != A{false, false, false, false})
                return fail("record armed with a transport button enabled");
            if (!rateHidden) return fail("record armed with the rate shown");
            if (menus[0] || menus[1] || !menus[2])
                return fail("record armed: File and Edit not greyed, or Settings greyed");
            break;
        case Phase::Recording:
            if (buttons != A{false, true, false, false})
                return fail("recording with other buttons than Stop enabled");
            if (!rateHidden) return fail("recording with the rate shown");
            if (menus[0] || menus[1] || menus[2])
                return fail("recording with File, Edit or Settings not greyed");
            break;
        case Phase::Broken:
            break;
        }
    }

    void checkDma() {
        const auto& channel = machine().dma().state().channels[1];
        // A masked channel takes no requests, so whatever addresses it was left with do no harm.
        if (channel.masked) return;
        const uint32_t first = uint32_t(channel.page) << 16 | channel.baseAddress;
        // The DMA count register holds one less than the number of bytes, and end is exclusive.
        // Page 1, base 0x2000 and count 0x0FFF give 0x12000 to 0x13000, which is 4096 bytes.
        const uint32_t end = first + uint32_t(channel.baseCount) + 1;
        // A segment counts in units of 16 bytes, so times 16 gives the linear address that can be
        // compared with the page and base above.
        const uint32_t transfer = uint32_t(ctx().transferSegment) * 16;
        const uint32_t probe = uint32_t(ctx().probeSegment) * 16;
        // The range must lie whole inside the 4096-byte buffer. A segment of 0 stands for no
        // buffer; without that test, a range in the lowest memory would pass as being inside one.
        const bool inTransfer =
            ctx().transferSegment != 0 && first >= transfer && end <= transfer + 4096;
        const bool inProbe = ctx().probeSegment != 0 && first >= probe && end <= probe + 2;
        if (!inTransfer && !inProbe) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "DMA channel 1 unmasked for %05X..%05X, outside the transfer buffer %05X",
                          first, end, transfer);
            fail(text);
        }
    }

    // A card the driver can use: initialised, jumpered as the driver has it, not hung.
    bool cardWorks() {
        card::SoundCard* c = rig_->card();
        if (!c || c->state().hung || !ctx().initialised) return false;
        const card::CardConfig& k = c->config();
        // Compares the card's own jumpers with what the driver believes. irqLine is empty for a
        // card without an interrupt, so it is tested before it is read.
        return k.basePort == ctx().basePort && k.irqLine && *k.irqLine == ctx().irqLine &&
               k.dmaChannel == 1;
    }

    // An image is held whose first block is voice data: the rate has something to show.
    bool heldVoiceBlock() {
        const app::AppState& a = state();
        // The flag is tested first, so firstBlock is not read when no data is held.
        return a.hasVoiceData &&
               machine().memory().read8(a.firstBlock) == uint8_t(voice::BlockType::VoiceData);
    }

    bool playsPlainVoice() {
        const app::AppState& a = state();
        if (!a.isPlaying || a.isPaused || ctx().ioState != driver::IoState::Output ||
            !a.hasVoiceData)
            return false;
        pc::Memory& m = machine().memory();
        if (m.read8(a.firstBlock) != uint8_t(voice::BlockType::VoiceData)) return false;
        const uint32_t length = firstBlockLength();
        // The 4 is the block's type byte and its three length bytes, so the block must lie whole
        // inside the image. With a 26-byte header and 20000 samples the length is 20002, and 26 +
        // 20002 + 4 = 20032 fits an image of 20033 bytes with its terminator.
        return length >= 8000 &&
               m.read8(pc::hugeAdvance(a.firstBlock, voice::kPackCodeOffset)) == 0 &&
               offsetInImage(a.firstBlock) + length + 4 <= a.imageLength;
    }

    uint32_t offsetInImage(pc::FarPtr p) { return app::offsetInImage(p); }

    // The 24-bit length of the held image's first block.
    uint32_t firstBlockLength() {
        const pc::Memory& m = machine().memory();
        const pc::FarPtr b = state().firstBlock;
        // Low byte first, after the type byte at offset 0: 0x22, 0x4E, 0x00 give 0x4E22, which is
        // 20002.
        return uint32_t(m.read8(pc::hugeAdvance(b, 1)) | m.read8(pc::hugeAdvance(b, 2)) << 8 |
                        m.read8(pc::hugeAdvance(b, 3)) << 16);
    }

    void checkLiveness() {
        // Any pause, stop, hang or change to data that is not plain ends the watch, so idle time
        // from before is not held against a later playback.
        if (!cardWorks() || !playsPlainVoice()) {
            watching_ = false;
            return;
        }
        const uint64_t moved = rig_->card()->bytesMoved();
        // The first step that qualifies only records where the count stands; time is counted from
        // the next one on.
        if (!watching_) {
            watching_ = true;
            watchBytes_ = moved;
            watchMs_ = 0;
            return;
        }
        // Adds just the time let pass in this step and sums it over steps. Steps of 100, 250 and
        // 100 ms without a moved byte reach 450, over the limit of 400, though none does so alone.
        watchMs_ += uint32_t(passed_ / kMillisecond);
        if (moved > watchBytes_) {
            watchBytes_ = moved;
            watchMs_ = 0;
        } else if (watchMs_ >= kLivenessMs) {
            fail("a playback on a working card moved no sample for " + std::to_string(watchMs_) +
                 " ms");
        }
    }

    Bytes heldImage() {
        Bytes b(state().imageLength);
        machine().memory().copyOut(b.data(), state().imageStart, uint32_t(b.size()));
        return b;
    }

    // What a save must have written: the whole image for .VOC, the first block's samples for .SND.
    Bytes expectedFile() {
        const app::AppState& a = state();
        Bytes expected = heldImage();
        if (a.isVocType) return expected;
        pc::Memory& m = machine().memory();
        const uint32_t length = firstBlockLength();
        // The block's length counts its fields as well as the samples: a block of length 20002
        // with two field bytes leaves 20000. The samples are then read from sampleData over the
        // image bytes copied before.
        expected.resize(length - voice::kVoiceFieldsSize);
        m.copyOut(expected.data(), a.sampleData, uint32_t(expected.size()));
        return expected;
    }

    // After a step that may have saved: at most one file changed, the one the data is named by,
    // and only by a save that reported success; what it holds is the data. Nothing else moved.
    void checkSave(const std::map<fs::path, Bytes>& before, Flag wasSaved) {
        const app::AppState& a = state();
        const std::map<fs::path, Bytes> after = corpus_.snapshot();
        // `cancelled` may still hold an earlier answer: Save itself sets it only on failure.
        const bool succeeded = a.isSaved && a.hasVoiceData;
        std::error_code ignored;
        fs::path target =
            fs::path(std::string(a.fileDirectory.data())) / std::string(a.fileName.data());
        // snapshot() records a link by where it points, so a save through one shows as a change of
        // the file behind it. The name has to be resolved the same way before the two are
        // compared.
        if (fs::is_symlink(target, ignored)) target = fs::canonical(target, ignored);
        std::vector<fs::path> changed;
        for (const auto& [path, bytes] : after) {
            // A leading dot marks a temporary file; one that is still there after the save was not
            // cleaned up.
            if (path.filename().string().starts_with("."))
                return fail("a temporary file was left: " + path.string());
            const auto old = before.find(path);
            // New files count as changed as well as those with other bytes. A file rewritten with
            // the same bytes does not.
            if (old == before.end() || old->second != bytes) changed.push_back(path);
        }
        for (const auto& [path, bytes] : before)
            if (!after.contains(path)) return fail("a save removed a file: " + path.string());
        if (changed.size() > 1) return fail("a save changed more than one file");
        if (!changed.empty()) {
            if (!succeeded)
                return fail("a save that reported failure changed " + changed[0].string());
            // Compares the files themselves and not the spelling of their paths, which may differ
            // for one and the same file.
            if (!fs::equivalent(changed[0], target, ignored))
                return fail("a save wrote " + changed[0].string() + ", not " + target.string());
        }
        // The second case is a save that wrote the very bytes already there: no file changed, but
        // the data went from unsaved to saved, so the contents are checked all the same.
        if (!changed.empty() || (!wasSaved && succeeded)) {
            ++result_.saves;
            if (readFile(target) != expectedFile())
                return fail("a save that succeeded wrote something else than the data: " +
                            target.string());
        }
    }

    // Reads the program's state and the driver's after the window is gone, so it has to run before
    // go() lets go of the rig.
    void checkClosed() {
        if (ctx().ioState != driver::IoState::Idle || ctx().VoiceStatus != 0)
            return fail("a run outlived the window");
        if (state().hasVoiceData || state().voiceHandle != 0)
            return fail("voice data outlived the window");
        card::SoundCard* c = rig_->card();
        // Asked only of a card the driver can still reach, as a hung one could not take the
        // command to switch off.
        if (c && cardWorks() && c->state().speakerOn)
            return fail("the speaker stayed on after closing");
    }

    void checkStep(Nanoseconds cost, Nanoseconds bound, const char* what) {
        // Goes first because the later checks read the emulated memory through firstBlock, and
        // this one has made sure that held data has a block and at least a header.
        checkFlags();
        if (!result_.ok) return;
        if (cost > bound) {
            fail(std::string(what) + " took " + std::to_string(cost / kMillisecond) +
                 " ms of emulated time, more than " + std::to_string(bound / kMillisecond));
            return;
        }
        // With the window gone there are no controls to look at; flags and time have been judged
        // by then.
        if (!IsWindow(state().mainWindow)) return;
        checkControls();
        if (result_.ok) checkDma();
        if (result_.ok) checkLiveness();
    }

    // ---- the user's actions ----

    void click(HWND control, const char* name) {
        // Hidden controls are left alone, since a user cannot hit them. Disabled ones are clicked
        // all the same, to show that nothing comes of it.
        if (!IsWindowVisible(control)) {
            note(std::string("click on the hidden ") + name);
            return;
        }
        note(std::string("click ") + name + (IsWindowEnabled(control) ? "" : " (disabled)"));
        QTest::mouseClick(hostWidget(control), Qt::LeftButton);
    }

    // A menu entry chosen as the user does: only through entries the bar shows enabled.
    int chooseMenu() {
        QMenuBar* bar = menuBar();
        const QList<QAction*> tops = bar->actions();
        QAction* top = tops[qsizetype(below(uint64_t(tops.size())))];
        std::vector<QAction*> entries;
        // Separators are left out, as they cannot be chosen and would spoil the draw below.
        for (QAction* e : top->menu()->actions())
            if (!e->isSeparator()) entries.push_back(e);
        QAction* entry = entries[below(entries.size())];
        // Exit ends the run; half the time the user thinks better of it before choosing it.
        if (entry->text() == "&Exit" && chance(50)) entry = entries[0];
        const std::string name = top->text().toStdString() + " > " + entry->text().toStdString();
        if (!top->isEnabled() || !entry->isEnabled()) {
            note("menu " + name + " (greyed)");
            return 0;
        }
        note("menu " + name);
        int id = 0;
        // The id and the name are read before trigger(), because Exit may destroy the window and
        // its menu entries with it.
        for (const auto& [text, command] : kMenuIds)
            if (entry->text().toStdString() == text) id = command;
        entry->trigger();
        return id;
    }

    // Matched by the exact text, ampersand included. An entry not listed here gives 0, and step()
    // treats it as a plain step.
    static constexpr std::pair<const char*, int> kMenuIds[] = {
        {"&Open", app::kCmdOpen},         {"&Save", app::kCmdSave},
        {"Save &As", app::kCmdSaveAs},    {"&Exit", app::kCmdExit},
        {"&Hardware", app::kCmdHardware}, {"&Data File", app::kCmdDataFile},
    };

    void scroll() {
        const HWND bar = state().rateScrollBar;
        // The real scroll bar when it is visible and the draw says so; otherwise the bare message,
        // which reaches the window even when the bar is hidden or no data is held.
        if (chance(50) && IsWindowVisible(bar)) {
            auto* widget = qobject_cast<QScrollBar*>(hostWidget(bar));
            static const QAbstractSlider::SliderAction actions[] = {
                QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
                QAbstractSlider::SliderPageStepAdd,   QAbstractSlider::SliderPageStepSub,
                QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
            const auto action = actions[below(std::size(actions))];
            note("scroll bar action " + std::to_string(int(action)));
            if (widget) widget->triggerAction(action);
            return;
        }
        // Codes 0 to 9, where 9 is one more than the last SB_ code. The position is half the time
        // 0 to 211 and otherwise any 16-bit value.
        const WPARAM code = WPARAM(below(10));
        const uint16_t thumb = chance(50) ? uint16_t(below(212)) : uint16_t(rng_());
        note("WM_HSCROLL " + std::to_string(code) + " " + std::to_string(thumb));
        SendMessage(state().mainWindow, WM_HSCROLL, code, LPARAM(thumb));
    }

    // ---- the dialogs, answered as a user would ----

    static bool dialogOpen(HWND dialog) {
        // A dialog can have ended while its record still exists, so both are asked. Clicks aimed
        // at it after that are dropped by clickIn().
        const detail::WindowRecord* r = detail::findWindow(dialog);
        return r && r->dialog && !r->dialog->ended;
    }

    void clickIn(HWND dialog, int id) {
        if (!dialogOpen(dialog)) return;
        if (const HWND control = GetDlgItem(dialog, id))
            QTest::mouseClick(hostWidget(control), Qt::LeftButton);
    }

    void fileDialog(HWND dialog) {
        ++dialogs_;
        maybePassTime(15);
        // Open and Save use the same template, and so the same hook; this flag tells which one is
        // up.
        const bool open = state().isOpenDialog;
        // From the fifth file dialog within one step the answer is Cancel, so a program that keeps
        // asking again cannot hold the step for ever.
        if (dialogs_ > 4 || chance(12)) {
            note("  file dialog: Cancel");
            clickIn(dialog, IDCANCEL);
            return;
        }
        std::string path;
        if (open) {
            const std::vector<fs::path> files = corpus_.openable();
            // 85 in 100 pick an entry that exists, 8 a name that does not, and 7 the folder
            // itself.
            const uint64_t r = below(100);
            if (r < 85 && !files.empty())
                path = files[below(files.size())].string();
            else if (r < 93)
                path = (corpus_.in / "nothing-here.voc").string();
            else
                path = corpus_.in.string();
        } else {
            // So few names that later saves often meet a file written before and get the question
            // about overwriting.
            static const char* const names[] = {"a.voc", "b.voc", "c.snd", "d", "e.VOC", "f.snd"};
            // 85 in 100 save into the out folder. The rest try a path under /proc, a folder that
            // does not exist, and the first corpus entry, so that refusals and overwriting of a
            // file in the in folder are seen too.
            const uint64_t r = below(100);
            if (r < 85)
                path = (corpus_.out / names[below(std::size(names))]).string();
            else if (r < 90)
                path = "/proc/monkey.voc";
            else if (r < 95)
                path = (corpus_.out / "missing" / "x.voc").string();
            else
                path = (corpus_.in / fs::path(corpus_.openable()[0]).filename()).string();
        }
        const bool sndName = path.ends_with(".snd");
        // Usually the button that goes with the name, and 15 times in 100 the other one: "c.snd"
        // is then saved or opened as .VOC. Names such as "d" and "e.VOC" count as .VOC.
        const bool voc = chance(85) ? !sndName : sndName;
        note(std::string("  file dialog: ") + (voc ? ".VOC " : ".SND ") + path);
        clickIn(dialog, voc ? resources::kOpenFileVocButton : resources::kOpenFileSndButton);
        if (!dialogOpen(dialog)) return;
        SetDlgItemText(dialog, resources::kOpenFileName, path.c_str());
        clickIn(dialog, IDOK);
    }

    void hardwareDialog(HWND dialog) {
        maybePassTime(15);
        // None to three clicks, so OK is also pressed on a dialog in which nothing was touched.
        for (uint64_t n = below(4); n > 0; --n) {
            const int id = chance(50) ? int(settings::kFirstIrqButton + below(4))
                                      : int(settings::kFirstPortButton + below(6));
            note("  hardware: click " + std::to_string(id));
            clickIn(dialog, id);
        }
        const bool ok = chance(65);
        note(std::string("  hardware: ") + (ok ? "OK" : "Cancel"));
        clickIn(dialog, ok ? settings::kHardwareOk : settings::kHardwareCancel);
    }

    void recordFormatDialog(HWND dialog) {
        maybePassTime(30);
        static const char* const rates[] = {"8000", "22222", "3906",  "12000", "11025", "0",
                                            "",     "abc",   "99999", "-1",    "4"};
        const std::string rate =
            chance(70) ? rates[below(std::size(rates))] : std::to_string(below(100000));
        note("  record format: rate \"" + rate + "\"");
        const HWND field = GetDlgItem(dialog, settings::kRateField);
        // Only the clearing goes through the API. The new rate is typed key by key, so it meets
        // whatever the field does with input, letters and signs included.
        SetDlgItemText(dialog, settings::kRateField, "");
        SetFocus(field);
        QTest::keyClicks(hostWidget(field), QString::fromStdString(rate));
        const HWND list = GetDlgItem(dialog, settings::kPackingList);
        SetFocus(list);
        for (uint64_t n = below(13); n > 0; --n)
            QTest::keyClick(hostWidget(list), chance(80) ? Qt::Key_Down : Qt::Key_Up);
        const bool ok = chance(65);
        note(std::string("  record format: ") + (ok ? "OK" : "Cancel"));
        clickIn(dialog, ok ? settings::kRecordOk : settings::kRecordCancel);
    }

    void aboutDialog(HWND dialog) {
        maybePassTime(40);
        note("  about: OK");
        clickIn(dialog, IDOK);
    }

    // Each dialog hook acts, then posts the dialog's own Cancel behind it: a dialog that refused
    // what it was given and stayed open ends with that, so that no modal loop waits for input.
    void installDialogs() {
        auto hook = [this](void (Run::*act)(HWND), int cancelId) {
            return [this, act, cancelId](HWND dialog) {
                // Once a check has failed, dialogs are only cancelled, so that the program gets
                // out of its modal loops and go() can end the run.
                if (!result_.ok) {
                    PostMessage(dialog, WM_COMMAND, WPARAM(cancelId), 0);
                    return;
                }
                (this->*act)(dialog);
                PostMessage(dialog, WM_COMMAND, WPARAM(cancelId), 0);
            };
        };
        // The hooks hold a pointer to this Run, so go() has to clear them before it returns.
        setDialogHook(resources::kOpenFileTemplate, hook(&Run::fileDialog, IDCANCEL));
        setDialogHook("SETTINGSBOX", hook(&Run::hardwareDialog, settings::kHardwareCancel));
        setDialogHook("DATASETTINGS", hook(&Run::recordFormatDialog, settings::kRecordCancel));
        setDialogHook("ABOUTBOX", hook(&Run::aboutDialog, IDOK));
    }

    // ---- one step ----

    enum class Kind : uint8_t { Plain, Stop, Settings, Save, Close };

    void step() {
        const HWND main = state().mainWindow;
        const Nanoseconds before = machine().now();
        // Taken before the action: it tells a transfer started by this step, which counts as a
        // play, from one that a Stop had to end.
        const bool running = ctx().ioState != driver::IoState::Idle;
        passed_ = 0;
        dialogs_ = 0;
        Kind kind = Kind::Plain;
        std::map<fs::path, Bytes> files;
        const Flag wasSaved = state().isSaved;
        // Out of 1000: 220 for the buttons, 60 for File > Open, 140 for any menu entry, 60 for
        // bare commands, 100 for scrolling, 395 for time passing, 20 for resizing and 5 for
        // closing.
        const uint64_t r = below(1000);
        if (r < 220) {
            static const std::pair<app::TransportButton, const char*> buttons[] = {
                {app::TransportButton::Play, "Play"},
                {app::TransportButton::Play, "Play"},
                {app::TransportButton::Stop, "Stop"},
                {app::TransportButton::Record, "Record"},
                {app::TransportButton::Pause, "Pause"}};
            // Play more often once there is something to play.
            const uint64_t b =
                state().hasVoiceData && chance(30) ? 0 : below(std::size(buttons) + 1);
            // The draw has one value more than the table, 0 to 5, and 5 stands for Start, which is
            // a button of its own.
            if (b == std::size(buttons)) {
                click(state().startButton, "Start");
            } else {
                click(state().button(buttons[b].first), buttons[b].second);
                if (buttons[b].first == app::TransportButton::Stop) kind = Kind::Stop;
            }
        } else if (r < 280) {
            // File > Open, the way to data: the menu entry as the user chooses it.
            QAction* file = menuBar()->actions()[app::kMenuFile];
            // Relies on Open being the first entry of the File menu.
            QAction* open = file->menu()->actions()[0];
            const bool enabled = file->isEnabled() && open->isEnabled();
            note(std::string("menu &File > &Open") + (enabled ? "" : " (greyed)"));
            if (enabled) open->trigger();
        } else if (r < 420) {
            // Taken before the entry is drawn, as it is not known yet whether it will be a save.
            files = corpus_.snapshot();
            const int id = chooseMenu();
            if (id == app::kCmdSave || id == app::kCmdSaveAs) kind = Kind::Save;
            if (id == app::kCmdHardware || id == app::kCmdDataFile) kind = Kind::Settings;
            if (id == app::kCmdExit) kind = Kind::Close;
        } else if (r < 480) {
            static const uint16_t sent[] = {app::kCmdStop, app::kCmdStop, app::kCmdSave,
                                            app::kCmdSaveAs};
            uint16_t id = sent[below(std::size(sent))];
            if (chance(40)) {
                // An id without a command, which goes to DefWindowProc.
                static const uint16_t unknown[] = {0,  6,  8,  9,  11, 16,  20,
                                                   25, 30, 33, 40, 42, 999, 0xFFFF};
                id = unknown[below(std::size(unknown))];
            }
            // Sent straight to the window, past the menus, so Save and Save As arrive even while
            // File is greyed.
            note("WM_COMMAND " + std::to_string(id));
            if (id == app::kCmdSave || id == app::kCmdSaveAs) {
                files = corpus_.snapshot();
                kind = Kind::Save;
            }
            if (id == app::kCmdStop) kind = Kind::Stop;
            SendMessage(main, WM_COMMAND, id, 0L);
        } else if (r < 580) {
            scroll();
        } else if (r < 975) {
            static const uint32_t spans[] = {1,   5,   20,  50,  100,  100,
                                             150, 250, 400, 400, 1000, 3000};
            const uint32_t ms = spans[below(std::size(spans))];
            note("time passes " + std::to_string(ms) + " ms");
            passTime(ms);
        } else if (r < 995) {
            const int w = 200 + int(below(1000)), h = 150 + int(below(700));
            note("size " + std::to_string(w) + " x " + std::to_string(h));
            rig_->resizeClient(w, h);
        } else {
            note("WM_CLOSE");
            kind = Kind::Close;
            SendMessage(main, WM_CLOSE, 0, 0L);
        }
        // Lets posted messages take effect before anything is measured or checked.
        if (IsWindow(main)) pumpMessages();
        // Counts each step that takes the driver from idle to a transfer, recordings as well as
        // playbacks.
        if (!running && ctx().ioState != driver::IoState::Idle) ++result_.plays;
        // Called between the action and the checks, so whatever it changes is judged as if this
        // step had done it.
        if (options_.plant) options_.plant(index_, step_);

        // If 100 ms were let pass and the clock moved 102, the step itself cost 2. Only that part
        // is held against the bound.
        const Nanoseconds cost = machine().now() - before - passed_;
        note("  -> " + flags());
        if (!IsWindow(main)) {
            closed_ = true;
            checkStep(cost, kStepBound, "closing");
            if (result_.ok) checkClosed();
            return;
        }
        // A close may leave the window only when a question on the way was cancelled, which the
        // program records in this flag.
        if (kind == Kind::Close && !app::appState.cancelled)
            fail("the window stayed after a close nobody cancelled");
        if (kind == Kind::Save) checkSave(files, wasSaved);
        if (!result_.ok) return;
        const Nanoseconds bound = kind == Kind::Stop       ? kStopBound
                                  : kind == Kind::Settings ? kSettingsBound
                                                           : kStepBound;
        checkStep(cost, bound, kind == Kind::Stop ? "a Stop" : "a step");
        // Applies only to a transfer that was already under way when the step began.
        if (kind == Kind::Stop && running && ctx().ioState != driver::IoState::Idle)
            fail("the run goes on after Stop");
    }

    const MonkeyOptions& options_;
    Corpus& corpus_;
    const uint64_t index_;
    MonkeyResult& result_;
    std::mt19937_64 rng_;
    std::string card_, winIni_;
    std::unique_ptr<MainWindowRig> rig_;
    std::deque<std::string> log_;
    uint64_t step_ = 0;
    uint32_t clock_ = 1000;
    // Below kTickMs whenever a slice begins, so each slice in passTime() is at least 1 ms long.
    uint32_t sinceTick_ = 0;
    Nanoseconds passed_ = 0;
    int depth_ = 0;
    int dialogs_ = 0;
    bool delivering_ = false;
    bool closed_ = false;
    bool watching_ = false;
    uint64_t watchBytes_ = 0;
    uint32_t watchMs_ = 0;
};

// Sets up in an order that matters: WIN.INI, clock, box presenter and dialog hooks are in place
// before the window opens, because start-up may already read the settings and show a box.
bool Run::go(uint64_t steps) {
    note("run " + std::to_string(index_) + ": card \"" + card_ + "\", WIN.INI \"" + winIni_ + "\"");
    rig_ = std::make_unique<MainWindowRig>(card_);
    if (!winIni_.empty()) rig_->writeWinIni(winIni_);
    setCurrentTimeSource([this] { return clock_; });
    MessageBoxPresenter* previous = setMessageBoxPresenter(this);
    installDialogs();
    gRun = this;

    const int w = 400 + int(below(600)), h = 300 + int(below(400));
    const HWND main = rig_->open(w, h);
    detail::WindowRecord* record = detail::findWindow(main);
    gProgramProc = record->proc;
    // The swap is possible only once the window exists, so during opening the program's own
    // procedure gets every message.
    record->proc = &Run::monkeyProc;

    for (step_ = 0; step_ < steps && result_.ok && !closed_; ++step_) {
        gStepStartedMs = hostMs();
        {
            std::lock_guard lock(gLogMutex);
            gLogCopy.clear();
            // The copy is made under the lock and before the step, so the watchdog need not touch
            // log_ while the run is changing it.
            for (const std::string& l : log_) gLogCopy += l + "\n";
        }
        step();
        ++result_.steps;
    }
    if (result_.ok && !closed_) {
        // The close asks about unsaved data as Exit does, and the answers are drawn at random:
        // it is tried again while the user keeps the window, as a user would.
        bool kept = false;
        for (int attempt = 0; attempt < 50 && IsWindow(main); ++attempt) {
            note("end of the run: WM_CLOSE");
            const Nanoseconds before = machine().now();
            passed_ = 0;
            SendMessage(main, WM_CLOSE, 0, 0L);
            // What the close cost, without the time the monkey let pass under its boxes and
            // dialogs (a user reading a question), as every step counts it.
            const Nanoseconds cost = machine().now() - before - passed_;
            if (cost > kStepBound) {
                fail("closing took " + std::to_string(cost / kMillisecond) +
                     " ms of emulated time, more than " +
                     std::to_string(kStepBound / kMillisecond));
                break;
            }
            // The window may stay only because a question was cancelled; then it is pumped and
            // asked again. If it stays without that, the loop ends and the failure below says so.
            kept = IsWindow(main) && app::appState.cancelled;
            if (IsWindow(main) && !kept) break;
            if (IsWindow(main)) pumpMessages();
        }
        if (result_.ok && IsWindow(main))
            fail(kept ? "the close was cancelled fifty times" : "the window stayed after WM_CLOSE");
        else if (result_.ok)
            checkClosed();
    }
    gStepStartedMs = 0;
    // Hooks, presenter and clock all point into this Run, which its caller destroys soon after.
    // The presenter is given back after the rig is gone, so a box shown while the window is torn
    // down still gets an answer.
    clearDialogHooks();
    gRun = nullptr;
    rig_.reset();
    setMessageBoxPresenter(previous);
    setCurrentTimeSource({});
    return result_.ok;
}

} // namespace

namespace {
QtMessageHandler gQtHandler = nullptr;
// The offscreen platform says at every new window that it cannot pass size hints on.
void quietQt(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints")) return;
    if (gQtHandler) gQtHandler(type, context, message);
}
} // namespace

// A protection fault or a failed assertion aborts the process: the log says where it was.
void reportAbort(int) {
    if (gRun) gRun->dumpLog();
    // Gives the signal its default action back, so that the abort() below ends the process and
    // does not come round to this handler again.
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// The step budget is shared by all runs, numbered on from firstRun. options.stepsPerRun must be
// above 0, because a run that makes no step brings the loop no closer to its end.
MonkeyResult runMonkey(const MonkeyOptions& options, uint64_t steps, uint64_t firstRun) {
    MonkeyResult result;
    gQtHandler = qInstallMessageHandler(quietQt);
    const auto previousAbort = std::signal(SIGABRT, reportAbort);
    Corpus corpus(options.samples);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        while (!done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            // Read once, so that the test for 0 and the subtraction use the same value even if the
            // run moves on in between.
            const int64_t started = gStepStartedMs;
            if (started != 0 && hostMs() - started > kHostSecondsPerStep * 1000) {
                std::lock_guard lock(gLogMutex);
                std::fprintf(
                    stderr,
                    "monkey: a step has run for more than %d s (seed %llu); the last actions:\n%s",
                    kHostSecondsPerStep, static_cast<unsigned long long>(options.seed),
                    gLogCopy.c_str());
                std::abort();
            }
        }
    });
    for (uint64_t run = firstRun; result.steps < steps && result.ok; ++run) {
        Run r(options, corpus, run, result);
        // With 1000 steps and 400 a run, the runs get 400, 400 and 200. One whose window closes
        // early uses fewer, and further runs make up the rest.
        r.go(std::min(options.stepsPerRun, steps - result.steps));
        ++result.runs;
    }
    done = true;
    // The thread refers to local variables of this function, so it must have ended before they go.
    // It looks at the flag every half second, so the wait can last about that long.
    watchdog.join();
    qInstallMessageHandler(gQtHandler);
    std::signal(SIGABRT, previousAbort);
    return result;
}

} // namespace apptest
