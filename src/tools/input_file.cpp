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

std::unique_ptr<InputFile> InputFile::open(const std::string& path, std::string& error) {
    std::unique_ptr<InputFile> file(new InputFile());
    const bool standardInput = path == "-";
    file->name_ = standardInput ? "standard input" : path;
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = cannotRead(file->name_, errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        error = cannotRead(file->name_, S_ISDIR(st.st_mode) ? EISDIR : errno);
        if (!standardInput) ::close(fd);
        return nullptr;
    }
    if (S_ISREG(st.st_mode)) {
        file->size_ = uint64_t(st.st_size);
        // Standard input redirected from a file is read from where it stands, as a stream.
        if (!standardInput) {
            file->fd_ = fd;
            return file;
        }
    }
    std::vector<uint8_t>& bytes = file->stream_;
    for (;;) {
        const size_t at = bytes.size();
        const size_t want = size_t(std::min<uint64_t>(kStreamPiece, kLongestStream + 1 - at));
        if (want == 0) break;
        bytes.resize(at + want);
        const ssize_t n = ::read(fd, bytes.data() + at, want);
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
        if (n == 0) break;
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
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bytes.resize(done);
    return bytes;
}

std::string InputFile::read(uint8_t* out, size_t count) {
    if (count > size_ - position_) return cannotRead(name_, EIO);
    if (fd_ < 0) {
        std::memcpy(out, stream_.data() + position_, count);
        position_ += count;
        return {};
    }
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return cannotRead(name_, n < 0 ? errno : EIO);
        done += size_t(n);
    }
    position_ += count;
    return {};
}

} // namespace tools
