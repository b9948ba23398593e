/*
 * Gives a reader one interface over two kinds of input. open() keeps a regular file's descriptor
 * for reading on demand, or reads anything else into stream_ and leaves fd_ at -1; read() and
 * head() choose their source by that sign. The bytes a check saw have already left the descriptor,
 * so they stay in head_ and read() hands them out first. position_ counts the bytes handed out,
 * not those taken from the descriptor.
 */
#include "tools/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

constexpr size_t kStreamPiece = 1 << 16;

std::string cannotRead(const std::string& name, int err) {
    return "cannot read " + name + ": " + std::strerror(err);
}

} // namespace

std::string InputFile::endedEarly(uint64_t got) const {
    return "cannot read " + name_ + ": the file ends before its length (" + std::to_string(got) +
           " of " + std::to_string(size_) + " bytes)";
}

// ::read may give fewer bytes than asked before the end, so only 0 counts as the end. A result
// below `count` means that the file ended.
ssize_t InputFile::readFully(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += size_t(n);
    }
    return ssize_t(done);
}

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error,
                                           const HeadCheck& check, uint64_t longestStream) {
    std::unique_ptr<InputFile> file(new InputFile());
    const bool standardInput = path == "-";
    file->name_ = standardInput ? "standard input" : path;
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = cannotRead(file->name_, errno);
        return nullptr;
    }
    struct stat st {};
    // st starts zeroed, so after a failed fstat S_ISDIR is false and errno is reported. A
    // directory can be opened for reading, so it is refused here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = cannotRead(file->name_, S_ISDIR(st.st_mode) ? EISDIR : errno);
        if (!standardInput) ::close(fd);
        return nullptr;
    }
    if (S_ISREG(st.st_mode) && !standardInput) {
        // Standard input redirected from a file is read from where it stands, as a stream.
        file->fd_ = fd;
        // The object now owns the descriptor, and the early returns below leave closing it to the
        // destructor. The stream path closes its own by hand, except standard input.
        file->size_ = uint64_t(st.st_size);
        if (!check) return file;
        std::vector<uint8_t>& head = file->head_;
        head.resize(size_t(std::min<uint64_t>(kHeadBytes, file->size_)));
        const ssize_t n = file->readFully(head.data(), head.size());
        if (n < 0) {
            error = cannotRead(file->name_, errno);
            return nullptr;
        }
        if (size_t(n) < head.size()) {
            error = file->endedEarly(uint64_t(n));
            return nullptr;
        }
        error = check(file->name_, head);
        return error.empty() ? std::move(file) : nullptr;
    }

    std::vector<uint8_t>& bytes = file->stream_;
    bool checked = !check;
    for (;;) {
        const size_t at = bytes.size();
        // The head first, on its own, so that it is checked before more is asked for.
        const uint64_t limit = checked ? longestStream + 1 : kHeadBytes;
        // While the check is pending the limit is 26, so a pipe that gave 10 bytes is asked for 16
        // more. Afterwards it is longestStream + 1: a longer stream ends up with a size() one
        // above longestStream, which tells it from one that ends exactly there. The inner min
        // keeps the subtraction from wrapping.
        const size_t want = size_t(std::min<uint64_t>(kStreamPiece, limit - std::min(limit, at)));
        if (want == 0 && checked) break;
        ssize_t n = 0;
        if (want > 0) {
            bytes.resize(at + want);
            n = ::read(fd, bytes.data() + at, want);
            if (n < 0 && errno == EINTR) {
                bytes.resize(at);
                continue;
            }
            if (n < 0) {
                error = cannotRead(file->name_, errno);
                if (!standardInput) ::close(fd);
                return nullptr;
            }
            bytes.resize(at + size_t(n));
        }
        // The end of the stream also triggers the check, so a short or empty one is judged on what
        // it has.
        if (!checked && (bytes.size() >= kHeadBytes || n == 0)) {
            checked = true;
            error = check(file->name_, std::span<const uint8_t>(bytes.data(), bytes.size()));
            if (!error.empty()) {
                if (!standardInput) ::close(fd);
                return nullptr;
            }
        }
        if (n == 0 && want > 0) break;
    }
    if (!standardInput) ::close(fd);
    file->size_ = bytes.size();
    return file;
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<uint8_t> InputFile::head(size_t count) const {
    std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(count, size_)));
    if (fd_ < 0) {
        std::copy_n(stream_.begin(), bytes.size(), bytes.begin());
        return bytes;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // pread leaves the file offset alone. readFully() relies on that offset standing just
        // after the bytes already taken.
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

std::string InputFile::read(uint8_t* out, size_t count) {
    // Compared by subtraction because position_ + count could overflow; position_ never exceeds
    // size_.
    if (count > size_ - position_) return endedEarly(position_);
    if (fd_ < 0) {
        std::memcpy(out, stream_.data() + position_, count);
        position_ += count;
        return {};
    }
    // The head that the check read comes first.
    size_t done = 0;
    // With 20 of 26 head bytes handed out, a read of 10 takes 6 from head_ and 4 from the
    // descriptor, which stands at byte 26.
    if (position_ < head_.size()) {
        done = std::min(count, size_t(head_.size() - position_));
        std::memcpy(out, head_.data() + position_, done);
    }
    if (done < count) {
        const ssize_t n = readFully(out + done, count - done);
        if (n < 0) return cannotRead(name_, errno);
        if (size_t(n) < count - done) return endedEarly(position_ + done + size_t(n));
    }
    position_ += count;
    return {};
}

} // namespace tools
