// parvane-voc: the program's driver and VOC image code on the emulated PC, without a window.
//
// Commands: info, play, render, record, convert, probe, waveform (command_line.h has their
// options and help). Every error is one line on standard error and a non-zero exit status: 2 for a
// command line that cannot be understood, 1 for everything else, 128 + the signal's number for a
// run that Ctrl-C or SIGTERM ended, and for probe 10 + Initialise's failure (11 to 13, apart from
// the usage error's 2). The command's own lines go to standard output, or to standard error when
// standard output carries a file ("-"), which is refused when it is a terminal; notes on blocks
// the card does not play as meant go to standard error. The times those lines give are emulated
// time. A sound file of another program given as a voice file is named as what it is.
//
// Files: an input is read before the card starts, and a refused one leaves every output and the
// trace as they were. Outputs are opened before the work and put in place together when it has
// succeeded (OutputFiles); the trace is put in place once the input was accepted, whatever the
// card then did, and a failed write of it is an error like any other.
#include "platform/audio/device_source.h"
#include "platform/audio/host_stream.h"
#include "platform/audio/pacer.h"
#include "platform/audio/wav_file.h"
#include "platform/card/sample_sinks.h"
#include "platform/card/sample_sources.h"
#include "program/program.h"
#include "program/rates.h"
#include "program/sound_system.h"
#include "settings/hardware_settings.h"
#include "tools/command_line.h"
#include "tools/file_signature.h"
#include "tools/file_types.h"
#include "tools/input_file.h"
#include "tools/output_files.h"
#include "tools/progress_line.h"
#include "tools/render_sink.h"
#include "tools/trace_file.h"
#include "tools/voc_info.h"
#include "tools/voc_run.h"
#include "tools/voc_session.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>
#if defined(PARVANE_WAVEFORM) && !defined(PARVANE_WAVEFORM_HELPER)
#include "tools/waveform_picture.h"
#endif
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#ifndef PARVANE_VERSION
#define PARVANE_VERSION "unknown"
#endif

namespace {

using tools::Command;
using tools::FileType;
using tools::ToolOptions;
using tools::VocSession;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSignalBase = 128;
constexpr int kExitProbeBase = 10; // probe: 10 + Initialise's failure, 11 to 13

// Rates: raw samples play at what the record format dialog gives the data in memory (3906 to
// 22222 Hz); a recording is asked of the driver at 3906 to 12000 Hz, as the Start command asks.
constexpr uint32_t kRawRate = uint32_t(app::kRawRate);
constexpr uint32_t kLowestRate = uint32_t(app::kLowestSettableRate);
constexpr uint32_t kHighestPlayRate = uint32_t(app::kHighestSettableRate);
constexpr uint32_t kHighestStartRate = uint32_t(app::kHighestStartRate);
constexpr pc::Nanoseconds kDefaultRecording = 10 * pc::kSecond;

volatile std::sig_atomic_t stopSignal = 0;
void onStopSignal(int signal) {
    stopSignal = signal;
}

// While it lives, Ctrl-C and SIGTERM end the run through the driver's Stop instead of ending
// the process.
struct StopSignals {
    StopSignals() {
        std::signal(SIGINT, onStopSignal);
        std::signal(SIGTERM, onStopSignal);
    }
    ~StopSignals() {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    static bool stopped() { return stopSignal != 0; }
    static int exitStatus() { return kExitSignalBase + int(stopSignal); }
};

int fail(const std::string& line, int status = kExitFailure) {
    std::fprintf(stderr, "parvane-voc: %s\n", line.c_str());
    return status;
}

void note(const std::string& line) {
    std::fprintf(stderr, "parvane-voc: %s\n", line.c_str());
}

std::string rateText(uint32_t hz) {
    return std::to_string(hz) + " Hz";
}

// "8000 Hz", "8000 and 10000 Hz", "8000, 10000 and 11111 Hz".
std::string ratesText(const std::vector<uint32_t>& rates) {
    std::string text;
    for (size_t i = 0; i < rates.size(); ++i)
        text += (i == 0 ? "" : i + 1 == rates.size() ? " and " : ", ") + std::to_string(rates[i]);
    return text + " Hz";
}

// Times that the commands' lines give are the emulated PC's: how long the card played or
// recorded, which a render or a recording from a file goes through far faster than that.
std::string emulatedTime(pc::Nanoseconds t) {
    return tools::secondsText(t) + " of emulated time";
}

// The extension a type's files have, with its dot.
std::string extensionOfType(FileType type) {
    switch (type) {
    case FileType::Voc:
        return ".voc";
    case FileType::Raw:
        return ".snd";
    case FileType::Wav:
        return ".wav";
    case FileType::Flac:
        return ".flac";
    }
    return {};
}

// Binary data is not written to a terminal, as gzip writes no compressed data to one: refused
// before anything is read. `example`: a name to redirect it to.
int refuseTerminal(const std::string& out, const char* command, const std::string& example) {
    if (out != "-" || !::isatty(STDOUT_FILENO)) return 0;
    return fail(std::string(command) +
                " does not write binary data to a terminal; redirect standard output (> " +
                example + ") or name a file");
}

// `path` with its extension, if any, replaced by `extension`; another name if that is `path`.
std::string renamed(const std::string& path, const std::string& extension) {
    const std::string ext = tools::extensionOf(path);
    const std::string stem = ext.empty() ? path : path.substr(0, path.size() - ext.size() - 1);
    return stem + extension == path ? stem + "-1" + extension : stem + extension;
}

// What another program's sound file that a name does not give away is, by its first bytes
// ("a WAV file"); empty for anything else, and for a file that cannot be read.
// Only the first bytes are read, also from a device that never ends.
std::string soundFileKindOf(const std::string& path) {
    static_assert(tools::kSignatureBytes <= tools::kHeadBytes);
    std::string kind, unused;
    tools::InputFile::open(path, unused, [&](const std::string&, std::span<const uint8_t> head) {
        kind = tools::soundFileKind(head).value_or("");
        return std::string("read no further");
    });
    return kind;
}

// Everything one command holds: its input, its emulated PC, its trace and its outputs.
struct Job {
    explicit Job(const ToolOptions& o) : options(o) {}
    const ToolOptions& options;
    std::unique_ptr<tools::InputFile> input;
    bool rawInput = false;
    std::unique_ptr<VocSession> session;
    tools::TraceFile trace;
    tools::OutputFiles outputs;
    std::FILE* say = stdout; // the command's own lines

