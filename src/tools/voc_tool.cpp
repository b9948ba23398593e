// parvane-voc: the program's driver and VOC image code on the emulated PC, without a window.
//
// Commands: info, play, render, record, probe (see kUsage). Every error is one line on standard
// error and a non-zero exit status: 2 for a command line that cannot be understood, 1 for
// everything else, except probe, whose status is Initialise's result code. Files are written
// through a temporary file that replaces the target only when all of it was written.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/audio/device_source.h"
#include "platform/audio/host_stream.h"
#include "platform/audio/pacer.h"
#include "platform/audio/wav_file.h"
#include "platform/card/sample_sinks.h"
#include "platform/card/sample_sources.h"
#include "tools/spooled_sink.h"
#include "tools/voc_info.h"
#include "tools/voc_run.h"
#include "tools/voc_session.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#ifndef PARVANE_VERSION
#define PARVANE_VERSION "unknown"
#endif

namespace {

using tools::VocSession;

constexpr const char* kUsage = R"(usage: parvane-voc COMMAND [OPTIONS]

Plays, renders and records .VOC voice files through the program's own card driver on an
emulated PC with an emulated sound card.

commands:
  info FILE               the header, one line per block, and the playing time
  play FILE               play through the card to the host's sound device
  render FILE OUT         play in emulated time as fast as the machine goes and write what the
                          card's DAC played: OUT.u8 raw bytes, OUT.wav at the run's rate (48000 Hz
                          when the rate changes); another name writes both OUT.u8 and OUT.wav
  record OUT              record through the card into a .VOC file (a .snd name: raw samples)
  probe                   initialise the card and say how it answered
  convert IN OUT          between .voc and .snd files; to .wav or .u8 as render does; from .wav
                          as record --from does

options:
  --card SETTING          the emulated card's jumpers and faults (as PARVANE_CARD), e.g.
                          "port=0x240,irq=5", "none", "ident=bad", "dsp=1.02", "irq=none"
  --irq N, --port P       the driver's settings (default: WIN.INI as the program reads it, 3 and 0x220)
  --trace FILE            write every port access and interrupt to FILE, one per line
  --seconds S             render: stop at S seconds of emulated time (an endless loop: 600);
                          record: how long to record (the input file's length, else 10)
  --break-loop S[:MODE]   render: call Break loop at S seconds with MODE (0: after the pass)
  --from IN               record: IN.wav, IN.u8 (raw unsigned 8-bit at the card's rate) or "tone";
                          the host's input device when not given
  --rate R                record: sampling rate in Hz, 3906 to 12000 (8000)
  --help, --version
)";

volatile std::sig_atomic_t interrupted = 0;
void onInterrupt(int) { interrupted = 1; }

struct Options {
    std::string command;
    std::vector<std::string> operands;
    std::optional<std::string> card;
    std::optional<std::string> irq, port, trace, seconds, breakLoop, from, rate;
};

int fail(const std::string& line, int status = 1) {
    std::fprintf(stderr, "parvane-voc: %s\n", line.c_str());
    return status;
}

bool parseNumber(const std::string& text, long& value, int base = 10) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, base);
    return errno == 0 && end && *end == '\0';
}

bool parseSeconds(const std::string& text, pc::Nanoseconds& out) {
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !(s >= 0) || s > 1e7) return false;
    out = pc::Nanoseconds(s * 1e9);
    return true;
}

std::string seconds(pc::Nanoseconds t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f s", double(t) / 1e9);
    return buffer;
}

// The card's configuration: --card, else PARVANE_CARD or machine.ini (whose errors are a warning
// and give the defaults, as for the program).
std::optional<card::CardConfig> cardConfig(const Options& o, std::string& error) {
    if (o.card) {
        card::CardConfigResult r = card::parseCardSetting(*o.card);
        if (!r.error.empty()) {
            error = "--card: " + r.error;
            return std::nullopt;
        }
        return r.config;
    }
    card::CardConfigResult r = card::loadCardConfig();
    if (!r.error.empty()) std::fprintf(stderr, "parvane-voc: %s\n", r.error.c_str());
    return r.config;
}

