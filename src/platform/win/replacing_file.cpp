#include "replacing_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates every missing folder on the way to `folder`.
int makeFolders(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) == 0) return 0;
    if (const int e = makeFolders(folderOf(folder)); e != 0) return e;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Where a chain of symbolic links ends: the file it names, which may not be there yet. Relative
// links count from the folder of the link. Gives up after 40 links (a loop), naming a link still.
std::string followLinks(const std::string& path) {
    std::string p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.c_str(), to.data(), to.size());
        if (n < 0 || size_t(n) >= to.size()) return p;
        to.resize(size_t(n));
        p = to.starts_with('/') ? to : folderOf(p) + "/" + to;
    }
    return p;
}

} // namespace

ReplacingFile& ReplacingFile::operator=(ReplacingFile&& other) noexcept {
    if (this != &other) {
        abandon();
        fd_ = other.fd_;
        failed_ = other.failed_;
        inPlace_ = other.inPlace_;
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        other.fd_ = -1;
        other.temporary_.clear();
    }
    return *this;
}

int ReplacingFile::open(const std::string& target) {
    abandon();
    failed_ = false;
    inPlace_ = false;
    target_ = target;

    struct stat st {};
    const bool exists = ::lstat(target.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target_ = resolved;
            std::free(resolved);
        } else {
            // A link to a file not made yet: the file is made where the link points, and the
            // link stays. A loop of links names no file at all.
            target_ = followLinks(target);
            if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return ELOOP;
        }
    }
    struct stat targetStat {};
    const bool targetExists = ::stat(target_.c_str(), &targetStat) == 0;
    if (targetExists && S_ISDIR(targetStat.st_mode)) return EISDIR;
    // A rename would replace a file the user may not write; refuse as writing it would.
    if (targetExists && ::access(target_.c_str(), W_OK) != 0) return errno;
    if (targetExists && !S_ISREG(targetStat.st_mode)) {
        fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd_ < 0) return errno;
        inPlace_ = true;
        return 0;
    }

    // ".name.tmp-<pid>-<n>" beside the target, with the name cut so that it stays a legal name.
    static unsigned counter = 0;
    const std::string folder = folderOf(target_);
    const std::string stem =
        "." + nameOf(target_).substr(0, NAME_MAX - 40) + ".tmp-" + std::to_string(::getpid()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = folder + "/" + stem + std::to_string(++counter);
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = candidate;
            if (targetExists) (void)::fchmod(fd_, targetStat.st_mode & 07777);
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int ReplacingFile::commit() {
    if (fd_ < 0) return EBADF;
    if (inPlace_) {
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) return errno;
        return failed_ ? EIO : 0;
    }
    int error = failed_ ? EIO : 0;
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary_.c_str());
    temporary_.clear();
    return error;
}

void ReplacingFile::abandon() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

int replaceFileContent(const std::string& path, const std::string& bytes) {
    if (const int e = makeFolders(folderOf(path)); e != 0) return e;
    ReplacingFile file;
    if (const int e = file.open(path); e != 0) return e;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int e = n < 0 ? errno : EIO;
            file.abandon();
            return e;
        }
        done += size_t(n);
    }
    return file.commit();
}

} // namespace win
