/*
 * Turns the tool's argument words into a CommandLine and writes the help texts, both from the same
 * two tables: one spells the options, the other says which options and operands each command
 * takes. Parsing runs in two stages: a scan collects the command word, the operands and the raw
 * option values, and only when the command is known are the values checked against it and
 * converted. The first error ends the parse and is handed back as text in the result; nothing is
 * printed here. A row added to a table shows up in the parser and the help alike, but a new option
 * also needs its case in takeValue.
 */
#include "tools/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace tools {

namespace {

// Compared with the converted number, not with the digits typed, so hexadecimal input is bounded
// by its value too: 0x3E7 is 999 and passes, 0x3E8 is refused.
constexpr long kHighestProfilePort = 999;
// A window narrower than 16 pixels has no room left of the view's trace, and one lower than 24
// none for its labels.
constexpr long kNarrowestPicture = 16, kLowestPicture = 24, kLargestPicture = 8192;

// The spelling of an option, shared by all commands. `value` must not be null, since the parser
// and both help texts read its first character to tell whether the option takes a value.
struct OptionSpec {
    Option option;
    const char* name;
    const char* value; // "" for an option without a value
};

// The order here is the order of the option list in the tool's help. The short form -q and the
// words --help, -h and --version have no row; parseCommandLine matches them by hand before it
// looks here.
const OptionSpec kOptions[] = {
    {Option::Card, "--card", "SETTING"}, {Option::Irq, "--irq", "N"},
    {Option::Port, "--port", "P"},       {Option::Trace, "--trace", "FILE"},
    {Option::Seconds, "--seconds", "S"}, {Option::BreakLoop, "--break-loop", "S[:MODE]"},
    {Option::From, "--from", "IN"},      {Option::Rate, "--rate", "R"},
    {Option::Type, "--type", "T"},       {Option::InputType, "--input-type", "T"},
    {Option::Quiet, "--quiet", ""},      {Option::Size, "--size", "WxH"},
    {Option::Stored, "--stored", ""},    {Option::Json, "--json", ""},
    {Option::Scan, "--scan", ""},
};

const OptionSpec& specOf(Option option) {
    for (const OptionSpec& spec : kOptions)
        if (spec.option == option) return spec;
    // Reached only for an Option without a row above, which would then go by the name of the first
    // row, --card.
    return kOptions[0];
}

// What one command says about an option it takes. Line breaks in `text` are bare: commandHelp
// indents the lines that follow, so the text itself must not carry leading spaces for that.
struct OptionUse {
    Option option;
    const char* text;
};

// One command of the tool. The length of `operands` is the exact number of operands the parser
// demands, and its names appear in the usage line and in the error. `options` both admits an
// option for the command and documents it.
struct CommandSpec {
    Command command;
    const char* name;
    std::vector<const char*> operands;
    const char* summary;     // one line of the tool's help
    const char* description; // the command's help, before its options
    std::vector<OptionUse> options;
};

// The options that start the card and the driver, with the texts every such command shares.
const OptionUse kCard{Option::Card,
                      "the emulated card's jumpers and faults (as PARVANE_CARD), e.g.\n"
                      "\"port=0x240,irq=5\", \"none\", \"ident=bad\", \"dsp=1.02\", \"irq=none\""};
const OptionUse kIrq{Option::Irq,
                     "the driver's interrupt line, 0 to 7 (default: WIN.INI as the program\n"
                     "reads it, else 3); --irq and --port stand for WIN.INI's keys"};
const OptionUse kPort{Option::Port,
                      "the driver's base port, as 0x220 or 544 (default: WIN.INI as the\n"
                      "program reads it, else 0x220)"};
const OptionUse kTrace{Option::Trace,
                       "write every port access and interrupt to FILE, one per line"};
const OptionUse kBreakLoop{Option::BreakLoop,
                           "call Break loop at S seconds with MODE (0, the default: after the\n"
                           "pass under way; 1: at once)"};
// For commands that read raw samples. The record and convert commands give --rate texts of their
// own, because there it also sets the rate of a recording.
const OptionUse kRawRate{Option::Rate,
                         "the rate of raw samples read (.snd, .raw, .u8), in Hz (8000); the\n"
                         "card plays 3906 to 22222 Hz, at the rate of the time constant the\n"
                         "driver forms for R (R or a little above)"};
const OptionUse kInputType{Option::InputType,
                           "FILE's format when its name does not say (standard input: voc):\n"
                           "voc or snd"};
const OptionUse kQuiet{Option::Quiet,
                       "no progress and no summary line; errors and notes still go to\n"
                       "standard error"};

// Built on the first call and kept until the program ends, so the pointers and references that
// findCommand and specOf return into it stay valid. The order is that of the help. Without
// PARVANE_WAVEFORM the waveform row is absent, and the word "waveform" is then an unknown command
// like any other.
const std::vector<CommandSpec>& commands() {
    static const std::vector<CommandSpec> table = {
        {Command::Info,
         "info",
         {"FILE"},
         "the header, one line per block, and the playing time",
         "Shows a voice file as the program reads it: its header, one line per block of its "
         "chain,\n"
         "the rates the card plays and the playing time as the card plays it, and a note on any\n"
         "block the card does not play as written (such as a rate above what the card reaches).\n"
         "A text block shows whole up to 1024 bytes, then cut with a mark. A type-9 block whose\n"
         "length SoX wrote 8 bytes short shows as meant; the other commands refuse such a file.\n"
         "Raw samples show as the one voice data block they load as.",
         {kRawRate,
          kInputType,
          {Option::Json, "the header, every block with its decoded fields, the notes and the\n"
                         "exact playing time, as one JSON object"}}},
        {Command::Play,
         "play",
         {"FILE"},
         "play through the card to the host's sound device",
         "Plays FILE through the program's own driver and the emulated card to the host's sound\n"
         "device, in real time (with no device, to a null sink). Ctrl-C stops it.",
         {kCard,
          kIrq,
          kPort,
          kTrace,
          {Option::Seconds, "stop after S seconds"},
          kBreakLoop,
          kRawRate,
          kInputType,
          kQuiet}},
        {Command::Render,
         "render",
         {"FILE", "OUT"},
         "write what the card's DAC played, as fast as the machine goes",
         "Plays FILE in emulated time, as fast as the machine goes, and writes what the card's "
         "DAC\n"
         "played: OUT.wav or OUT.flac at the run's rate (its highest when the rate changes), raw\n"
         "bytes to OUT.u8, OUT.raw or OUT.snd, both OUT.u8 and OUT.wav for a name without an\n"
         "extension; \"-\" writes the WAV to standard output, which must not be a terminal. The\n"
         "outputs are written together or not at all. The times it says are emulated time: how\n"
         "long the card played, not how long the render took.",
         {kCard,
          kIrq,
          kPort,
          kTrace,
          {Option::Seconds,
           "stop at S seconds of emulated time (default: the file's playing time;\n"
           "an endless loop stops at 600)"},
          kBreakLoop,
          kRawRate,
          kInputType,
          {Option::Type, "OUT's format when its name does not say: wav, flac or snd"},
          kQuiet}},
        {Command::Record,
         "record",
         {"OUT"},
         "record through the card into a .VOC file",
         "Records through the program's own driver and the emulated card into OUT: a voice file,\n"
         "or raw samples for a .snd, .raw or .u8 name; \"-\" writes the voice file to standard\n"
         "output, which must not be a terminal. Ctrl-C ends the recording and keeps what was\n"
         "recorded. The time it says is emulated time, which a recording from a file or the tone\n"
         "goes through faster than real time.",
         {kCard,
          kIrq,
          kPort,
          kTrace,
          {Option::Seconds, "how long to record (default: the --from file's length, else 10)"},
          {Option::From, "what the card's input hears: a .wav or .flac file (or another sound\n"
                         "file the sound library reads), what a .voc file plays, raw .snd, .raw\n"
                         "or .u8 samples at the card's rate, or \"tone\"; the host's input\n"
                         "device when not given"},
          {Option::Rate, "the sampling rate in Hz (8000); the card records 3906 to 12048 Hz, at\n"
                         "the rate of the time constant the driver forms for R (R or a little\n"
                         "above)"},
          {Option::Type, "OUT's format when its name does not say: voc or snd"},
          kQuiet}},
        {Command::Convert,
         "convert",
         {"IN", "OUT"},
         "between .voc, .snd, .wav and .flac files",
         "Converts IN into the format that OUT's name or --type gives:\n"
         "  .voc         from raw samples, one voice data block at 8000 Hz (or --rate), as the\n"
         "               program loads a .snd file; from a voice file, the same file\n"
         "  raw samples  (.snd, .raw, .u8) from a voice file: what the card plays of its whole\n"
         "               chain, as render writes it, or with --stored the first block's bytes\n"
         "               as stored, as the program saves a .snd file\n"
         "  .wav, .flac  what the card plays, as render writes it\n"
         "From a .wav or .flac file (or another sound file the sound library reads), OUT is\n"
         "recorded through the card, as record --from does. \"-\" is standard input or output,\n"
         "which must not be a terminal.",
         {kCard,
          kIrq,
          kPort,
          kTrace,
          {Option::Seconds, "as render or record does, when the conversion renders or records"},
          {Option::Stored, "raw OUT gets the first voice block's bytes as they are stored\n"
                           "(packed data stays packed; later blocks are left out), as the\n"
                           "program saves a .snd file"},
          {Option::Rate, "the rate of raw samples read, or of a recording from .wav or .flac, in\n"
                         "Hz (8000)"},
          {Option::InputType, "IN's format when its name does not say (standard input: voc): voc\n"
                              "or snd"},
          {Option::Type, "OUT's format when its name does not say: voc, snd, wav or flac"},
          kQuiet}},
        {Command::Probe,
         "probe",
         {},
         "initialise the card and say how it answered",
         "Starts the sound system as the program does and says how the card answered Initialise.\n"
         "The exit status is 0 when it answered, else 10 + Initialise's result: 11 \"Voice card\n"
         "fails!\", 12 \"I/O read-write fails!\", 13 \"IRQ for DMA fails!\".",
         {kCard,
          kIrq,
          kPort,
          kTrace,
          {Option::Scan, "try every line (2, 3, 5, 7) at every port (0x210 to 0x260) and say\n"
                         "where the card answers; WIN.INI is only read. Not with --irq, --port\n"
                         "or --trace. Exits 0 when the card answered somewhere, else with the\n"
                         "code of the try that got furthest"}}},
#ifdef PARVANE_WAVEFORM
        {Command::Waveform,
         "waveform",
         {"FILE", "OUT"},
         "draw the first voice block as the main window does",
         "Draws the program's own waveform view of FILE's first voice block, as the main window\n"
         "shows it, into the picture OUT.png (\"-\": standard output, not a terminal): the lower\n"
         "third of a main window of the chosen size, with the view's labels, axis and trace.",
         {{Option::Size, "the main window's client area in pixels (640x480): 16 to 8192 wide,\n"
                         "24 to 8192 high"},
          kInputType}},
#endif
    };
    return table;
}

// The match is exact and case counts: "Play" or "rec" finds nothing. Null means no such command,
// which the parser turns into an error.
const CommandSpec* findCommand(const std::string& name) {
    for (const CommandSpec& spec : commands())
        if (name == spec.name) return &spec;
    return nullptr;
}

const CommandSpec& specOf(Command command) {
    for (const CommandSpec& spec : commands())
        if (spec.command == command) return spec;
    // The fallback for a Command without a row is the first one, info. Command::Waveform ends here
    // when the table was built without its row.
    return commands().front();
}

// Decides both whether the parser accepts an option for a command and whether the tool's help
// lists the command beside that option, so the two cannot disagree.
bool takes(const CommandSpec& spec, Option option) {
    for (const OptionUse& use : spec.options)
        if (use.option == option) return true;
    return false;
}

// Converts the whole text or fails: "7x" is refused because strtol stops at the x. A leading sign
// or space is tested first because strtol would accept it, and an empty text because strtol would
// report 0 for it. `value` may have been overwritten even when false is returned.
bool parseInteger(const std::string& text, long& value, int base) {
    if (text.empty() || text[0] == '-' || text[0] == '+' || text[0] == ' ') return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    value = std::strtol(text.c_str(), &end, base);
    return errno == 0 && end && *end == '\0';
}

// Seconds with an optional fraction, cut to whole nanoseconds: "0.5" gives 500000000. The test is
// written !(s >= 0) so that it refuses NaN as well as negatives. The limit of 1e7 seconds also
// refuses infinity and keeps the product at 1e16 or less, which fits a 64-bit integer. An empty
// text needs its own test, since strtod would leave `end` at the terminator and pass it as 0.
bool parseSeconds(const std::string& text, pc::Nanoseconds& out) {
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    if (text.empty() || !end || *end != '\0' || !(s >= 0) || s > 1e7) return false;
    out = pc::Nanoseconds(s * 1e9);
    return true;
}

// "info takes one FILE", "render takes FILE and OUT", "probe takes no operands".
std::string operandError(const CommandSpec& spec) {
    const std::vector<const char*>& names = spec.operands;
    std::string text = std::string(spec.name) + " takes ";
    if (names.empty()) return text + "no operands";
    if (names.size() == 1) return text + "one " + names[0];
    // Worded for exactly two operands; a command with a third would need another form here.
    return text + names[0] + " and " + names[1];
}

// Checks one option's value into `o`; "" or the error line.
std::string takeValue(Option option, const std::string& value, ToolOptions& o) {
    // Starts at 0 because --break-loop without a mode stores it unchanged, which gives mode 0.
    long n = 0;
    switch (option) {
    case Option::Card: {
        const card::CardConfigResult r = card::parseCardSetting(value);
        if (!r.error.empty()) return "--card: " + r.error;
        o.card = r.config;
        return {};
    }
    // Read in base 10, so unlike --port this refuses a hexadecimal form such as 0x5.
    case Option::Irq:
        if (!parseInteger(value, n, 10) || n > 7) return "--irq takes a line number, 0 to 7";
        o.irqLine = uint8_t(n);
        return {};
    // Base 0 lets the prefix choose the notation: 0x220 and 544 both give 544. A leading 0 means
    // octal, so 0544 gives 356.
    case Option::Port:
        // WIN.INI holds the port in three decimal digits, which is what the option stands for.
        if (!parseInteger(value, n, 0) || n > kHighestProfilePort)
            return "--port takes a port number, as 0x220 or 544, up to 999 (WIN.INI holds three "
                   "digits)";
        o.basePort = uint16_t(n);
        return {};
    // "-" is refused here, although as an operand it can stand for a standard stream.
    case Option::Trace:
        if (value.empty() || value == "-") return "--trace takes a file name";
        o.trace = value;
        return {};
    case Option::Seconds: {
        pc::Nanoseconds t = 0;
        if (!parseSeconds(value, t)) return "--seconds takes a number of seconds";
        o.seconds = t;
        return {};
    }
    // Without a colon, substr(0, npos) is the whole text: "12.5" means 12.5 seconds and mode 0.
    // "12.5:1" splits at index 4 into 12.5 seconds and mode 1. "5:" fails, because the empty mode
    // is not a number. The mode is held to 16 bits before it is narrowed.
    case Option::BreakLoop: {
        const size_t colon = value.find(':');
        pc::Nanoseconds at = 0;
        if (!parseSeconds(value.substr(0, colon), at) ||
            (colon != std::string::npos &&
             (!parseInteger(value.substr(colon + 1), n, 10) || n > 0xFFFF)))
            return "--break-loop takes SECONDS or SECONDS:MODE";
        o.breakLoopAt = at;
        o.breakMode = uint16_t(n);
        return {};
    }
    case Option::From:
        if (value.empty() || value == "-") return "--from takes a file name or \"tone\"";
        o.from = value;
        return {};
    // The accepted range is wider than the rates the card reaches; a rate such as 44100 passes
    // here.
    case Option::Rate:
        if (!parseInteger(value, n, 10) || n < 1 || n > 1000000)
            return "--rate takes a rate in Hz, as 8000";
        o.rate = uint32_t(n);
        return {};
    case Option::Type:
        o.type = parseFileType(value);
        return o.type ? std::string() : "--type takes voc, snd, wav or flac";
    case Option::InputType:
        o.inputType = parseFileType(value);
        // The parser of type names knows wav and flac as well, so these are cleared again and get
        // the same error as an unknown name.
        if (o.inputType == FileType::Wav || o.inputType == FileType::Flac) o.inputType.reset();
        return o.inputType ? std::string() : "--input-type takes voc or snd";
    // This and the other options without a value ignore `value`, which the parser leaves empty for
    // them.
    case Option::Quiet:
        o.quiet = true;
        return {};
    case Option::Stored:
        o.stored = true;
        return {};
    case Option::Json:
        o.json = true;
        return {};
    case Option::Scan:
        o.scan = true;
        return {};
    // Splits at the first lower-case x, so "640x480" gives 640 and 480. In "640x480x2" the second
    // part is "480x2", which parseInteger refuses. All four limits are themselves allowed.
    case Option::Size: {
        const size_t x = value.find('x');
        long w = 0, h = 0;
        if (x == std::string::npos || !parseInteger(value.substr(0, x), w, 10) ||
            !parseInteger(value.substr(x + 1), h, 10) || w < kNarrowestPicture ||
            w > kLargestPicture || h < kLowestPicture || h > kLargestPicture)
            return "--size takes WIDTHxHEIGHT in pixels, as 640x480 (16 to 8192 wide, 24 to 8192 "
                   "high)";
        o.size = std::pair{int(w), int(h)};
        return {};
    }
    }
    return {};
}

// A word that was meant as a file, not a command: a path, or a name with an extension.
std::string notACommand(const std::string& word) {
    // The word decides the message. "plya", with no such file, is an unknown command; "song.voc"
    // is reported as a missing file, or, when it exists, with the play command that was probably
    // meant. A bare name without a dot or slash counts as a file only if it exists.
    const bool looksLikeFile =
        word.find('/') != std::string::npos || word.find('.') != std::string::npos;
    // The error_code form of exists does not throw on a file system error; it returns false, so
    // such a word is reported as not found.
    std::error_code ec;
    if (!looksLikeFile && !std::filesystem::exists(word, ec))
        return "unknown command " + word + " (see --help)";
    if (!std::filesystem::exists(word, ec))
        return word + ": no such file, and no command of that name (see --help)";
    return word + " is not a command; to play it: parvane-voc play " + word;
}

} // namespace