std::optional<tools::DriverSettings> driverSettings(const Options& o, std::string& error) {
    tools::DriverSettings s = tools::driverSettingsFromProfile();
    long v = 0;
    if (o.irq) {
        if (!parseNumber(*o.irq, v) || v < 0 || v > 255) {
            error = "--irq takes a line number, 0 to 7";
            return std::nullopt;
        }
        s.irqLine = uint8_t(v);
    }
    if (o.port) {
        if (!parseNumber(*o.port, v, 0) || v < 0 || v > 0xFFFF) {
            error = "--port takes a port number, as 0x220 or 544";
            return std::nullopt;
        }
        s.basePort = uint16_t(v);
    }
    return s;
}

// A session with the card and the driver started, and the trace file open when asked for.
struct Started {
    std::unique_ptr<VocSession> session;
    std::FILE* trace = nullptr;
    ~Started() {
        if (session) session->traceTo(nullptr);
        if (trace) std::fclose(trace);
    }
};

int startSession(const Options& o, uint32_t imageBytes, Started& s, bool reportInit = true,
                 uint16_t* initResult = nullptr) {
    std::string error;
    const std::optional<card::CardConfig> config = cardConfig(o, error);
    if (!config) return fail(error, 2);
    const std::optional<tools::DriverSettings> settings = driverSettings(o, error);
    if (!settings) return fail(error, 2);
    s.session = std::make_unique<VocSession>(*config, imageBytes);
    if (o.trace) {
        s.trace = std::fopen(o.trace->c_str(), "w");
        if (!s.trace) return fail("cannot write " + *o.trace + ": " + std::strerror(errno));
        s.session->traceTo(s.trace);
    }
    const std::optional<uint16_t> init = s.session->startSoundSystem(*settings, error);
    if (!init) return fail(error);
    if (initResult) *initResult = *init;
    if (reportInit && *init != 0) return fail(tools::initialiseMessage(*init));
    return 0;
}

int loadInto(VocSession& session, const std::string& path) {
    const std::string refused = session.loadFile(path, !tools::isRawName(path));
    if (refused.rfind("cannot read", 0) == 0) return fail(refused);
    if (!refused.empty()) return fail(path + ": " + refused);
    return 0;
}

// The size of a file, for a heap that can hold it; 0 when it cannot be read (the load says why).
uint32_t fileSize(const std::string& path) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    return ec ? 0 : uint32_t(std::min<uintmax_t>(size, 0xFFFF0000u));
}

bool hasExtension(const std::string& path, const std::string& extension) {
    if (path.size() <= extension.size()) return false;
    for (size_t i = 0; i < extension.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - extension.size() + i])) != extension[i])
            return false;
    return true;
}

uint32_t firstBlockOffset(const app::AppState& app) {
    return uint32_t(app.firstBlock.selector - app.imageStart.selector) / pc::kSelectorIncrement * 0x10000 +
           app.firstBlock.offset;
}

tools::ChainSummary summaryOf(VocSession& session) {
    const app::AppState& app = session.app();
    return tools::describeImage(session.memory(), app.imageStart, app.imageLength, firstBlockOffset(app));
}

std::optional<double> playingTime(VocSession& session) { return summaryOf(session).seconds; }

int commandInfo(const Options& o) {
    if (o.operands.size() != 1) return fail("info takes one FILE", 2);
    const std::string& path = o.operands[0];
    VocSession session(std::nullopt, fileSize(path));
    if (int status = loadInto(session, path)) return status;
    const tools::ChainSummary summary = summaryOf(session);
    const uint32_t length = tools::isRawName(path) ? session.app().imageLength - voice::kFramingSize
                                                   : session.app().imageLength;
    std::printf("%s: %s, %u bytes\n", path.c_str(), tools::isRawName(path) ? "raw samples" : "voice file", length);
    for (const std::string& line : summary.lines) std::printf("%s\n", line.c_str());
    std::string rates;
    for (uint32_t rate : summary.rates) rates += (rates.empty() ? "" : ", ") + std::to_string(rate) + " Hz";
    if (!rates.empty()) std::printf("rates: %s\n", rates.c_str());
    if (summary.seconds)
        std::printf("playing time: %.3f s, %llu samples\n", *summary.seconds,
                    (unsigned long long)summary.samples);
    else
        std::printf("playing time: endless (a repeat loop with count 0xFFFF)\n");
    return 0;
}

