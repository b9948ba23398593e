// The trace of a run (--trace FILE): one line per port access and interrupt, as they happen.
//
// The lines go through a buffer into the temporary file of the target (win::ReplacingFile), so
// the target is replaced only by commit(): a command that refuses its input before anything ran
// leaves an older trace of that name as it was. A failed write is kept and reported by
// commit(), which then leaves the target untouched. A target that is a device (/dev/stdout,
// /dev/full) is written in place, as the host cannot replace it.
#pragma once

#include "platform/win/replacing_file.h"

#include <string>

namespace tools {

class TraceFile {
public:
    TraceFile() = default;
    ~TraceFile() { abandon(); }
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;

    // "" or the error line.
    std::string open(const std::string& target);
    bool isOpen() const { return file_.isOpen(); }

    void line(const std::string& text);

    // Puts the trace in place; "" or the error line ("cannot write t.txt: No space left on
    // device"). Closed afterwards either way.
    std::string commit();
    void abandon();

private:
    void flush();

    win::ReplacingFile file_;
    std::string target_;
    std::string buffer_;
    int error_ = 0;
};

} // namespace tools
