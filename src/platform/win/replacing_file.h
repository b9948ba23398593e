// A file written beside its target and put in the target's place only when all of it was written.
//
// open() creates a temporary file in the target's folder (so the final rename stays on one file
// system), with the target's permissions when it exists; a target the user may not write is
// refused, as writing it in place would be. Writes go to the temporary file; the
// owner marks the file failed when any write went wrong. commit() then flushes it to the disk and
// renames it over the target, or, for a failed file, removes it and leaves the target untouched.
// A target that is a symbolic link is replaced where the link points (made there, when the link
// points at a file not there yet; a loop of links is refused); a target that exists and is
// not a regular file (a device, a pipe) is written in place, since it cannot be replaced.
// Destruction without commit() discards the temporary file.
//
// Errors are errno values. Not thread-safe; one owner.
#pragma once

#include <string>

namespace win {

class ReplacingFile {
public:
    ReplacingFile() = default;
    ReplacingFile(ReplacingFile&& other) noexcept { *this = std::move(other); }
    ReplacingFile& operator=(ReplacingFile&& other) noexcept;
    ~ReplacingFile() { abandon(); }

    // Returns 0 or the errno of the failure; on failure nothing was created.
    int open(const std::string& target);
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void markFailed() { failed_ = true; }
    bool hasFailed() const { return failed_; }
    // Returns 0 when the target now holds what was written, else the errno of the failure
    // (EIO for a file marked failed); the file is closed either way.
    int commit();
    // Closes and removes the temporary file; the target stays as it was.
    void abandon();

    const std::string& temporaryPath() const { return temporary_; }

private:
    int fd_ = -1;
    bool failed_ = false;
    bool inPlace_ = false; // writing straight into a target that cannot be replaced
    std::string target_;
    std::string temporary_;
};

// Writes `bytes` as the whole content of `path`, creating missing folders (mode 0700). Returns
// 0 or the errno of the failure, in which case the old file is unchanged.
int replaceFileContent(const std::string& path, const std::string& bytes);

} // namespace win