int commandRender(const Options& o) {
    if (o.operands.size() != 2) return fail("render takes FILE and OUT", 2);
    const std::string& path = o.operands[0];
    const std::string& out = o.operands[1];
    tools::RunPlan plan;
    const bool limitGiven = o.seconds.has_value();
    if (o.seconds && !parseSeconds(*o.seconds, plan.limit)) return fail("--seconds takes a number of seconds", 2);
    if (o.breakLoop) {
        const std::string& b = *o.breakLoop;
        const size_t colon = b.find(':');
        pc::Nanoseconds at = 0;
        long mode = 0;
        if (!parseSeconds(b.substr(0, colon), at) ||
            (colon != std::string::npos && (!parseNumber(b.substr(colon + 1), mode) || mode < 0 || mode > 0xFFFF)))
            return fail("--break-loop takes SECONDS or SECONDS:MODE", 2);
        plan.breakLoopAt = at;
        plan.breakMode = uint16_t(mode);
    }
    const bool raw = hasExtension(out, ".u8");
    const bool wav = hasExtension(out, ".wav");
    const bool writeRaw = raw || !wav;
    const bool writeWav = wav || !raw;
    const std::string rawPath = raw ? out : out + ".u8";
    const std::string wavPath = wav ? out : out + ".wav";

    Started s;
    if (int status = startSession(o, fileSize(path), s)) return status;
    if (int status = loadInto(*s.session, path)) return status;
    card::SoundCard* card = s.session->card();
    if (!card) return fail("no card in the machine");
    // A chain that ends plays to its end: the limit then only guards against a run that never
    // ends, well beyond the chain's own playing time (a card that cannot keep a rate plays slower).
    if (!limitGiven) {
        const std::optional<double> length = playingTime(*s.session);
        if (length) plan.limit = std::max(plan.limit, pc::Nanoseconds((3 * *length + 60) * 1e9));
    }

    std::string error;
    std::unique_ptr<tools::SpooledSink> sink = tools::SpooledSink::create(error);
    if (!sink) return fail(error);
    card->setSink(sink.get());
    const tools::RunOutcome outcome = tools::runVoice(*s.session, plan);
    card->setSink(nullptr);
    if (outcome.startResult != 0) return fail("the driver refused Start output");
    if (writeRaw)
        if (std::string e = sink->writeRaw(rawPath); !e.empty()) return fail(e);
    if (writeWav)
        if (std::string e = sink->writeWav(wavPath); !e.empty()) return fail(e);

    std::printf("%llu samples played in %s%s\n", (unsigned long long)sink->samples(), seconds(outcome.elapsed).c_str(),
                outcome.breakLoopCalled ? (outcome.breakLoopResult == 0 ? ", loop broken" : ", Break loop: not in a loop") : "");
    if (outcome.reachedLimit)
        std::printf("note: stopped at %s of emulated time%s\n", seconds(plan.limit).c_str(),
                    playingTime(*s.session) ? "" : "; the file loops without end");
    return 0;
}

int commandPlay(const Options& o) {
    if (o.operands.size() != 1) return fail("play takes one FILE", 2);
    const std::string& path = o.operands[0];
    Started s;
    if (int status = startSession(o, fileSize(path), s)) return status;
    if (int status = loadInto(*s.session, path)) return status;
    card::SoundCard* card = s.session->card();
    if (!card) return fail("no card in the machine");

    // Callbacks and the pacer's lead are sized for a tool that only plays: a tenth of a second,
    // so that the device's thread wakes seldom and Ctrl-C is still heard at once.
    audio::DeviceConfig config;
    config.bufferFrames = 1024;
    config.latencyMs = 50;
    audio::HostStream host = audio::HostStream::open(audio::Direction::Output, config);
    if (!host.hasDevice())
        std::fprintf(stderr, "parvane-voc: %s; playing to the null sink in real time\n", host.note().c_str());
    card->setSink(&host.sink());
    audio::Pacer::Config pacing;
    pacing.lead = 100 * pc::kMillisecond;
    audio::Pacer pacer(s.session->machine(), &host.paced(), pacing);
    std::signal(SIGINT, onInterrupt);
    const bool tty = isatty(STDOUT_FILENO);
    pc::Nanoseconds shown = -pc::kSecond;
    tools::RunPlan plan;
    plan.limit = pc::kNever / 2;
    plan.pacer = &pacer;
    plan.cancelled = [] { return interrupted != 0; };
    plan.progress = [&](pc::Nanoseconds elapsed) {
        if (tty && elapsed - shown >= 100 * pc::kMillisecond) {
            shown = elapsed;
            std::printf("\rplaying %s   ", seconds(elapsed).c_str());
            std::fflush(stdout);
        }
    };
    const tools::RunOutcome outcome = tools::runVoice(*s.session, plan);
    // What is queued for the device plays out before the tool ends (a second at the most).
    for (int i = 0; !interrupted && !pacer.reached(s.session->machine().now()) && i < 100; ++i) usleep(10000);
    card->setSink(nullptr);
    std::signal(SIGINT, SIG_DFL);
    if (tty) std::printf("\r%30s\r", "");
    if (outcome.startResult != 0) return fail("the driver refused Start output");
    std::printf("played %s%s\n", seconds(outcome.elapsed).c_str(), outcome.wasCancelled ? " (stopped)" : "");
    return 0;
}

