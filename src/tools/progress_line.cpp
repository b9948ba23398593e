/*
 * Draws a run's progress over itself on standard error. show() formats the elapsed time and paces
 * the redraws by the wall clock, while width_ tells both the next draw and clear() how many
 * columns to blank.
 */
#include "tools/progress_line.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace tools {

namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
} // namespace

std::string secondsText(pc::Nanoseconds t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f s", double(t) / 1e9);
    return buffer;
}

ProgressLine::ProgressLine(std::string verb, std::optional<pc::Nanoseconds> total, bool quiet)
    : verb_(std::move(verb)), total_(total), enabled_(!quiet && ::isatty(STDERR_FILENO)) {}

void ProgressLine::show(pc::Nanoseconds elapsed) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call draws at once whatever last_ holds, and so does the first one after clear().
    if (drawn_ && now - last_ < kRedrawEvery) return;
    last_ = now;
    char buffer[96];
    if (total_)
        std::snprintf(buffer, sizeof buffer, "%s %.1f s of %.1f s", verb_.c_str(),
                      double(elapsed) / 1e9, double(*total_) / 1e9);
    else
        std::snprintf(buffer, sizeof buffer, "%s %.1f s", verb_.c_str(), double(elapsed) / 1e9);
    const std::string text = buffer;
    // Spaces over what a longer line before left behind.
    const std::string padding(width_ > text.size() ? width_ - text.size() : 0, ' ');
    std::fprintf(stderr, "\r%s%s", text.c_str(), padding.c_str());
    std::fflush(stderr);
    // Keeps the widest text so far: after 24 columns and then 20, clear() still blanks 24.
    width_ = std::max(width_, text.size());
    drawn_ = true;
}

void ProgressLine::clear() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r%s\r", std::string(width_, ' ').c_str());
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace tools
