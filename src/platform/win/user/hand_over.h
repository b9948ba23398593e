// The hand-over between copies of the program: a later copy started with a file gives the file
// to the copy that runs, which opens it as a file dropped on its main window, and comes to the
// front; a later copy without a file only brings the running one to the front.
//
// The channel is a local stream socket (Qt's QLocalServer and QLocalSocket) at a path in the
// user's runtime folder (InstanceLock::channelPath), made with owner-only rights; the running
// copy also checks that each peer is the same user. One message a connection: a 32-bit length
// (little-endian), then that many bytes of a whole host path, or none at all. The running copy
// answers one byte, kTaken or kRefused, and closes. It takes nothing but a path: no commands, no
// options. A message longer than kHandOverPathLimit, a path that is not whole (not starting with
// '/') or that holds a zero byte, a peer of another user, and a peer that says nothing for
// kHandOverWaitMs are refused or dropped; the path is only posted to the window as a drop
// (drop_files.h), whose handler opens it as its File > Open would, asking what Open asks.
//
// The server runs on the window's thread, inside Qt's event loop (under every message loop); a
// path that arrives while a modal dialog or message box is open waits in the queue for the
// outermost loop, as a drop does.
#pragma once

#include "platform/win/win_types.h"

#include <memory>
#include <string>
#include <string_view>

namespace win {

inline constexpr size_t kHandOverPathLimit = 4095; // bytes of a path, a host path's limit
inline constexpr int kHandOverWaitMs = 3000;       // how long either side waits for the other
inline constexpr char kTaken = 1;
inline constexpr char kRefused = 0;

class HandOverServer {
public:
    HandOverServer();
    ~HandOverServer();
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Listens at `path` for copies that hand over to `window`, a window that takes dropped files.
    // A socket left at `path` by a copy that has ended is replaced: the caller holds the instance
    // lock. False when the channel cannot be made (another user's file there, no folder); the
    // program then runs without it.
    bool listen(const std::string& path, HWND window);
    bool isListening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// What became of a hand-over.
enum class HandOverResult : uint8_t { Taken, Refused, NoAnswer };

// The later copy's side: sends `file` (a whole path, or empty to bring the running copy to the
// front) to the copy listening at `path`, trying to reach it for up to kHandOverWaitMs (it may
// still be starting), and waits as long for its answer. A socket at `path` that is not the
// user's own is not spoken to (NoAnswer).
HandOverResult handOver(const std::string& path, std::string_view file);

} // namespace win