int commandRecord(const Options& o) {
    if (o.operands.size() != 1) return fail("record takes one OUT", 2);
    const std::string& out = o.operands[0];
    long rate = 8000;
    if (o.rate && !parseNumber(*o.rate, rate)) return fail("--rate takes a rate in Hz", 2);
    if (rate < 3906 || rate > 12000) {
        const long clamped = rate < 3906 ? 3906 : 12000;
        std::fprintf(stderr, "parvane-voc: note: a rate of %ld Hz is recorded at %ld Hz\n", rate, clamped);
        rate = clamped;
    }
    pc::Nanoseconds limit = 10 * pc::kSecond;
    const bool limitGiven = o.seconds.has_value();
    if (o.seconds && !parseSeconds(*o.seconds, limit)) return fail("--seconds takes a number of seconds", 2);

    Started s;
    if (int status = startSession(o, 0, s)) return status;
    card::SoundCard* card = s.session->card();
    if (!card) return fail("no card in the machine");

    std::unique_ptr<card::SampleSource> source;
    std::unique_ptr<audio::DeviceSource> device;
    audio::PacedStream* stream = nullptr;
    if (!o.from) {
        audio::Opened<audio::DeviceSource> opened = audio::DeviceSource::open();
        if (!opened) return fail(opened.error);
        device = std::move(opened.value);
        stream = device.get();
    } else if (*o.from == "tone") {
        source = std::make_unique<card::ToneSource>(440.0, 100.0);
    } else if (tools::isRawName(*o.from)) {
        std::string error;
        std::unique_ptr<card::RawFileSource> raw = card::RawFileSource::open(*o.from, error);
        if (!raw) return fail(error);
        if (!limitGiven)
            limit = pc::Nanoseconds(double(fileSize(*o.from)) * 1e9 /
                                    voice::rateForTimeConstant(voice::timeConstantForRate(uint32_t(rate))));
        source = std::move(raw);
    } else {
        audio::Opened<audio::WavFileSource> wav = audio::WavFileSource::open(*o.from);
        if (!wav) return fail(wav.error);
        if (!limitGiven)
            limit = pc::Nanoseconds(double(wav.value->reader().length()) * 1e9 / wav.value->reader().rateHz());
        source = std::move(wav.value);
    }
    card->setSource(device ? static_cast<card::SampleSource*>(device.get()) : source.get());

    VocSession& session = *s.session;
    if (!voice::createVoiceBuffer(session.app(), session.context())) return fail(voice::kNoMemory);
    std::optional<audio::Pacer> pacer;
    if (stream) pacer.emplace(session.machine(), stream);
    std::signal(SIGINT, onInterrupt);

    session.call(driver::DriverFunction::Speaker, 0);
    tools::RunPlan plan;
    plan.direction = driver::Direction::Input;
    plan.inputRate = uint16_t(rate);
    plan.limit = limit;
    plan.pacer = pacer ? &*pacer : nullptr;
    plan.cancelled = [] { return interrupted != 0; };
    const tools::RunOutcome outcome = tools::runVoice(session, plan);
    std::signal(SIGINT, SIG_DFL);
    card->setSource(nullptr);
    session.call(driver::DriverFunction::Speaker, 1);
    if (outcome.startResult != 0) return fail("the driver refused Start input");
    voice::sealRecording(session.app(), session.context());
    session.app().hasVoiceData = 1;

    const bool raw = tools::isRawName(out);
    const std::vector<uint8_t> image = session.imageBytes(!raw);
    if (std::string e = tools::writeHostFile(out, image.data(), image.size()); !e.empty()) return fail(e);
    const uint8_t tc = session.memory().read8(pc::hugeAdvance(session.app().firstBlock, voice::kTimeConstantOffset));
    std::printf("%u samples recorded at %u Hz in %s\n", session.app().imageLength - voice::kFramingSize,
                voice::rateForTimeConstant(tc), seconds(outcome.elapsed).c_str());
    return 0;
}

