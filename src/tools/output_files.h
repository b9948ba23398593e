// The files one command writes, put in place all together or not at all.
//
// Each target is opened when it is added, before the work that makes its content: its temporary
// file beside it is created then (win::ReplacingFile), so a target that cannot be written is
// known before a long render starts, and nothing is replaced yet. The work writes each content
// to a staging file in a private folder of the host's temporary directory, or, asking for the
// content file, into the target's temporary file itself where it can (a content written once
// and large, like a render's). commit() copies every staged content into its target's temporary
// file first and only then renames them all into place, so a failure while writing any of them
// (a full disk, a target that went away) leaves every target as it was. The renames themselves
// come last and, being renames on one file system, do not fail in practice.
//
// The target "-" is standard output: it cannot be replaced, so its content is written to it at
// commit(), after the files. Destruction without commit() discards everything.
//
// Errors are one line naming the file: "cannot write out.wav: No space left on device".
#pragma once

#include "platform/win/replacing_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class OutputFiles {
public:
    OutputFiles() = default;
    ~OutputFiles();
    OutputFiles(const OutputFiles&) = delete;
    OutputFiles& operator=(const OutputFiles&) = delete;

    // Adds `target` as output number size() - 1; "" or the error line.
    std::string add(const std::string& target);
    size_t size() const { return outputs_.size(); }

    // Where the work writes output k's content; empty, with `error` set, when no staging folder
    // could be made.
    std::string stagingPath(size_t k, std::string& error);

    // A file open for reading and writing, empty, into which the work writes output k's content:
    // the target's own temporary file when that is a regular file, so that commit() has nothing
    // to copy; else (standard output, a target written in place) a staging file. The descriptor
    // stays OutputFiles'. -1, with `error` set, when no staging file could be made.
    int contentFile(size_t k, std::string& error);
    // True when contentFile(k) is the target's temporary file, which commit() flushes to the disk.
    bool writesInTarget(size_t k) const { return outputs_.at(k).inTarget; }

    // A file of the staging folder that is no output, for the work's own use (`name` must not be
    // a number); removed with the folder. Empty, with `error` set, when no folder could be made.
    std::string scratchPath(const std::string& name, std::string& error);

    // Puts every content in place; "" or the error line, after which no file target changed.
    std::string commit();

private:
    struct Output {
        std::string target;
        bool toStandardOutput = false;
        win::ReplacingFile file;
        std::string staged;
        int stagedFd = -1;     // the staging file, opened by contentFile()
        bool inTarget = false; // the content is written into the target's temporary file
    };
    std::string copyStaged(Output& output, int fd, const std::string& shownName);
    bool makeFolder(std::string& error);
    void removeStaging();

    std::vector<Output> outputs_;
    std::string folder_;
};

// Writes all `size` bytes to `fd`; 0 or the errno of the failure.
int writeAll(int fd, const uint8_t* bytes, size_t size);

// Writes a whole host file through a temporary one that replaces the target only once all of
// it is written; "" or the error line.
std::string writeHostFile(const std::string& path, const uint8_t* bytes, size_t size);

} // namespace tools
