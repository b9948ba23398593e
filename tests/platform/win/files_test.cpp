// Files in pieces between the disk and far-pointer memory, and saving that never loses the old
// file.
#include "platform/win/dos_segments.h"
#include "platform/win/files.h"
#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "temp_folder.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace win;
using pc::FarPtr;

constexpr UINT kFailed = UINT(HFILE_ERROR);

// The product i * 31 repeats every 256 bytes in its low byte, so i >> 16 is added to make
// neighbouring 64 KiB stretches differ: with seed 1, byte 0 is 1 and byte 65536 is 2. Data stored
// one selector off therefore does not compare equal.
std::string pattern(size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 31 + seed + (i >> 16)) & 0xFF);
    return s;
}

class FilesTest : public ::testing::Test {
protected:
    static constexpr uint32_t kHeap = 1024 * 1024;
    pc::Machine machine{pc::Machine::Config{kHeap}};
    ScopedKernel kernel{machine, KernelConfig{kHeap, kHeap}};
    pc::Memory& mem = machine.memory();
    wintest::TempFolder folder;

    // Returns a zeroed block, and the tests rely on the zeros to see stray writes. The handle is
    // not kept, so the block is never freed by the test. The check is EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    FarPtr block(uint32_t size) {
        const HGLOBAL h = GlobalAlloc(GMEM_ZEROINIT, size);
        EXPECT_NE(h, 0);
        return GlobalLock(h);
    }
    std::string bytesAt(FarPtr p, uint32_t n) {
        std::string s(n, '\0');
        mem.copyOut(reinterpret_cast<uint8_t*>(s.data()), p, n);
        return s;
    }
    void put(FarPtr p, const std::string& s) {
        mem.copyIn(p, reinterpret_cast<const uint8_t*>(s.data()), uint32_t(s.size()));
    }
    // Writes `data` the way the program saves: pieces of 32768 bytes and the rest; returns what
    // each _lwrite answered and what _lclose answered.
    std::vector<UINT> saveInPieces(const std::string& path, const std::string& data,
                                   HFILE* closeResult) {
        // The extra byte keeps the request above zero when data is empty.
        const FarPtr p = block(uint32_t(data.size()) + 1);
        put(p, data);
        OFSTRUCT of;
        const HFILE f = OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE);
        EXPECT_NE(f, HFILE_ERROR) << of.nErrCode;
        std::vector<UINT> results;
        const uint32_t n = uint32_t(data.size());
        // A failed write does not stop the loop, so the caller sees every answer. For 100000 bytes
        // there are three full pieces, then 1696.
        for (uint32_t done = 0; done < n - n % 32768; done += 32768)
            results.push_back(_lwrite(f, pc::hugeAdvance(p, done), 32768));
        // Also done when nothing remains: a zero-length write cuts the file at the current
        // position, which is then its end, so no data is lost.
        results.push_back(_lwrite(f, pc::hugeAdvance(p, n - n % 32768), UINT(n % 32768)));
        *closeResult = _lclose(f);
        return results;
    }
};

