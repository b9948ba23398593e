// Single-instance detection: whether another copy of the program is running.
//
// The first copy holds an exclusive flock on a file in the user's runtime folder
// ($XDG_RUNTIME_DIR, else /tmp with the user id in the name). The kernel drops the lock when the
// holder ends in any way, including a crash or a kill, so a stale file never keeps a later copy
// out: only a live holder does. The file itself is left in place; it carries no state.
//
// When the lock file cannot be opened or is not the user's own (a file planted by someone else in
// a shared folder), nothing can be told, and the copy counts as the first rather than refusing to
// start. The descriptor is not inherited by programs this one starts.
//
// Beside the lock lies the path of the channel through which a later copy reaches the first
// (the USER stand-in's hand-over); the lock says only who is first.
#pragma once

#include "win_types.h"

#include <string>
#include <string_view>

namespace win {

class InstanceLock {
public:
    // `folder` empty: the runtime folder described above.
    explicit InstanceLock(std::string_view name = "parvane", std::string folder = {});
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when no other copy holds the lock (this one does now, or none could be checked).
    bool isFirst() const { return first_; }
    // What WinMain receives as its previous instance: 0 for the first copy.
    HINSTANCE previousInstance() const { return first_ ? 0 : 1; }
    const std::string& path() const { return path_; }
    // Where the first copy listens for later ones (hand_over.h): beside the lock, named alike.
    const std::string& channelPath() const { return channelPath_; }

    static std::string defaultFolder();

private:
    std::string path_;
    std::string channelPath_;
    int fd_ = -1;
    bool first_ = true;
};

} // namespace win