// Between .VOC and raw .snd through the program's own image (a .snd file becomes a voice block at
// 8000 Hz; a .VOC file keeps its first block's samples); to .wav or .u8 by a render; from .wav by
// a recording through the card, as `record --from` does.
int commandConvert(const Options& o) {
    if (o.operands.size() != 2) return fail("convert takes IN and OUT", 2);
    const std::string& in = o.operands[0];
    const std::string& out = o.operands[1];
    if (hasExtension(in, ".wav")) {
        Options record = o;
        record.command = "record";
        record.operands = {out};
        record.from = in;
        return commandRecord(record);
    }
    if (hasExtension(out, ".wav") || hasExtension(out, ".u8")) {
        Options render = o;
        render.command = "render";
        return commandRender(render);
    }
    VocSession session(std::nullopt, fileSize(in));
    if (int status = loadInto(session, in)) return status;
    const bool toVoc = !tools::isRawName(out);
    const std::vector<uint8_t> bytes = session.imageBytes(toVoc);
    if (!toVoc && bytes.empty() &&
        !voice::readBlockHeader(session.memory(), session.app().firstBlock).is(voice::BlockType::VoiceData))
        return fail(in + ": the first block holds no voice data to keep as raw samples");
    if (std::string e = tools::writeHostFile(out, bytes.data(), bytes.size()); !e.empty()) return fail(e);
    std::printf("%zu bytes written\n", bytes.size());
    return 0;
}

int commandProbe(const Options& o) {
    if (!o.operands.empty()) return fail("probe takes no operands", 2);
    Started s;
    uint16_t result = 0;
    if (int status = startSession(o, 0, s, false, &result)) return status;
    const driver::DriverContext& c = s.session->context();
    std::printf("CT-VOICE for Protected Mode, version %u.%02u\n", c.driverVersion >> 8, c.driverVersion & 0xFF);
    if (result == 0)
        std::printf("the card answered at port 0x%x, IRQ %u\n", c.basePort, c.irqLine);
    else
        std::printf("%s (result %u, port 0x%x, IRQ %u)\n", tools::initialiseMessage(result).c_str(), result,
                    c.basePort, c.irqLine);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    const std::map<std::string, std::optional<std::string> Options::*> valued = {
        {"--card", &Options::card},       {"--irq", &Options::irq},     {"--port", &Options::port},
        {"--trace", &Options::trace},     {"--seconds", &Options::seconds},
        {"--break-loop", &Options::breakLoop}, {"--from", &Options::from}, {"--rate", &Options::rate},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("parvane-voc %s\n", PARVANE_VERSION);
            return 0;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        if (arg.rfind("--", 0) == 0) {
            if (const size_t eq = arg.find('='); eq != std::string::npos) {
                name = arg.substr(0, eq);
                value = arg.substr(eq + 1);
                inlineValue = true;
            }
            const auto it = valued.find(name);
            if (it == valued.end()) return fail("unknown option " + name + " (see --help)", 2);
            if (!inlineValue) {
                if (i + 1 >= argc) return fail(name + " needs a value", 2);
                value = argv[++i];
            }
            o.*(it->second) = value;
        } else if (o.command.empty()) {
            o.command = arg;
        } else {
            o.operands.push_back(arg);
        }
    }
    if (o.command == "info") return commandInfo(o);
    if (o.command == "play") return commandPlay(o);
    if (o.command == "render") return commandRender(o);
    if (o.command == "record") return commandRecord(o);
    if (o.command == "probe") return commandProbe(o);
    if (o.command == "convert") return commandConvert(o);
    if (o.command.empty()) return fail("no command given (see --help)", 2);
    return fail("unknown command " + o.command + " (see --help)", 2);
}