TEST_F(FilesTest, ReadsComeInThePiecesAskedFor) {
    struct Case {
        const char* name;
        uint32_t length;
        std::vector<UINT> expected;
    };
    const Case cases[] = {
        {"exactly one piece", 32768, {32768, 0}},
        {"one byte more", 32769, {32768, 1}},
        {"empty", 0, {0}},
        {"pieces across 64 KiB", 100000, {32768, 32768, 32768, 1696}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.file(c.name);
        const std::string data = pattern(c.length);
        wintest::writeAll(path, data);

        // Read to offset 32 of the block, as a raw file is, so pieces straddle 64 KiB boundaries.
        const FarPtr start = block(c.length + 35);
        // The block has 32 bytes before the data and 3 after it as guards. The second full piece
        // covers offsets 32800 to 65567 and so crosses into the next selector.
        const FarPtr at = pc::hugeAdvance(start, 32);
        OFSTRUCT of;
        const HFILE f = OpenFile(path.c_str(), &of, OF_READ | OF_PROMPT | OF_CANCEL);
        ASSERT_NE(f, HFILE_ERROR);
        EXPECT_STREQ(of.szPathName, path.c_str());
        ASSERT_EQ(filelength(f), LONG(c.length));
        // The last read asks for the remainder even when that is 0, which gives the closing 0 for
        // exactly 32768 bytes and the single 0 for the empty file.
        const uint32_t k = c.length / 32768;
        std::vector<UINT> got;
        for (uint32_t i = 0; i < k; ++i)
            got.push_back(_lread(f, pc::hugeAdvance(at, i * 32768), 32768));
        got.push_back(_lread(f, pc::hugeAdvance(at, k * 32768), UINT(c.length % 32768)));
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(_lread(f, at, 3), 0u) << "at the end of the file";
        EXPECT_EQ(_lclose(f), 0);
        EXPECT_EQ(bytesAt(at, c.length), data);
        EXPECT_EQ(bytesAt(start, 32), std::string(32, '\0'));
        EXPECT_EQ(bytesAt(pc::hugeAdvance(at, c.length), 3), std::string(3, '\0'));
    }
}

TEST_F(FilesTest, SavingReplacesTheOldFileOnlyAtClose) {
    const std::string path = folder.file("take.voc");
    wintest::writeAll(path, "the old take");
    ::chmod(path.c_str(), 0640);

    const std::string data = pattern(70000, 7);
    const FarPtr p = block(70000);
    put(p, data);
    OFSTRUCT of;
    const HFILE f = OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(_lwrite(f, p, 32768), 32768u);
    EXPECT_EQ(_lwrite(f, pc::hugeAdvance(p, 32768), 32768), 32768u);
    EXPECT_EQ(wintest::readAll(path), "the old take") << "nothing replaced before the close";
    EXPECT_EQ(filelength(f), 65536);
    EXPECT_EQ(_lwrite(f, pc::hugeAdvance(p, 65536), 70000 - 65536), 70000u - 65536);
    EXPECT_EQ(_lclose(f), 0);

    EXPECT_EQ(wintest::readAll(path), data);
    EXPECT_EQ(folder.listing(), "take.voc ") << "no temporary file is left";
    struct stat st {};
    ::stat(path.c_str(), &st);
    // A new file commonly gets 0644 under a umask of 022, so 0640 here shows the old file's mode
    // being carried over. The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
}

TEST_F(FilesTest, SavingThroughALinkReplacesTheFileItPointsAt) {
    const std::string real = folder.file("real.voc");
    const std::string link = folder.file("link.voc");
    wintest::writeAll(real, "old");
    std::filesystem::create_symlink(real, link);
    HFILE closed = 0;
    saveInPieces(link, "new bytes", &closed);
    EXPECT_EQ(closed, 0);
    // A rename onto the link's own name would replace the link and leave real.voc with its old
    // bytes; the two checks together rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(wintest::readAll(real), "new bytes");
}

TEST_F(FilesTest, AFullDiskLeavesTheOldFileAndIsReported) {
    // The file-size limit makes the disk full at 40000 bytes, for root as for anyone.
    const std::string path = folder.file("take.voc");
    const std::string old = pattern(5000, 3);
    wintest::writeAll(path, old);

    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it turns
    // into a failed write that the code can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit drops; the hard one stays, so the old value can be put back without
    // privileges.
    small.rlim_cur = 40000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    HFILE closed = 0;
    const std::vector<UINT> results = saveInPieces(path, pattern(100000, 9), &closed);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handler are restored before the results are checked, because a failing
    // ASSERT leaves the test and would pass both on to later tests.
    std::signal(SIGXFSZ, oldHandler);

    // The second piece is cut short at the limit, the third gets nothing written.
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0], 32768u);
    // A partial write is answered with its true count, 7232, and not as an error; the caller has
    // to compare it with what it asked for.
    EXPECT_EQ(results[1], 40000u - 32768);
    EXPECT_EQ(results[2], kFailed);
    EXPECT_EQ(closed, HFILE_ERROR);
    EXPECT_EQ(wintest::readAll(path), old);
    EXPECT_EQ(folder.listing(), "take.voc ");
}

TEST_F(FilesTest, AWriteToADeviceThatIsFullFails) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    HFILE closed = 0;
    // Writes to /dev/full fail for lack of space, so the first piece must already report it
    // instead of leaving it to the close.
    const std::vector<UINT> results = saveInPieces("/dev/full", pattern(40000), &closed);
    EXPECT_EQ(results.front(), kFailed);
    EXPECT_EQ(closed, HFILE_ERROR);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"))
        << "a device is written, not replaced";
}

