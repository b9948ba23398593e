/*
 * Derives the lock and channel paths, then opens, checks and locks the file, whose descriptor
 * stays open until the destructor closes it.
 */
#include "instance_lock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

std::string InstanceLock::defaultFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && r[0] == '/') return r;
    return "/tmp";
}

InstanceLock::InstanceLock(std::string_view name, std::string folder) {
    // Must be worked out before folder is filled in: a folder the caller names gets no suffix,
    // while user 1000 falling back to /tmp gets "/tmp/parvane-1000.lock".
    const bool shared = folder.empty() && defaultFolder() == "/tmp";
    if (folder.empty()) folder = defaultFolder();
    const std::string stem = folder + "/" + std::string(name) +
                             (shared ? "-" + std::to_string(::getuid()) : std::string{});
    path_ = stem + ".lock";
    channelPath_ = stem + ".socket";

    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    struct stat st {};
    // Examines the open descriptor, not the path, so the file checked is the one locked.
    if (::fstat(fd_, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    int result;
    do result = ::flock(fd_, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    // Other flock errors leave first_ true.
    if (result != 0 && errno == EWOULDBLOCK) first_ = false;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace win
