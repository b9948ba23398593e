// How far a run has come, on one line of the terminal: "playing 1.2 s of 3.0 s".
//
// Shown on standard error, and only when that is a terminal and the user did not ask for
// quiet, so that a pipe or a log never gets the carriage returns. The line is rewritten in place
// at most ten times a second of wall time (a render runs far faster than real time), and wiped
// by clear() or destruction so that the command's own last line stands alone.
#pragma once

#include "platform/pc/clock.h"

#include <chrono>
#include <optional>
#include <string>

namespace tools {

class ProgressLine {
public:
    // `verb`: "playing", "rendering", "recording"; `total`: the run's length, when known.
    ProgressLine(std::string verb, std::optional<pc::Nanoseconds> total, bool quiet);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    bool isShown() const { return enabled_; }
    void show(pc::Nanoseconds elapsed);
    void clear();

private:
    std::string verb_;
    std::optional<pc::Nanoseconds> total_;
    bool enabled_ = false;
    bool drawn_ = false;
    size_t width_ = 0;
    std::chrono::steady_clock::time_point last_{};
};

// "1.234 s"
std::string secondsText(pc::Nanoseconds t);

} // namespace tools
