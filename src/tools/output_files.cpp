/*
 * Writes a command's outputs to temporary places first and puts them in place in one late step.
 * add() opens each target, the work fills either a staging file in folder_ or the target's
 * temporary file, and commit() copies, renames and finally feeds standard output. Output k is its
 * index in outputs_, and inTarget records that its content needs no copy. Both commit() and the
 * destructor end by abandoning the files and removing the staging folder.
 */
#include "tools/output_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

constexpr size_t kCopyPiece = 1 << 16;

std::string cannotWrite(const std::string& name, int err) {
    return "cannot write " + name + ": " + std::strerror(err);
}

} // namespace

int writeAll(int fd, const uint8_t* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns 0 sets no errno, so EIO stands for it and ends a loop that could
        // otherwise spin.
        if (n <= 0) return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    return 0;
}

std::string writeHostFile(const std::string& path, const uint8_t* bytes, size_t size) {
    win::ReplacingFile file;
    if (const int err = file.open(path)) return cannotWrite(path, err);
    if (const int err = writeAll(file.fd(), bytes, size)) {
        file.abandon();
        return cannotWrite(path, err);
    }
    if (const int err = file.commit()) return cannotWrite(path, err);
    return {};
}

OutputFiles::~OutputFiles() {
    for (Output& output : outputs_) output.file.abandon();
    removeStaging();
}

std::string OutputFiles::add(const std::string& target) {
    Output output;
    output.target = target;
    output.toStandardOutput = target == "-";
    if (!output.toStandardOutput)
        if (const int err = output.file.open(target)) return cannotWrite(target, err);
    // Added only after a successful open, so a refused target takes no number.
    outputs_.push_back(std::move(output));
    return {};
}

bool OutputFiles::makeFolder(std::string& error) {
    if (!folder_.empty()) return true;
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    std::string pattern = base + "/parvane-voc-XXXXXX";
    // mkdtemp writes the chosen name over the X's in pattern. folder_ is set only on success, so a
    // later call may try again.
    if (!::mkdtemp(pattern.data())) {
        error = "cannot make a temporary folder in " + base + ": " + std::strerror(errno);
        return false;
    }
    folder_ = pattern;
    return true;
}

std::string OutputFiles::stagingPath(size_t k, std::string& error) {
    if (!makeFolder(error)) return {};
    Output& output = outputs_.at(k);
    if (output.staged.empty()) output.staged = folder_ + "/" + std::to_string(k);
    return output.staged;
}

int OutputFiles::contentFile(size_t k, std::string& error) {
    Output& output = outputs_.at(k);
    if (output.inTarget) return output.file.fd();
    if (output.stagedFd >= 0) return output.stagedFd;
    if (!output.toStandardOutput) {
        struct stat st {};
        const int fd = output.file.fd();
        const int mode = ::fcntl(fd, F_GETFL);
        // The target's own file serves only when it is regular, still empty and open for reading
        // as well; a write-only descriptor fails the O_RDWR test and the content goes to staging.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && mode >= 0 &&
            (mode & O_ACCMODE) == O_RDWR) {
            // From now on commit() skips the copy, so anything written at stagingPath(k) is not
            // used.
            output.inTarget = true;
            return fd;
        }
    }
    const std::string path = stagingPath(k, error);
    if (path.empty()) return -1;
    // O_TRUNC discards whatever the work had already written at stagingPath(k).
    output.stagedFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output.stagedFd < 0) error = cannotWrite(path, errno);
    return output.stagedFd;
}

std::string OutputFiles::scratchPath(const std::string& name, std::string& error) {
    if (!makeFolder(error)) return {};
    return folder_ + "/" + name;
}

std::string OutputFiles::copyStaged(Output& output, int fd, const std::string& shownName) {
    // A fresh descriptor starts at offset 0, wherever the work left stagedFd. An output whose
    // content was never asked for has no staging path and fails with EIO.
    const int in = output.staged.empty() ? -1 : ::open(output.staged.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return cannotWrite(shownName, output.staged.empty() ? EIO : errno);
    std::vector<uint8_t> piece(kCopyPiece);
    std::string error;
    for (;;) {
        const ssize_t n = ::read(in, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = cannotWrite(shownName, errno);
            break;
        }
        if (n == 0) break;
        if (const int err = writeAll(fd, piece.data(), size_t(n))) {
            error = cannotWrite(shownName, err);
            break;
        }
    }
    ::close(in);
    return error;
}

std::string OutputFiles::commit() {
    std::string error;
    for (Output& output : outputs_) {
        // All copying comes before the first rename, so a full disk at this point leaves the file
        // targets as they were.
        if (output.toStandardOutput || output.inTarget) continue;
        error = copyStaged(output, output.file.fd(), output.target);
        if (!error.empty()) break;
    }
    if (error.empty()) {
        // A failed rename does not stop the loop: the remaining files are still committed, and the
        // first error is the one kept.
        for (Output& output : outputs_)
            if (!output.toStandardOutput)
                if (const int err = output.file.commit(); err && error.empty())
                    error = cannotWrite(output.target, err);
    }
    if (error.empty()) {
        // Standard output waits for the files, since bytes sent to it cannot be taken back.
        for (Output& output : outputs_)
            if (output.toStandardOutput && error.empty())
                error = copyStaged(output, STDOUT_FILENO, "standard output");
    }
    for (Output& output : outputs_) output.file.abandon();
    removeStaging();
    return error;
}

void OutputFiles::removeStaging() {
    for (Output& output : outputs_) {
        if (output.stagedFd >= 0) ::close(output.stagedFd);
        output.stagedFd = -1;
    }
    if (folder_.empty()) return;
    // With ec, remove_all reports a failure instead of throwing, which matters because the
    // destructor runs this too. Such a failure is ignored.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
}

} // namespace tools