const char* commandName(Command command) {
    return specOf(command).name;
}

const char* optionName(Option option) {
    return specOf(option).name;
}

// Options may stand before the command, as in "--rate 8000 play a.snd", so none can be judged
// until every word has been seen. Errors therefore come in this order: misspelt options and
// missing values, an unknown command, then options the command does not take or whose value is
// bad, and last the number of operands. A caller must look at `error` before using the options,
// which may be partly filled.
CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    std::vector<std::pair<Option, std::string>> given;
    std::string commandWord;
    bool optionsEnded = false;
    // The first plain word is the command and later ones are its operands, wherever options stand
    // between them.
    auto operand = [&](const std::string& word) {
        if (commandWord.empty())
            commandWord = word;
        else
            line.operands.push_back(word);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" counts as an operand, since commands use it for standard input or output.
        // After "--" everything does, so a file whose name starts with a dash can be given.
        if (optionsEnded || arg == "-" || arg.empty() || arg[0] != '-') {
            operand(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Only noted, and the scan goes on, so that "--help play" finds its command just as
            // "play --help" does. A misspelt option later in the line is still an error.
            line.help = true;
            continue;
        }
        if (arg == "--version") {
            line.version = true;
            continue;
        }
        if (arg == "-q") {
            given.emplace_back(Option::Quiet, "");
            continue;
        }
        const size_t eq = arg.find('=');
        // Only words with two dashes are cut at the equals sign; a single-dash word such as "-x=3"
        // is looked up, and reported as unknown, in full. Without an equals sign, substr(0, npos)
        // keeps the whole word.
        const std::string name = arg.rfind("--", 0) == 0 ? arg.substr(0, eq) : arg;
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : kOptions)
            if (name == s.name) spec = &s;
        if (!spec) {
            line.error = "unknown option " + name + " (see --help)";
            return line;
        }
        std::string value;
        if (*spec->value == '\0') {
            // Even "--quiet=" with nothing after it is refused.
            if (eq != std::string::npos) {
                line.error = name + " takes no value";
                return line;
            }
        } else if (eq != std::string::npos) {
            // Only the first equals sign separates, so "--card=port=0x240,irq=5" yields the value
            // "port=0x240,irq=5". The value may be empty here; takeValue judges that.
            value = arg.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, a leading dash or "--" included, and
            // advancing `i` keeps the scan from reading it again.
            value = args[++i];
        } else {
            line.error = name + " needs a value";
            return line;
        }
        // Repeated options are all kept and converted in order, so the last one wins, but a bad
        // earlier value still fails the line.
        given.emplace_back(spec->option, value);
    }

    const CommandSpec* spec = commandWord.empty() ? nullptr : findCommand(commandWord);
    // Tested before the help request is honoured, so "--help" with an unknown command still sets
    // an error.
    if (!commandWord.empty() && !spec) {
        line.error = notACommand(commandWord);
        return line;
    }
    if (!spec) {
        // --help or --version on its own is complete without a command.
        if (!line.help && !line.version) line.error = "no command given (see --help)";
        return line;
    }
    // Stored before the return for help, so that the caller can tell which command's help was
    // asked for.
    line.command = spec->command;
    // With help or version asked for, option values and the number of operands go unchecked:
    // "render --help" needs no files.
    if (line.help || line.version) return line;
    for (const auto& [option, value] : given) {
        if (!takes(*spec, option)) {
            line.error = std::string(spec->name) + " does not take " + optionName(option) +
                         " (see parvane-voc " + spec->name + " --help)";
            return line;
        }
        if (std::string e = takeValue(option, value, line.options); !e.empty()) {
            line.error = e;
            return line;
        }
    }
    if (line.operands.size() != spec->operands.size()) line.error = operandError(*spec);
    return line;
}

