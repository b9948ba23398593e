/*
 * Collects lines in memory and hands them to the file in large pieces. line fills the buffer,
 * flush empties it, and commit flushes the rest before it puts the file in place. The first write
 * error stays in error_ and stops later writes until commit reports it.
 */
#include "tools/trace_file.h"

#include "tools/output_files.h"

#include <cstring>

namespace tools {

namespace {
constexpr size_t kBufferBytes = 1 << 16;
} // namespace

std::string TraceFile::open(const std::string& target) {
    abandon();
    target_ = target;
    error_ = 0;
    if (const int err = file_.open(target))
        return "cannot write " + target + ": " + std::strerror(err);
    buffer_.reserve(kBufferBytes);
    return {};
}

void TraceFile::line(const std::string& text) {
    if (!file_.isOpen()) return;
    buffer_ += text;
    buffer_ += '\n';
    if (buffer_.size() >= kBufferBytes) flush();
}

void TraceFile::flush() {
    if (error_ == 0 && !buffer_.empty())
        error_ =
            writeAll(file_.fd(), reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size());
    buffer_.clear();
}

std::string TraceFile::commit() {
    if (!file_.isOpen()) return {};
    flush();
    // Marked before the commit, so that an incomplete trace does not replace the target.
    if (error_ != 0) file_.markFailed();
    const int err = file_.commit();
    const int reported = error_ != 0 ? error_ : err;
    error_ = 0;
    if (reported != 0) return "cannot write " + target_ + ": " + std::strerror(reported);
    return {};
}

void TraceFile::abandon() {
    file_.abandon();
    buffer_.clear();
}

} // namespace tools