TEST_F(FilesTest, WithoutWritePermissionTheCreateIsRefused) {
    // A folder the user may not write, and a read-only file in a folder the user may write.
    const std::string locked = folder.file("locked");
    std::filesystem::create_directory(locked);
    wintest::writeAll(locked + "/take.voc", "old");
    wintest::writeAll(folder.file("readonly.voc"), "old");
    ::chmod(locked.c_str(), 0500);
    ::chmod(folder.file("readonly.voc").c_str(), 0444);
    // Root passes these permission checks whatever the mode bits say, so the refusals could not be
    // seen.
    if (::access(locked.c_str(), W_OK) == 0) GTEST_SKIP() << "permissions do not bind this user";
    // Replacing a file by rename needs write permission on the folder only, so the read-only file
    // would give way unless its own mode is checked at the open.
    for (const std::string& path : {locked + "/take.voc", folder.file("readonly.voc")}) {
        SCOPED_TRACE(path);
        OFSTRUCT of;
        EXPECT_EQ(OpenFile(path.c_str(), &of, OF_CREATE | OF_WRITE), HFILE_ERROR);
        EXPECT_EQ(of.nErrCode, DOS_ACCESS_DENIED);
        EXPECT_EQ(wintest::readAll(path), "old");
    }
}

TEST_F(FilesTest, OpenFailuresGiveDosErrorCodes) {
    wintest::writeAll(folder.file("present"), "x");
    struct Case {
        const char* name;
        std::string path;
        UINT style;
        UINT error;
    };
    // The missing part decides the code: an absent last name gives file not found, an absent
    // folder path not found. Access 3 is refused since only 0, 1 and 2 name an access. 5000
    // characters exceed Linux's 4096-byte path limit.
    const Case cases[] = {
        {"missing file", folder.file("absent.voc"), OF_READ | OF_PROMPT | OF_CANCEL,
         DOS_FILE_NOT_FOUND},
        {"missing folder", folder.file("no/such.voc"), OF_READ, DOS_PATH_NOT_FOUND},
        {"create in a missing folder", folder.file("no/such.voc"), OF_CREATE | OF_WRITE,
         DOS_PATH_NOT_FOUND},
        {"a folder", folder.path(), OF_READ, DOS_ACCESS_DENIED},
        {"create over a folder", folder.path(), OF_CREATE | OF_WRITE, DOS_ACCESS_DENIED},
        {"empty name", "", OF_READ, DOS_FILE_NOT_FOUND},
        {"path too long for a host path", "/" + std::string(5000, 'a'), OF_READ,
         DOS_PATH_NOT_FOUND},
        {"not supported here", folder.file("present"), OF_VERIFY, DOS_INVALID_FUNCTION},
        {"missing file asked about", folder.file("absent.voc"), OF_EXIST, DOS_FILE_NOT_FOUND},
        {"invalid access", folder.file("present"), 3, DOS_INVALID_ACCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OFSTRUCT of;
        EXPECT_EQ(OpenFile(c.path.c_str(), &of, c.style), HFILE_ERROR);
        EXPECT_EQ(of.nErrCode, c.error);
    }
    // The failed creates must leave neither an empty file nor a temporary one, and no row may
    // leave a handle open.
    EXPECT_EQ(folder.listing(), "present ");
    EXPECT_EQ(currentKernel()->files().openCount(), 0u);
}

TEST_F(FilesTest, ExistAsksWithoutOpeningOrCreating) {
    wintest::writeAll(folder.file("present"), "x");
    OFSTRUCT of;
    EXPECT_NE(OpenFile(folder.file("present").c_str(), &of, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(std::string(of.szPathName), folder.file("present"));
    EXPECT_EQ(currentKernel()->files().openCount(), 0u) << "nothing stays open";
    EXPECT_EQ(OpenFile(folder.file("new.voc").c_str(), &of, OF_EXIST | OF_CREATE), HFILE_ERROR)
        << "only asked, not made";
    EXPECT_EQ(folder.listing(), "present ");
}

TEST_F(FilesTest, RelativeNamesAreFullPathsInTheStructure) {
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    wintest::writeAll("here.voc", "abc");
    OFSTRUCT of;
    const HFILE f = OpenFile("here.voc", &of, OF_READ);
    // Put back before the ASSERT, which on failure would leave later tests in the temporary
    // folder. The name stored at the open stays full whatever the current folder becomes.
    std::filesystem::current_path(cwd);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(std::string(of.szPathName), folder.file("here.voc"));
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR) << "a closed handle is refused";
}

TEST_F(FilesTest, MemoryThatIsNotThereIsRefusedBeforeTheFileIsTouched) {
    const std::string path = folder.file("data");
    // 300 bytes are more than the 200 of the block, so the refusal of 201 comes from the memory
    // and not from the file's end.
    wintest::writeAll(path, pattern(300));
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED, 200);
    const FarPtr p = GlobalLock(h);
    OFSTRUCT of;
    const HFILE f = OpenFile(path.c_str(), &of, OF_READ);
    EXPECT_EQ(_lread(f, p, 201), kFailed) << "one byte past the block";
    EXPECT_EQ(_lread(f, FarPtr{0, 0x7FF7}, 1), kFailed) << "a selector never given out";
    // A whole 64 KiB block whose next selector is a DOS block elsewhere in memory: a run past the
    // block's end is refused rather than spilling into it.
    const HGLOBAL whole = GlobalAlloc(GMEM_FIXED, 0x10000);
    const WORD dos = LOWORD(GlobalDosAlloc(0x10000));
    // The case needs the DOS block right behind in selector order: only then is the next selector
    // valid, and the run of 0x200 bytes from 0xFF00 would put its last 0x100 there.
    ASSERT_EQ(dos, GlobalLock(whole).selector + AHINCR());
    EXPECT_EQ(_lread(f, FarPtr{0xFF00, GlobalLock(whole).selector}, 0x200), kFailed);
    // The position is still 0, so each refusal came before any byte was taken from the file.
    EXPECT_EQ(_llseek(f, 0, SEEK_FROM_CURRENT), 0) << "nothing was read";
    EXPECT_EQ(_lread(f, p, 200), 200u);
    EXPECT_EQ(_lwrite(f, p, 10), kFailed) << "opened for reading only";
    _lclose(f);

    // A bad source spoils a save: the target keeps its bytes.
    const std::string target = folder.file("target");
    wintest::writeAll(target, "kept");
    const HFILE g = OpenFile(target.c_str(), &of, OF_CREATE | OF_WRITE);
    EXPECT_EQ(_lwrite(g, p, 10), 10u);
    EXPECT_EQ(_lwrite(g, p, 201), kFailed);
    EXPECT_EQ(_lclose(g), HFILE_ERROR);
    EXPECT_EQ(wintest::readAll(target), "kept");
}

TEST_F(FilesTest, SeekingAndAZeroLengthWriteThatCutsTheFile) {
    const std::string path = folder.file("cut");
    const FarPtr p = block(100);
    put(p, pattern(100));
    OFSTRUCT of;
    const HFILE f = OpenFile(path.c_str(), &of, OF_CREATE | OF_READWRITE);
    ASSERT_EQ(_lwrite(f, p, 100), 100u);
    EXPECT_EQ(_llseek(f, -60, SEEK_FROM_END), 40);
    // Cuts the file at position 40, which drops the 60 bytes after it.
    EXPECT_EQ(_lwrite(f, p, 0), 0u);
    EXPECT_EQ(filelength(f), 40);
    EXPECT_EQ(_llseek(f, 10, SEEK_FROM_START), 10);
    EXPECT_EQ(_llseek(f, 5, SEEK_FROM_CURRENT), 15);
    EXPECT_EQ(_llseek(f, 0, 7), -1) << "no such origin";
    const FarPtr q = block(100);
    // From position 15 only 25 bytes remain before the cut at 40, so a request for 100 is answered
    // short.
    EXPECT_EQ(_lread(f, q, 100), 25u);
    EXPECT_EQ(bytesAt(q, 25), pattern(100).substr(15, 25));
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(wintest::readAll(path), pattern(100).substr(0, 40));
    EXPECT_EQ(filelength(f), -1);
}

} // namespace
