// The command line of parvane-voc: its commands, the options each one takes, and their help.
//
// Syntax: COMMAND first, then operands and options in any order. An option is --name VALUE or
// --name=VALUE; --quiet (-q) and --help (-h) take no value; "--" ends the options, and "-" is an
// operand (standard input or output). Every command refuses an option it does not use, and
// every value is checked here, before any file is touched. `COMMAND --help` is that command's
// help, --help alone the tool's. Errors are one line, for exit status 2.
#pragma once

#include "platform/card/card_config.h"
#include "platform/pc/clock.h"
#include "tools/file_types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// Waveform needs the program's window code, built only with Qt (PARVANE_WAVEFORM).
enum class Command { Info, Play, Render, Record, Convert, Probe, Waveform };

enum class Option : uint8_t {
    Card,
    Irq,
    Port,
    Trace,
    Seconds,
    BreakLoop,
    From,
    Rate,
    Type,
    InputType,
    Quiet,
    Size,
    Stored,
    Json,
    Scan,
};

// Every option's value, checked; an option not given is empty.
struct ToolOptions {
    std::optional<card::CardConfig> card;
    std::optional<uint8_t> irqLine;
    std::optional<uint16_t> basePort;
    std::optional<std::string> trace;
    std::optional<pc::Nanoseconds> seconds;
    std::optional<pc::Nanoseconds> breakLoopAt;
    uint16_t breakMode = 0;
    std::optional<std::string> from;
    std::optional<uint32_t> rate;      // Hz, as given
    std::optional<FileType> type;      // of the output
    std::optional<FileType> inputType; // of the input
    bool quiet = false;
    std::optional<std::pair<int, int>> size; // width and height in pixels
    bool stored = false;                     // convert: the first block's bytes as stored
    bool json = false;                       // info: the summary as JSON
    bool scan = false;                       // probe: every line and port
};

struct CommandLine {
    std::optional<Command> command; // empty for --help or --version alone
    std::vector<std::string> operands;
    ToolOptions options;
    bool help = false;
    bool version = false;
    std::string error; // a line for exit status 2; empty when understood
};

CommandLine parseCommandLine(const std::vector<std::string>& args);

std::string toolHelp();
std::string commandHelp(Command command);
const char* commandName(Command command);
const char* optionName(Option option);

} // namespace tools