// The command and option lists come from the tables, but the exit statuses are plain text and have
// to be kept in step by hand, also with the probe command's description, which repeats 11 to 13.
std::string toolHelp() {
    std::string text =
        "usage: parvane-voc COMMAND [OPTIONS] OPERANDS\n"
        "       parvane-voc COMMAND --help\n"
        "\n"
        "Plays, renders and records .VOC voice files through the program's own card driver on an\n"
        "emulated PC with an emulated sound card.\n"
        "\n"
        "commands:\n";
    for (const CommandSpec& spec : commands()) {
        std::string usage = spec.name;
        for (const char* operand : spec.operands) usage += std::string(" ") + operand;
        // Pads to 18 characters and leaves at least one space before the summary. "waveform FILE
        // OUT" has 17, so it just fits the column.
        usage.resize(std::max<size_t>(usage.size() + 1, 18), ' ');
        text += "  " + usage + spec.summary + "\n";
    }
    text +=
        "\n"
        "files: .voc voice files; .snd, .raw and .u8 raw unsigned 8-bit samples (8000 Hz unless\n"
        "--rate says otherwise); .wav and .flac files; \"-\" is standard input or output where a\n"
        "command says so (binary data is not written to a terminal).\n"
        "times: what play, render and record say are emulated time, how long the card played or\n"
        "recorded; a render, and a recording from a file, go through it far faster.\n"
        "\n"
        "exit status:\n"
        "  0    done\n"
        "  1    a file could not be read, was refused or could not be written; binary data was to\n"
        "       go to a terminal; the card failed; the driver refused the run; a render played\n"
        "       nothing\n"
        "  2    the command line was not understood\n"
        "  11   probe: Initialise said \"Voice card fails!\" (its result 1)\n"
        "  12   probe: Initialise said \"I/O read-write fails!\" (its result 2)\n"
        "  13   probe: Initialise said \"IRQ for DMA fails!\" (its result 3)\n"
        "  130  stopped by Ctrl-C (SIGINT); 143: by SIGTERM\n"
        "\n"
        "options, and the commands that take them (parvane-voc COMMAND --help says what each "
        "does):\n";
    for (const OptionSpec& option : kOptions) {
        std::string head = option.name;
        if (*option.value) head += std::string(" ") + option.value;
        if (option.option == Option::Quiet) head += ", -q";
        // At least two spaces follow the option, and the next column starts 24 characters on. The
        // longest head, "--break-loop S[:MODE]", has 21 and so still lines up.
        head.resize(std::max<size_t>(head.size() + 2, 24), ' ');
        std::string users;
        // Collects the commands that take the option, in table order: --quiet gets "play, render,
        // record, convert".
        for (const CommandSpec& user : commands())
            if (takes(user, option.option))
                users += (users.empty() ? "" : ", ") + std::string(user.name);
        text += "  " + head + users + "\n";
    }
    text += "  --help, -h              this help; after a command, that command's help\n"
            "  --version               the version\n";
    return text;
}