    // A line of the command's own, unless --quiet.
    void line(const std::string& text) const {
        if (!options.quiet) std::fprintf(say, "%s\n", text.c_str());
    }
    // Puts the trace and then the outputs in place: a trace that cannot be written keeps the
    // outputs from being written, as any other output that fails would. "" or the error line.
    std::string commit() {
        if (std::string e = trace.commit(); !e.empty()) return e;
        return outputs.commit();
    }
    // The command's status, after the trace was put in place: a trace that could not be written
    // turns a success into a failure.
    int finish(int status) {
        if (const std::string e = trace.commit(); !e.empty()) {
            fail(e);
            if (status == 0) status = kExitFailure;
        }
        return status;
    }
};

// The format of an input: --input-type, else its name (raw names are raw samples; any other
// name, and standard input, a voice file, as the program's Open takes a name of the VOC type).
FileType inputTypeOf(const ToolOptions& o, const std::string& path) {
    if (o.inputType) return *o.inputType;
    const std::optional<FileType> named = path == "-" ? std::nullopt : tools::typeOfName(path);
    return named == FileType::Raw ? FileType::Raw : FileType::Voc;
}

// The format of an output: --type, else its extension; empty when neither names one.
std::optional<FileType> outputTypeOf(const ToolOptions& o, const std::string& path) {
    if (o.type) return o.type;
    return path == "-" ? std::nullopt : tools::typeOfName(path);
}

std::string extensionShown(const std::string& path) {
    const std::string ext = tools::extensionOf(path);
    return ext.empty() ? "a name without an extension" : "." + ext;
}

// The card's configuration: --card, else PARVANE_CARD or machine.ini (whose errors are a warning
// and give the defaults, as for the program).
card::CardConfig cardConfig(const ToolOptions& o) {
    if (o.card) return *o.card;
    const card::CardConfigResult r = card::loadCardConfig();
    if (!r.error.empty()) note(r.error);
    return r.config;
}

// A voice file's header as the program checks it (the check word of its version, in 26 bytes),
// before the rest of the file is read: "" or the error line.
std::string voiceHeadFault(const std::string& name, std::span<const uint8_t> head) {
    static_assert(tools::kHeadBytes == voice::kHeaderSize);
    if (head.size() < voice::kHeaderSize) return name + ": " + voice::kHeaderCut;
    const auto word = [&](uint32_t at) { return uint16_t(head[at] | head[at + 1] << 8); };
    const voice::VocHeader header{word(voice::kHeaderSizeOffset), word(voice::kVersionOffset),
                                  word(voice::kCheckWordOffset)};
    return header.hasValidCheckWord() ? std::string() : name + ": " + voice::kBadHeader;
}

tools::ChainSummary summaryOf(VocSession& session) {
    const app::AppState& app = session.app();
    return tools::describeImage(session.memory(), app.imageStart, app.imageLength,
                                app::offsetInImage(app.firstBlock), session.writerSlip());
}

// Gives raw samples in memory a rate as the record format dialog gives the data in memory one:
// clamped to 3906 ... 22222 Hz, then the time constant of that rate into the voice block.
// Returns the rate the card plays.
uint32_t setRawRate(VocSession& session, uint32_t asked) {
    const uint32_t rate = std::clamp(asked, kLowestRate, kHighestPlayRate);
    const uint8_t tc = voice::timeConstantForRate(rate);
    session.memory().write8(pc::hugeAdvance(session.app().firstBlock, voice::kTimeConstantOffset),
                            tc);
    session.app().sampleRate = int32_t(voice::rateForTimeConstant(tc));
    return voice::rateForTimeConstant(tc);
}

// Reads the input into a new session (with the card of the options when `withCard`); then
// --rate for raw samples, and the notes on blocks the card does not play as meant. A file with a
// writer's slip (SoX's type-9 length) is read as meant only when `describeOnly`: every other
// command refuses it with the reason the card cannot play it. 0 or the exit status.
int load(Job& job, const std::string& path, bool withCard, bool rateIsRecording = false,
         bool describeOnly = false) {
    const ToolOptions& o = job.options;
    job.rawInput = inputTypeOf(o, path) == FileType::Raw;
    if (o.rate && !job.rawInput && !rateIsRecording)
        return fail("--rate sets the rate of raw samples; " +
                        (path == "-" ? std::string("standard input") : path) +
                        " is a voice file with its own rates",
                    kExitUsage);
    // Raw samples were read as a voice file because nothing said they are raw.
    const std::string rawHint =
        o.inputType                ? ""
        : path == "-"              ? " (raw samples on standard input need --input-type snd)"
        : !tools::typeOfName(path) ? " (raw samples need a .snd, .raw or .u8 name, or --input-type "
                                     "snd)"
                                   : "";
    // A voice file's header is checked as soon as it is in: another program's sound file is
    // named as what it is, with the command that reads it, and anything else that is no voice
    // file is refused before more is read.
    const auto voiceHead = [&](const std::string& name, std::span<const uint8_t> head) {
        if (const std::optional<std::string> kind = tools::soundFileKind(head))
            return path == "-"
                       ? "standard input is " + *kind +
                             ", not a voice file; parvane-voc convert FILE OUT.voc makes "
                             "one of the file, recorded through the card"
                       : path + " is " + *kind + ", not a voice file; parvane-voc convert " + path +
                             " " + renamed(path, ".voc") +
                             " makes one of it, recorded through the card";
        const std::string fault = voiceHeadFault(name, head);
        return fault.empty() ? fault : fault + rawHint;
    };
    // Raw samples are read no further than one voice block can carry, and one byte more, for the
    // program to refuse.
    std::string error;
    job.input = job.rawInput
                    ? tools::InputFile::open(path, error, {}, uint64_t(voice::kMaxVoiceSamples) + 1)
                    : tools::InputFile::open(path, error, voiceHead);
    if (!job.input) return fail(error);
    std::optional<card::CardConfig> config;
    if (withCard) config = cardConfig(o);
    job.session = std::make_unique<VocSession>(
        config, uint32_t(std::min<uint64_t>(job.input->size(), 0xFFFF0000u)));
    const std::string refused = job.session->loadInput(*job.input, !job.rawInput);
    if (refused.rfind("cannot read", 0) == 0) return fail(refused);
    if (!refused.empty())
        return fail(job.input->name() + ": " + refused +
                    (refused.rfind(voice::kBadHeader, 0) == 0 ? rawHint : ""));
    if (job.rawInput && o.rate && !rateIsRecording) {
        const uint32_t played = setRawRate(*job.session, *o.rate);
        if (played != *o.rate)
            note("note: raw samples play at " + rateText(played) + ", the card's rate for " +
                 rateText(*o.rate));
    }
    if (!job.rawInput) {
        const tools::ChainSummary summary = summaryOf(*job.session);
        if (!summary.cannotPlay.empty() && !describeOnly)
            return fail(job.input->name() + ": " + summary.cannotPlay);
        if (!o.json)
            for (const std::string& n : summary.notes) note(n);
    }
    return 0;
}

// The trace, the DOS memory, the card's settings and Initialise, as the program starts its
// sound system. 0 or the exit status; `initResult` gets Initialise's result when asked for, and
// a failure is then the caller's to report.
int startCard(Job& job, uint16_t* initResult = nullptr) {
    const ToolOptions& o = job.options;
    if (o.trace) {
        if (std::string e = job.trace.open(*o.trace); !e.empty()) return fail(e);
        job.session->traceTo(&job.trace);
    }
    const tools::SoundSystemStart start = job.session->startSoundSystem({o.irqLine, o.basePort});
    if (!start.hasDosMemory)
        return fail(start.message.empty() ? std::string(app::kNoDosMemory) : start.message);
    if (initResult) {
        *initResult = start.initialiseResult;
        return 0;
    }
    if (!start.isReady())
        return fail(start.message.empty() ? "the driver refused Initialise" : start.message);
    if (!job.session->card()) return fail("no card in the machine");
    return 0;
}

std::optional<pc::Nanoseconds> playingTime(VocSession& session) {
    const std::optional<uint64_t> us = summaryOf(session).microseconds;
    if (!us) return std::nullopt;
    return pc::Nanoseconds(*us) * pc::kMicrosecond;
}

int commandInfo(const ToolOptions& o, const std::vector<std::string>& operands) {
    Job job(o);
    if (int status = load(job, operands[0], false, false, true)) return status;
    VocSession& session = *job.session;
    const tools::ChainSummary summary = summaryOf(session);
    const std::string& name = job.input->name();
    if (o.json) {
        std::fputs(tools::summaryJson(summary, name, job.input->size(), job.rawInput).c_str(),
                   stdout);
        return 0;
    }
    if (job.rawInput) {
        const uint8_t tc = session.memory().read8(
            pc::hugeAdvance(session.app().firstBlock, voice::kTimeConstantOffset));
        std::printf("%s: raw samples, %llu bytes, played as one voice data block at %u Hz (time "
                    "constant %u), "
                    "8 bits unpacked\n",
                    name.c_str(), (unsigned long long)job.input->size(),
                    voice::rateForTimeConstant(tc), tc);
    } else {
        std::printf("%s: voice file, %u bytes\n", name.c_str(), session.app().imageLength);
        for (const std::string& line : summary.lines) std::printf("%s\n", line.c_str());
        std::string rates;
        for (uint32_t rate : summary.rates) rates += (rates.empty() ? "" : ", ") + rateText(rate);
        if (!rates.empty()) std::printf("rates: %s\n", rates.c_str());
    }
    if (summary.seconds)
        std::printf("playing time: %.3f s, %llu samples\n", *summary.seconds,
                    (unsigned long long)summary.samples);
    else
        std::printf("playing time: endless (a repeat loop with count 0xFFFF)\n");
    return 0;
}

// What a render writes: raw bytes, a WAV or FLAC file, or both raw bytes and a WAV (OUT.u8 and
// OUT.wav for a name without an extension).
struct RenderTargets {
    std::optional<std::string> raw, wav;
    bool flac = false; // the WAV is written again as FLAC
};

std::optional<RenderTargets> renderTargets(const ToolOptions& o, const std::string& out,
                                           std::string& error) {
    const std::optional<FileType> type =
        out == "-" && !o.type ? FileType::Wav : outputTypeOf(o, out);
    RenderTargets t;
    if (type == FileType::Raw)
        t.raw = out;
    else if (tools::isSoundFile(type))
        t.wav = out, t.flac = type == FileType::Flac;
    else if (!type && tools::extensionOf(out).empty())
        t = RenderTargets{out + ".u8", out + ".wav"};
    else {
        error = type == FileType::Voc
                    ? "render writes what the card played, as .wav, .flac or raw samples; convert "
                      "writes voice files"
                    : "render writes .wav or .flac files or raw .u8, .raw or .snd samples, not " +
                          extensionShown(out) + " (or give --type)";
        return std::nullopt;
    }
    return t;
}

// The distinct rates of a render's runs, in the order they first played.
std::vector<uint32_t> ratesPlayed(const tools::RenderSink& sink) {
    std::vector<uint32_t> rates;
    for (const tools::RenderSink::RateRun& run : sink.runs())
        if (std::find(rates.begin(), rates.end(), run.rateHz) == rates.end())
            rates.push_back(run.rateHz);
    return rates;
}

// Renders the job's loaded file into `sink`, with the limit and Break loop of the options.
tools::RunOutcome renderInto(Job& job, card::SampleSink& sink, const std::string& verb) {
    const ToolOptions& o = job.options;
    tools::RunPlan plan;
    const std::optional<pc::Nanoseconds> length = playingTime(*job.session);
    // A chain that ends plays to its end: the limit then only guards against a run that never
    // ends, well beyond the chain's own playing time (a card that cannot keep a rate plays slower).
    if (o.seconds)
        plan.limit = *o.seconds;
    else if (length)
        plan.limit = std::max(plan.limit, 3 * *length + 60 * pc::kSecond);
    plan.breakLoopAt = o.breakLoopAt;
    plan.breakMode = o.breakMode;
    tools::ProgressLine progress(verb, o.seconds ? o.seconds : length, o.quiet);
    plan.cancelled = [] { return StopSignals::stopped(); };
    plan.progress = [&](pc::Nanoseconds elapsed) { progress.show(elapsed); };
    card::SoundCard* card = job.session->card();
    card->setSink(&sink);
    const tools::RunOutcome outcome = tools::runVoice(*job.session, plan);
    card->setSink(nullptr);
    return outcome;
}

int renderTo(Job& job, const RenderTargets& targets) {
    const std::string& name = job.input->name();
    for (const std::optional<std::string>& t : {targets.raw, targets.wav}) {
        if (!t) continue;
        if (std::string e = job.outputs.add(*t); !e.empty()) return fail(e);
        if (*t == "-") job.say = stderr;
    }
    if (int status = startCard(job)) return status;

    // The outputs in the order they were added: the raw bytes first. A FLAC file is made from a
    // WAV of the render's own, once that is complete.
    std::string error;
    tools::RenderSink::Target raw, wav;
    size_t k = 0;
    if (targets.raw)
        raw = {job.outputs.contentFile(k, error), *targets.raw, job.outputs.writesInTarget(k)}, ++k;
    int wavScratch = -1;
    struct Closed {
        int& fd;
        ~Closed() {
            if (fd >= 0) ::close(fd);
        }
    } closed{wavScratch};
    if (targets.wav && targets.flac) {
        const std::string wavPath = job.outputs.scratchPath("render.wav", error);
        if (!wavPath.empty()) {
            wavScratch = ::open(wavPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (wavScratch < 0) error = "cannot write " + wavPath + ": " + std::strerror(errno);
        }
        wav = {wavScratch, wavPath};
    } else if (targets.wav) {
        wav = {job.outputs.contentFile(k, error), *targets.wav, job.outputs.writesInTarget(k)};
    }
    if (!error.empty()) return fail(error);
    tools::RenderSink sink(raw, wav);
    StopSignals signals;
    const tools::RunOutcome outcome = renderInto(job, sink, "rendering");
    if (outcome.startResult != 0) return fail("the driver refused Start output");
    if (outcome.wasCancelled) {
        job.line("render stopped at " + emulatedTime(outcome.elapsed) + "; nothing written");
        return StopSignals::exitStatus();
    }
    if (sink.samples() == 0) return fail(name + ": the card played nothing of it; nothing written");
    if (std::string e = sink.finish(); !e.empty()) return fail(e);
    if (targets.wav && targets.flac) {
        const int fd = job.outputs.contentFile(k, error);
        if (fd < 0) return fail(error);
        if (std::string e = audio::copyWavAsFlac(wavScratch, wav.name, fd, *targets.wav);
            !e.empty())
            return fail(e);
    }
    if (std::string e = job.commit(); !e.empty()) return fail(e);

    // Raw bytes hold no rate: one that changed is said, as every rate is in the summary.
    const std::vector<uint32_t> rates = ratesPlayed(sink);
    if (targets.raw && rates.size() > 1)
        note("note: " + (*targets.raw == "-" ? std::string("standard output") : *targets.raw) +
             " holds the samples as played, at " + ratesText(rates) +
             " in turn: raw samples keep no rate");
    std::string breakLoop;
    if (outcome.breakLoopCalled)
        breakLoop = outcome.breakLoopResult == 0 ? ", loop broken" : ", Break loop: not in a loop";
    job.line(std::to_string(sink.samples()) + " samples played at " + ratesText(rates) + " in " +
             emulatedTime(outcome.elapsed) + breakLoop);
    if (outcome.reachedLimit)
        job.line("note: stopped at " + emulatedTime(outcome.elapsed) +
                 (playingTime(*job.session) ? "" : "; the file loops without end"));
    return 0;
}

int commandRender(const ToolOptions& o, const std::vector<std::string>& operands) {
    std::string error;
    const std::optional<RenderTargets> targets = renderTargets(o, operands[1], error);
    if (!targets) return fail(error, kExitUsage);
    if (int status = refuseTerminal(operands[1], "render",
                                    targets->raw    ? "out.u8"
                                    : targets->flac ? "out.flac"
                                                    : "out.wav"))
        return status;
    Job job(o);
    if (int status = load(job, operands[0], true)) return status;
    return job.finish(renderTo(job, *targets));
}

// What of a run on the host's device went to no device: the time without a stream (an outage of
// the sound server, or none yet at the start), and whether a stream was lost while it ran.
struct Unheard {
    pc::Nanoseconds time = 0;
    bool lost = false;
    // ", 1.250 s of it to no device (the sound server was away)", or "" when all was heard.
    std::string text(const std::string& what, pc::Nanoseconds elapsed) const {
        if (time <= 0) return "";
        return ", " + tools::secondsText(std::min(time, elapsed)) + " " + what +
               (lost ? " (the sound server was away)" : " (no sound server)");
    }
};
Unheard unheardOf(const audio::Device* device) {
    if (device == nullptr) return {};
    const uint64_t frames = device->framesWithoutDevice();
    return {audio::samplesToTime(frames, device->rateHz()), device->losses() > 0};
}

int commandPlay(const ToolOptions& o, const std::vector<std::string>& operands) {
    Job job(o);
    if (int status = load(job, operands[0], true)) return status;
    if (int status = startCard(job)) return job.finish(status);
    VocSession& session = *job.session;
    card::SoundCard* card = session.card();

    // Callbacks and the pacer's lead are sized for a tool that only plays: a tenth of a second,
    // so that the device's thread wakes seldom and Ctrl-C is still heard at once.
    audio::DeviceConfig config;
    config.bufferFrames = 1024;
    config.latencyMs = 50;
    config.keepTrying = true;
    config.note = note;
    audio::HostStream host = audio::HostStream::open(audio::Direction::Output, config);
    if (!host.note().empty()) note(host.note() + "; " + host.fallback());
    card->setSink(&host.sink());
    audio::Pacer::Config pacing;
    pacing.lead = 100 * pc::kMillisecond;
    audio::Pacer pacer(session.machine(), &host.paced(), pacing);
    StopSignals signals;
    const std::optional<pc::Nanoseconds> length = playingTime(session);
    tools::RunPlan plan;
    plan.limit = o.seconds ? *o.seconds : pc::kNever / 2;
    plan.breakLoopAt = o.breakLoopAt;
    plan.breakMode = o.breakMode;
    plan.pacer = &pacer;
    tools::ProgressLine progress("playing", o.seconds ? o.seconds : length, o.quiet);
    plan.cancelled = [] { return StopSignals::stopped(); };
    plan.progress = [&](pc::Nanoseconds elapsed) { progress.show(elapsed); };
    const tools::RunOutcome outcome = tools::runVoice(session, plan);
    // What is queued for the device plays out before the tool ends (a second at the most).
    for (int i = 0; !StopSignals::stopped() && !pacer.reached(session.machine().now()) && i < 100;
         ++i)
        usleep(10000);
    card->setSink(nullptr);
    progress.clear();
    if (outcome.startResult != 0) return job.finish(fail("the driver refused Start output"));
    const Unheard unheard = unheardOf(host.device());
    job.line("played " + emulatedTime(outcome.elapsed) +
             unheard.text("of it to no device", outcome.elapsed) +
             (outcome.wasCancelled ? " (stopped)" : ""));
    if (outcome.wasCancelled) return job.finish(StopSignals::exitStatus());
    return job.finish(unheard.lost ? kExitFailure : 0);
}

// What --from gives the card's input, and for how long it lasts when it is a file.
struct RecordSource {
    std::unique_ptr<card::SampleSource> source;
    std::unique_ptr<audio::DeviceSource> device;
    std::optional<pc::Nanoseconds> length;
    std::optional<uint32_t> samples; // a file's length in samples at the card's rate
};

// A voice file as a recording's source: what the card plays of it, rendered on a card of its
// own at the defaults and kept as a WAV file, which the recording's card then hears.
int renderVoiceSource(const ToolOptions& record, const std::string& path,
                      tools::OutputFiles& scratch, std::string& wavPath) {
    ToolOptions o;
    o.quiet = true;
    o.card = card::CardConfig{};
    o.irqLine = o.card->irqLine.value_or(3);
    o.basePort = o.card->basePort;
    o.inputType = FileType::Voc;
    o.seconds = record.seconds;
    Job job(o);
    if (int status = load(job, path, true)) return status;
    if (int status = startCard(job)) return status;
    std::string error;
    wavPath = scratch.scratchPath("from.wav", error);
    if (wavPath.empty()) return fail(error);
    const int fd = ::open(wavPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail("cannot write " + wavPath + ": " + std::strerror(errno));
    tools::RenderSink sink({}, {fd, wavPath});
    const tools::RunOutcome outcome = renderInto(job, sink, "reading");
    std::string e = sink.finish();
    ::close(fd);
    if (outcome.startResult != 0) return fail("the driver refused Start output");
    if (sink.samples() == 0)
        return fail(job.input->name() + ": the card plays nothing of it to record");
    if (!e.empty()) return fail(e);
    return 0;
}

// A --from file or the tone; the host's input device is opened once the card has started, so
// that no thread of the sound server's runs while the start-up stands in for WIN.INI.
int openRecordSource(const ToolOptions& o, uint32_t rate, RecordSource& s,
                     tools::OutputFiles& scratch) {
    if (!o.from) return 0;
    const std::string& from = *o.from;
    if (from == "tone") {
        s.source = std::make_unique<card::ToneSource>(440.0, 100.0);
        return 0;
    }
    const std::optional<FileType> type = tools::typeOfName(from);
    std::string error;
    if (type == FileType::Raw) {
        std::unique_ptr<card::RawFileSource> raw = card::RawFileSource::open(from, error);
        if (!raw) return fail(error);
        std::error_code ec;
        const uintmax_t bytes = std::filesystem::file_size(from, ec);
        if (!ec) {
            s.length = pc::Nanoseconds(double(bytes) * 1e9 / rate);
            s.samples = uint32_t(std::min<uintmax_t>(bytes, UINT32_MAX));
        }
        s.source = std::move(raw);
        return 0;
    }
    std::string wavPath = from;
    if (type == FileType::Voc && soundFileKindOf(from).empty())
        if (int status = renderVoiceSource(o, from, scratch, wavPath)) return status;
    audio::Opened<audio::WavFileSource> wav = audio::WavFileSource::open(wavPath);
    if (!wav)
        return fail(type == FileType::Voc ? "cannot read back what " + from + " plays: " + wav.error
                                          : wav.error);
    const double frames = double(wav.value->reader().length());
    s.length = pc::Nanoseconds(frames * 1e9 / wav.value->reader().rateHz());
    s.samples = uint32_t(
        std::min(std::round(frames * rate / wav.value->reader().rateHz()), double(UINT32_MAX)));
    s.source = std::move(wav.value);
    return 0;
}

int commandRecord(const ToolOptions& o, const std::vector<std::string>& operands) {
    const std::string& out = operands[0];
    std::error_code ec;
    if (out != "-" && std::filesystem::is_directory(out, ec))
        return fail("cannot write " + out + ": it is a directory; record writes a file, as " +
                    (out.back() == '/' ? out : out + "/") + "take.voc");
    const std::optional<FileType> type =
        out == "-" && !o.type ? FileType::Voc : outputTypeOf(o, out);
    if (tools::isSoundFile(type))
        return fail("record writes a voice file or raw samples, not " + extensionOfType(*type) +
                        " (render makes .wav and .flac files)",
                    kExitUsage);
    if (!type)
        return fail("record writes .voc files or raw .snd, .raw or .u8 samples, not " +
                        extensionShown(out) + " (or give --type)",
                    kExitUsage);
    if (int status = refuseTerminal(out, "record", type == FileType::Raw ? "take.snd" : "take.voc"))
        return status;
    const uint32_t asked = o.rate.value_or(kRawRate);
    const uint32_t rate = std::clamp(asked, kLowestRate, kHighestStartRate);
    const uint32_t cardRate = voice::rateForTimeConstant(voice::timeConstantForRate(rate));

    tools::OutputFiles scratch; // a voice file's sound, for --from
    RecordSource source;
    if (int status = openRecordSource(o, cardRate, source, scratch)) return status;

    Job job(o);
    if (std::string e = job.outputs.add(out); !e.empty()) return fail(e);
    if (out == "-") job.say = stderr;
    job.session = std::make_unique<VocSession>(cardConfig(o), 0);
    if (int status = startCard(job)) return job.finish(status);
    if (!o.from) {
        audio::DeviceConfig config;
        config.note = note;
        audio::Opened<audio::DeviceSource> opened = audio::DeviceSource::open(config);
        if (!opened)
            return job.finish(
                fail(opened.error + "; --from tone or --from FILE records without one"));
        source.device = std::move(opened.value);
    }
    VocSession& session = *job.session;
    card::SoundCard* card = session.card();
    card->setSource(source.device ? static_cast<card::SampleSource*>(source.device.get())
                                  : source.source.get());
    if (!voice::createVoiceBuffer(session.app(), session.context()))
        return job.finish(fail(voice::kNoMemory));
    std::optional<audio::Pacer> pacer;
    if (source.device) pacer.emplace(session.machine(), source.device.get());
    StopSignals signals;

    tools::RunPlan plan;
    plan.direction = driver::Direction::Input;
    plan.inputRate = uint16_t(rate);
    plan.limit = o.seconds ? *o.seconds : source.length.value_or(kDefaultRecording);
    if (!o.seconds && source.samples.value_or(0) > 0) {
        // A file is recorded whole. The driver's pauses between its chunks make N samples last a
        // little longer than N periods, so the run may go on a little past the file's length,
        // into a buffer that takes the file's samples and no more: the capacity Start input is
        // given counts the block's header and the terminator besides the samples.
        plan.limit += plan.limit / 100 + 50 * pc::kMillisecond;
        const uint64_t whole = uint64_t(*source.samples) + voice::kVoiceSamplesOffset + 1;
        session.app().imageLength = uint32_t(std::min<uint64_t>(session.app().imageLength, whole));
    }
    plan.pacer = pacer ? &*pacer : nullptr;
    tools::ProgressLine progress("recording", plan.limit, o.quiet);
    plan.cancelled = [] { return StopSignals::stopped(); };
    plan.progress = [&](pc::Nanoseconds elapsed) { progress.show(elapsed); };
    session.call(driver::DriverFunction::Speaker, 0);
    const tools::RunOutcome outcome = tools::runVoice(session, plan);
    card->setSource(nullptr);
    session.call(driver::DriverFunction::Speaker, 1);
    progress.clear();
    if (outcome.startResult != 0) return job.finish(fail("the driver refused Start input"));
    voice::sealRecording(session.app(), session.context());
    session.app().hasVoiceData = 1;

    const std::vector<uint8_t> image = session.imageBytes(type == FileType::Voc);
    std::string error;
    const std::string staged = job.outputs.stagingPath(0, error);
    if (staged.empty()) return job.finish(fail(error));
    if (std::string e = tools::writeHostFile(staged, image.data(), image.size()); !e.empty())
        return job.finish(fail(e));
    if (std::string e = job.commit(); !e.empty()) return job.finish(fail(e));
    const uint8_t tc = session.memory().read8(
        pc::hugeAdvance(session.app().firstBlock, voice::kTimeConstantOffset));
    const uint32_t used = voice::rateForTimeConstant(tc);
    const Unheard unheard = unheardOf(source.device ? &source.device->device() : nullptr);
    std::string silent = unheard.text("of it silence", outcome.elapsed);
    if (silent.empty() && source.device && source.device->starved())
        silent = ", silence where the sound input delivered nothing";
    job.line(std::to_string(session.app().imageLength - voice::kFramingSize) +
             " samples recorded at " + rateText(used) +
             (used != asked ? " (the card's rate for " + rateText(asked) + ")" : "") + " in " +
             emulatedTime(outcome.elapsed) + silent + (outcome.wasCancelled ? " (stopped)" : ""));
    if (outcome.wasCancelled) return job.finish(StopSignals::exitStatus());
    return job.finish(unheard.lost ? kExitFailure : 0);
}

// Whether the terminator follows a voice file's first block.
bool endsAfterFirstBlock(VocSession& session) {
    const pc::Memory& memory = session.memory();
    const app::AppState& app = session.app();
    const pc::FarPtr next =
        pc::hugeAdvance(app.firstBlock, voice::readBlockHeader(memory, app.firstBlock).span());
    return app::offsetInImage(next) < app.imageLength &&
           voice::readBlockHeader(memory, next).isTerminator();
}

// The first block's pack code, when it is a voice data block.
std::optional<uint8_t> firstBlockPacking(VocSession& session) {
    if (!voice::firstBlockIsVoiceData(session.app())) return std::nullopt;
    return session.memory().read8(
        pc::hugeAdvance(session.app().firstBlock, voice::kPackCodeOffset));
}

// Whether a voice file's chain is one voice data block of unpacked 8-bit samples and its
// terminator: the card plays those bytes as they are, so they are what a render would give.
bool holdsOnlyPlainSamples(VocSession& session) {
    return firstBlockPacking(session) == uint8_t(voice::PackCode::Unpacked8) &&
           endsAfterFirstBlock(session);
}

// Writes `bytes` as the job's one output, with the line that says what was written.
int writeConverted(Job& job, const std::string& out, const std::vector<uint8_t>& bytes,
                   const char* what) {
    if (std::string e = job.outputs.add(out); !e.empty()) return fail(e);
    if (out == "-") job.say = stderr;
    std::string error;
    const std::string staged = job.outputs.stagingPath(0, error);
    if (staged.empty()) return fail(error);
    if (std::string e = tools::writeHostFile(staged, bytes.data(), bytes.size()); !e.empty())
        return fail(e);
    if (std::string e = job.commit(); !e.empty()) return fail(e);
    job.line(std::to_string(bytes.size()) + " " + what + " written");
    return 0;
}

// The first voice block's bytes as they are stored, as the program saves a .SND file, with a
// note on what that leaves out or does not decode.
int convertStored(Job& job, const std::string& out) {
    VocSession& session = *job.session;
    const std::vector<uint8_t> bytes = session.imageBytes(false);
    const std::optional<uint8_t> pack = firstBlockPacking(session);
    if (!pack)
        return fail(job.input->name() +
                    ": the first block holds no voice data to keep as raw samples");
    const std::string shown = out == "-" ? "standard output" : out;
    if (*pack >= uint8_t(voice::PackCode::Packed4) && *pack <= uint8_t(voice::PackCode::Packed2))
        note("note: the first block is packed (" + tools::packName(*pack) + "): " + shown +
             " holds its bytes as stored, which are not samples");
    if (!endsAfterFirstBlock(session))
        note("note: " + shown + " holds the first block only; the blocks after it are left out");
    return writeConverted(job, out, bytes, job.rawInput ? "samples" : "bytes");
}

// By OUT's type: a voice file is the program's own image (raw samples become one voice data
// block, as the program loads a .SND file; a voice file is copied); raw samples from a voice file
// are what the card plays of its whole chain, as a render writes them (a chain of one unpacked
// block gives its bytes as they are, which is the same), or with --stored the first block's bytes
// as the program saves a .SND file; .wav and .flac by a render; from a sound file (.wav, .flac, or
// another the sound library reads) by a recording through the card, as `record --from` does.
int commandConvert(const ToolOptions& o, const std::vector<std::string>& operands) {
    const std::string& in = operands[0];
    const std::string& out = operands[1];
    const std::optional<FileType> outType = outputTypeOf(o, out);
    if (!outType)
        return fail(out == "-"
                        ? "convert to standard output needs --type voc, snd, wav or flac"
                        : "convert writes .voc, .wav, .flac, or raw .snd, .raw or .u8 files, not " +
                              extensionShown(out) + " (or give --type)",
                    kExitUsage);
    auto refuse = [&](std::initializer_list<std::pair<bool, const char*>> unused,
                      const std::string& path) {
        for (const auto& [given, name] : unused)
            if (given) return fail("convert " + path + " does not use " + name, kExitUsage);
        return 0;
    };
    if (int status = refuseTerminal(out, "convert", "out" + extensionOfType(*outType)))
        return status;
    // A sound file is known by its name, else by its first bytes.
    std::string fromSound;
    if (!o.inputType && in != "-") {
        if (tools::isSoundFile(tools::typeOfName(in)))
            fromSound = "." + tools::extensionOf(in);
        else
            fromSound = soundFileKindOf(in);
    }
    if (!fromSound.empty()) {
        if (tools::isSoundFile(outType))
            return fail("convert from " + fromSound + " writes a voice file or raw samples",
                        kExitUsage);
        if (int status = refuse({{o.stored, "--stored"}}, "from " + fromSound)) return status;
        ToolOptions record = o;
        record.from = in;
        record.type = outType;
        return commandRecord(record, {out});
    }
    if (tools::isSoundFile(outType)) {
        if (int status = refuse({{o.stored, "--stored"}}, "to " + extensionOfType(*outType)))
            return status;
        return commandRender(o, operands);
    }

    const bool toVoc = outType == FileType::Voc;
    const bool rawIn = inputTypeOf(o, in) == FileType::Raw;
    if (toVoc || rawIn || o.stored) {
        if (int status = refuse({{toVoc && o.stored, "--stored"}}, "to a voice file"))
            return status;
        if (int status = refuse({{o.card.has_value(), "--card"},
                                 {o.irqLine.has_value(), "--irq"},
                                 {o.basePort.has_value(), "--port"},
                                 {o.trace.has_value(), "--trace"},
                                 {o.seconds.has_value(), "--seconds"}},
                                o.stored ? std::string("--stored")
                                         : std::string("between voice files and raw samples")))
            return status;
        Job job(o);
        if (int status = load(job, in, false)) return status;
        if (!toVoc) return convertStored(job, out);
        return writeConverted(job, out, job.session->imageBytes(true), "bytes");
    }

    // A voice file to raw samples: what the card plays.
    Job job(o);
    if (int status = load(job, in, true)) return status;
    const bool asRendered = o.card || o.irqLine || o.basePort || o.trace || o.seconds;
    if (!asRendered && holdsOnlyPlainSamples(*job.session))
        return writeConverted(job, out, job.session->imageBytes(false), "samples");
    RenderTargets targets;
    targets.raw = out;
    return job.finish(renderTo(job, targets));
}

#if defined(PARVANE_WAVEFORM_HELPER)
// The waveform command runs in the helper, this tool with Qt, which would slow every other
// command's start: beside this program in a build, in PARVANE_WAVEFORM_HELPER_DIR (relative to
// it) once installed. Returns only when neither could be started.
int handToWaveformHelper(char** argv) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        for (const std::filesystem::path& dir :
             {self.parent_path(), self.parent_path() / PARVANE_WAVEFORM_HELPER_DIR})
            ::execv((dir / PARVANE_WAVEFORM_HELPER).c_str(), argv);
    return fail(std::string("the waveform command needs ") + PARVANE_WAVEFORM_HELPER +
                ", which is not installed");
}
#elif defined(PARVANE_WAVEFORM)
int commandWaveform(const ToolOptions& o, const std::vector<std::string>& operands) {
    const std::string& out = operands[1];
    if (out != "-" && tools::extensionOf(out) != "png")
        return fail("waveform draws a .png picture, not " + extensionShown(out), kExitUsage);
    if (int status = refuseTerminal(out, "waveform", "view.png")) return status;
    Job job(o);
    if (int status = load(job, operands[0], false)) return status;
    VocSession& session = *job.session;
    if (!voice::firstBlockIsVoiceData(session.app()))
        return fail(job.input->name() +
                    ": the first block is not a voice data block; the main window shows "
                    "its notice instead of a waveform");
    if (std::string e = job.outputs.add(out); !e.empty()) return fail(e);
    std::string error;
    const std::string staged = job.outputs.stagingPath(0, error);
    if (staged.empty()) return fail(error);
    tools::PictureSize size;
    if (o.size) size = {o.size->first, o.size->second};
    if (std::string e = tools::drawWaveformPicture(staged, size); !e.empty()) return fail(e);
    if (std::string e = job.commit(); !e.empty()) return fail(e);
    return 0;
}
#endif

// Probe's status for Initialise's result: 0, or 10 + the result (11 "Voice card fails!", 12
// "I/O read-write fails!", 13 "IRQ for DMA fails!"), apart from the usage error and the others.
int probeStatus(uint16_t result) {
    if (result == 0) return 0;
    return result <= 3 ? kExitProbeBase + result : kExitFailure;
}

const char* initialiseText(uint16_t result) {
    const char* text = app::initialiseFailureText(result);
    return text ? text : "the driver refused Initialise";
}

void printDriverVersion(const driver::DriverContext& c) {
    std::printf("CT-VOICE for Protected Mode, version %u.%02u\n", c.driverVersion >> 8,
                c.driverVersion & 0xFF);
}

// How far Initialise got before its result: its steps run reset and identification (2), the
// version (1), then the interrupt test (3).
int initialiseProgress(uint16_t result) {
    switch (result) {
    case 0:
        return 4;
    case 3:
        return 3;
    case 1:
        return 2;
    default:
        return 1;
    }
}

// Initialise at every line and port that the Hardware settings dialog offers, each on a machine
// of its own with the card of the options, its settings standing in for WIN.INI's keys as
// --irq and --port do (the user's WIN.INI is only read).
int probeScan(const ToolOptions& o) {
    if (o.irqLine || o.basePort || o.trace)
        return fail("probe --scan tries every line and port: it takes no --irq, --port or --trace",
                    kExitUsage);
    const card::CardConfig config = cardConfig(o);
    constexpr int kPorts = settings::kLastPortButton - settings::kFirstPortButton + 1;
    std::vector<std::pair<uint16_t, uint8_t>> answered;
    uint16_t furthest = 2;
    bool versionShown = false;
    for (int k = 0; k < kPorts; ++k) {
        const uint16_t port = uint16_t(settings::kFirstPort + k * settings::kPortStep);
        for (const uint8_t line : settings::kIrqChoices) {
            ToolOptions one;
            one.irqLine = line;
            one.basePort = port;
            Job job(one);
            job.session = std::make_unique<VocSession>(config, 0);
            uint16_t result = 0;
            if (int status = startCard(job, &result)) return status;
            if (!versionShown) printDriverVersion(job.session->context());
            versionShown = true;
            if (result == 0) {
                std::printf("port 0x%x, IRQ %u: the card answered\n", port, line);
                answered.emplace_back(port, line);
            } else {
                std::printf("port 0x%x, IRQ %u: %s (result %u)\n", port, line,
                            initialiseText(result), result);
            }
            if (initialiseProgress(result) > initialiseProgress(furthest)) furthest = result;
        }
    }
    if (answered.empty()) {
        std::printf("the card answered at no line and port\n");
        return probeStatus(furthest);
    }
    for (const auto& [port, line] : answered)
        std::printf("the card answers at port 0x%x, IRQ %u: in WIN.INI's [%s] section, %s=%u and "
                    "%s=%u\n",
                    port, line, app::kProfileSection, app::kIrqKey, line, app::kPortKey, port);
    return 0;
}

int commandProbe(const ToolOptions& o, const std::vector<std::string>&) {
    if (o.scan) return probeScan(o);
    Job job(o);
    job.session = std::make_unique<VocSession>(cardConfig(o), 0);
    uint16_t result = 0;
    if (int status = startCard(job, &result)) return job.finish(status);
    const driver::DriverContext& c = job.session->context();
    printDriverVersion(c);
    if (result == 0)
        std::printf("the card answered at port 0x%x, IRQ %u\n", c.basePort, c.irqLine);
    else
        std::printf("%s (result %u, port 0x%x, IRQ %u)\n", initialiseText(result), result,
                    c.basePort, c.irqLine);
    return job.finish(probeStatus(result));
}

} // namespace

int main(int argc, char** argv) {
    const tools::CommandLine line =
        tools::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!line.error.empty()) return fail(line.error, kExitUsage);
    if (line.help) {
        std::fputs(line.command ? tools::commandHelp(*line.command).c_str()
                                : tools::toolHelp().c_str(),
                   stdout);
        return 0;
    }
    if (line.version) {
        std::printf("parvane-voc %s\n", PARVANE_VERSION);
        return 0;
    }
    switch (*line.command) {
    case Command::Info:
        return commandInfo(line.options, line.operands);
    case Command::Play:
        return commandPlay(line.options, line.operands);
    case Command::Render:
        return commandRender(line.options, line.operands);
    case Command::Record:
        return commandRecord(line.options, line.operands);
    case Command::Convert:
        return commandConvert(line.options, line.operands);
    case Command::Probe:
        return commandProbe(line.options, line.operands);
    case Command::Waveform:
#if defined(PARVANE_WAVEFORM_HELPER)
        return handToWaveformHelper(argv);
#elif defined(PARVANE_WAVEFORM)
        return commandWaveform(line.options, line.operands);
#else
        break;
#endif
    }
    return kExitUsage;
}
