// Single-instance detection: a live first copy is seen, a dead one is not.
#include "platform/win/instance_lock.h"
#include "temp_folder.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace win;

// Runs a first copy in a child process that takes the lock and waits; reports when it holds it.
class FirstCopy {
public:
    explicit FirstCopy(const std::string& folder) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            InstanceLock lock("parvane", folder);
            const char state = lock.isFirst() ? 'F' : 'S';
            (void)::write(ready[1], &state, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        EXPECT_EQ(::read(ready[0], &state_, 1), 1);
        ::close(ready[0]);
    }
    ~FirstCopy() {
        if (pid_ > 0) kill();
    }
    bool wasFirst() const { return state_ == 'F'; }
    void kill() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    char state_ = '?';
};

TEST(InstanceLock, ASecondStartIsSeenWhileTheFirstRuns) {
    wintest::TempFolder folder;
    {
        InstanceLock first("parvane", folder.path());
        EXPECT_TRUE(first.isFirst());
        EXPECT_EQ(first.previousInstance(), 0);
        InstanceLock second("parvane", folder.path());
        EXPECT_FALSE(second.isFirst());
        EXPECT_NE(second.previousInstance(), 0);
        InstanceLock other("other-program", folder.path());
        EXPECT_TRUE(other.isFirst());
    }
    // The first copy ended normally: the next start is first again.
    InstanceLock later("parvane", folder.path());
    EXPECT_TRUE(later.isFirst());
}

TEST(InstanceLock, AKilledFirstStartLeavesNoLockBehind) {
    wintest::TempFolder folder;
    FirstCopy first(folder.path());
    ASSERT_TRUE(first.wasFirst());
    EXPECT_FALSE(InstanceLock("parvane", folder.path()).isFirst());

    first.kill();
    InstanceLock next("parvane", folder.path());
    EXPECT_TRUE(next.isFirst());
    EXPECT_TRUE(std::filesystem::exists(next.path()))
        << "the stale file is still there, and harmless";
}

TEST(InstanceLock, AFileThatIsNotTheUsersOwnIsNotTrusted) {
    wintest::TempFolder folder;
    // Held by "someone else": a file of another owner that a live process keeps locked.
    const std::string planted = folder.file("parvane.lock");
    wintest::writeAll(planted, "");
    if (::chown(planted.c_str(), ::getuid() + 1, ::getgid()) != 0)
        GTEST_SKIP() << "cannot give the file away";
    FirstCopy squatter(folder.path()); // same uid as us: it cannot trust the file either
    EXPECT_TRUE(squatter.wasFirst());
    EXPECT_TRUE(InstanceLock("parvane", folder.path()).isFirst())
        << "a planted file does not block the start";
}

TEST(InstanceLock, TheDefaultFolderIsTheRuntimeFolderOrTmpWithTheUserId) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    wintest::TempFolder folder;
    ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
    EXPECT_EQ(InstanceLock("p").path(), folder.path() + "/p.lock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(InstanceLock::defaultFolder(), "/tmp");
    {
        InstanceLock shared("parvane-test-" + std::to_string(::getpid()));
        EXPECT_EQ(shared.path(), "/tmp/parvane-test-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(::getuid()) + ".lock");
        ::unlink(shared.path().c_str());
    }
    if (saved) ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

} // namespace