// Lays out one command's help from its row: usage line, description, then its options in the order
// the row lists them, with the command's own texts rather than shared ones where it has them.
std::string commandHelp(Command command) {
    const CommandSpec& spec = specOf(command);
    std::string text = std::string("usage: parvane-voc ") + spec.name;
    for (const char* operand : spec.operands) text += std::string(" ") + operand;
    if (!spec.options.empty()) text += " [OPTIONS]";
    text += std::string("\n\n") + spec.description + "\n";
    if (!spec.options.empty()) text += "\noptions:\n";
    for (const OptionUse& use : spec.options) {
        const OptionSpec& option = specOf(use.option);
        std::string head = option.name;
        if (*option.value) head += std::string(" ") + option.value;
        if (use.option == Option::Quiet) head += ", -q";
        head.resize(std::max<size_t>(head.size() + 2, 24), ' ');
        std::string body = use.text;
        // Indents each continuation line by 26 spaces, the 2 before the head plus its padded width
        // of 24, so a change to either width must be made here too. The search resumes just after
        // the newline found, and the inserted spaces hold no newline, so the loop ends.
        for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1))
            body.insert(at + 1, std::string(26, ' '));
        text += "  " + head + body + "\n";
    }
    text += "  --help, -h              this help\n";
    return text;
}

} // namespace tools
