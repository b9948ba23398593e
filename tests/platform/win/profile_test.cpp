// WIN.INI: reading with the platform's rules, writing that keeps the rest of the file.
#include "platform/win/profile.h"
#include "temp_folder.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace win;

// Each oddity feeds a case below: padding around a key and its value, a commented-out entry, a
// second '=' in a value, a repeated section that differs only in case, and an IRQ key in two
// sections.
const char* const kWinIni = "; user settings\n"
                            "[windows]\n"
                            "load=\n"
                            "\n"
                            "[Parvane]\n"
                            "IRQ=10\n"
                            "  IOAddr =  5440  \n"
                            ";Rate=1\n"
                            "Note=a=b\n"
                            "\n"
                            "[parvane]\n"
                            "Extra=ignored\n"
                            "[Other]\n"
                            "IRQ=7\n";

// Points PARVANE_WIN_INI at a file in a fresh folder for the test's duration.
class ProfileFile : public ::testing::Test {
protected:
    // Only the path is set here; neither the file nor its conf folder exists until a test calls
    // create() or writes a profile entry. Tests that skip create() therefore start from a missing
    // file.
    void SetUp() override {
        path = folder.file("conf/win.ini");
        ::setenv("PARVANE_WIN_INI", path.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("PARVANE_WIN_INI"); }
    void create(const std::string& text) {
        std::filesystem::create_directories(folder.file("conf"));
        wintest::writeAll(path, text);
    }
    // Reads one value while telling GetProfileString that the buffer has `size` bytes, though it
    // really has 80. The '#' filling makes an overrun visible: with size 2, bytes 0 and 1 may
    // change but byte 2 must still be '#'. `size` has to stay below 80 so that this guard byte
    // exists.
    std::string get(const char* section, const char* key, const char* def, int size) {
        char buffer[80];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_LT(size, int(sizeof buffer));
        const int n = GetProfileString(section, key, def, buffer, size);
        // The returned count leaves out the terminator, also when the value was cut.
        EXPECT_EQ(n, int(std::strlen(buffer)));
        EXPECT_EQ(buffer[size], '#') << "nothing written beyond the buffer";
        return buffer;
    }
    // The test framework builds a new fixture object for each test, so no test sees another's
    // file.
    wintest::TempFolder folder;
    std::string path;
};

TEST_F(ProfileFile, ReadingFollowsThePlatformsRules) {
    create(kWinIni);
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* def;
        int size;
        std::string expected;
    };
    // The size counts the terminator: "10" in 2 bytes leaves room for "1", and "5440" in 4 bytes
    // for "544". A default goes through the same buffer, so "3" fits exactly into 2 bytes.
    const Case cases[] = {
        {"a value cut to a 2-byte buffer", "Parvane", "IRQ", "3", 2, "1"},
        {"spaces around key and value, cut to 4 bytes", "Parvane", "IOAddr", "544", 4, "544"},
        {"whole value", "Parvane", "IOAddr", "544", 64, "5440"},
        {"section and key without regard to case", "PARVANE", "irq", "3", 64, "10"},
        {"absent section gives the default", "Missing", "IRQ", "3", 2, "3"},
        {"absent key gives the default", "Parvane", "Rate", "8000", 64, "8000"},
        {"a commented-out entry is absent", "Parvane", "Rate", "x", 64, "x"},
        {"the value runs past a second '='", "Parvane", "Note", "", 64, "a=b"},
        {"the first of two sections of one name counts", "parvane", "Extra", "no", 64, "no"},
        {"a key of another section is not seen", "windows", "IRQ", "3", 64, "3"},
        {"an empty value is a value", "windows", "load", "default", 64, ""},
        {"a null default reads as empty", "Missing", "IRQ", nullptr, 64, ""},
        {"a buffer of one byte holds the terminator only", "Parvane", "IRQ", "3", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get(c.section, c.key, c.def, c.size), c.expected);
    }
}

TEST_F(ProfileFile, ANullKeyListsTheKeysOfASection) {
    create(kWinIni);
    char buffer[64];
    int n = GetProfileString("parvane", nullptr, "", buffer, sizeof buffer);
    // The names take 4 + 7 + 5 = 16 bytes with their terminators, and n is that 16. One more byte
    // ends the list, which makes the 17 compared here. The commented-out Rate and the second
    // section's Extra are not listed.
    EXPECT_EQ(std::string(buffer, size_t(n) + 1), std::string("IRQ\0IOAddr\0Note\0", 17));
    // Cut to 8 bytes: the name that does not fit is cut and terminated, then the final terminator.
    n = GetProfileString("parvane", nullptr, "", buffer, 8);
    // A cut list returns the size less 2: "IRQ", its terminator and "IO" make 6 bytes, and two
    // terminators fill the remaining 2.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(std::string(buffer, 8), std::string("IRQ\0IO\0\0", 8));
}

TEST_F(ProfileFile, AMissingOrUnreadableFileReadsAsEmpty) {
    // Nothing has been created yet, so this is the missing-file case and the default comes back.
    EXPECT_EQ(get("Parvane", "IRQ", "3", 2), "3");
    // A folder where the file should be cannot be read.
    std::filesystem::create_directories(path);
    EXPECT_EQ(get("Parvane", "IOAddr", "544", 4), "544");
    // With a folder in the file's place the write must report failure too.
    EXPECT_EQ(WriteProfileString("Parvane", "IRQ", "5"), FALSE);
}

TEST_F(ProfileFile, WritingKeepsCommentsAndOtherSections) {
    create(kWinIni);
    // Section and key are matched without regard to case, but the line is rewritten with the
    // caller's spelling of the key, so IRQ becomes irq. The section header keeps the spelling it
    // has in the file.
    ASSERT_EQ(WriteProfileString("parvane", "irq", "7"), TRUE);
    ASSERT_EQ(WriteProfileString("Parvane", "IOAddr", "576"), TRUE);
    ASSERT_EQ(WriteProfileString("Parvane", "Rate", "8000"), TRUE);
    std::string expected = kWinIni;
    // find() stops at the first match, the entry in [Parvane]; the IRQ of [Other] must stay at 7.
    // The 7 is the length of the old line with its line break.
    expected.replace(expected.find("IRQ=10\n"), 7, "irq=7\n");
    // The whole 19-character line is replaced, so the padding around the key and the value goes
    // with it.
    expected.replace(expected.find("  IOAddr =  5440  \n"), 19, "IOAddr=576\n");
    // The match begins at the line break that ends the Note entry, so one past it is the start of
    // the blank line. The new Rate belongs there, after the last entry of the first of the two
    // sections, and the commented-out Rate stays as it was.
    expected.insert(expected.find("\n\n[parvane]") + 1, "Rate=8000\n");
    EXPECT_EQ(wintest::readAll(path), expected);
    EXPECT_EQ(get("Parvane", "IRQ", "3", 2), "7");
    EXPECT_EQ(get("Other", "IRQ", "3", 2), "7");
    // listing() puts a space after each name, which explains the trailing one.
    EXPECT_EQ(folder.listing(), "conf ");
    EXPECT_EQ(std::filesystem::directory_iterator(folder.file("conf"))->path().filename(),
              "win.ini")
        << "no temporary file is left";
}

// profileUpdate works on text alone: it takes the old contents and returns the new ones, so these
// cases need no file.
TEST(ProfileText, UpdatesChangeOnlyWhatTheyMust) {
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    // A new section is set off by a blank line unless the file was empty. An entry added after an
    // unterminated last line leaves the result unterminated as well: "[P]\nA=1" becomes
    // "[P]\nA=1\nB=2". A null value removes one entry, a null key the whole section.
    const Case cases[] = {
        {"new file", "", "Parvane", "IRQ", "5", "[Parvane]\nIRQ=5\n"},
        {"new section after a last line without a break", "[a]\nx=1", "Parvane", "IRQ", "5",
         "[a]\nx=1\n\n[Parvane]\nIRQ=5\n"},
        {"added at the end of its section, before the blank line", "[P]\nA=1\n\n[Q]\n", "p", "B",
         "2", "[P]\nA=1\nB=2\n\n[Q]\n"},
        {"added to a last section without a final break", "[P]\nA=1", "P", "B", "2",
         "[P]\nA=1\nB=2"},
        {"the file's CRLF line breaks are kept", "[P]\r\nA=1\r\n", "P", "B", "2",
         "[P]\r\nA=1\r\nB=2\r\n"},
        {"replacing keeps the line break of the line", "[P]\r\nA=1\r\n", "P", "a", "9",
         "[P]\r\na=9\r\n"},
        {"a null value removes the entry", "[P]\nA=1\nB=2\n", "P", "A", nullptr, "[P]\nB=2\n"},
        {"a null key removes the section", "[P]\nA=1\n[Q]\nB=2\n", "P", nullptr, nullptr,
         "[Q]\nB=2\n"},
        {"removing what is absent changes nothing", "[P]\nA=1\n", "Q", "A", nullptr, "[P]\nA=1\n"},
        // A file cut between the two bytes of its last CRLF: the lone CR gets its LF, so that it
        // neither joins the new line to the old one nor becomes part of the old value.
        {"added after a last line that ends in a lone CR", "[P]\r\nA=1\r", "P", "B", "2",
         "[P]\r\nA=1\r\nB=2"},
        {"new section after a last line that ends in a lone CR", "[a]\r\nx=1\r", "P", "B", "2",
         "[a]\r\nx=1\r\n\r\n[P]\r\nB=2\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = profileUpdate(c.before, c.section, c.key, c.value);
        // Has to stop the case here, since reading an empty optional is undefined. Removing
        // something absent also returns a value, namely the unchanged text; an empty result is
        // kept for refusals.
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(*after, c.after);
    }
}

TEST(ProfileText, NamesAndValuesThatWouldBreakTheFileAreRefused) {
    struct Case {
        const char* name;
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row would read back as something else. A key "A=B" with value 1 gives the line "A=B=1",
    // which splits at the first '=' into key A and value "B=1"; a line break in a value could
    // begin a section of its own. Names made of spaces alone count as empty.
    const Case cases[] = {
        {"line break in a value", "P", "A", "1\n[Evil]"},
        {"line break in a key", "P", "A\rB", "1"},
        {"'=' in a key", "P", "A=B", "1"},
        {"']' in a section", "P]x", "A", "1"},
        {"empty section", "  ", "A", "1"},
        {"empty key", "P", " ", "1"},
        {"key that reads as a comment", "P", ";A", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(profileUpdate("[P]\nA=1\n", c.section, c.key, c.value).has_value());
    }
}

TEST_F(ProfileFile, AFailedWriteChangesNothingAndMissingFoldersAreMade) {
    // The line break in the value makes this a refused update, and a refusal must not leave even
    // an empty file behind.
    EXPECT_EQ(WriteProfileString("Parvane", "IRQ", "5\nIOAddr=1"), FALSE);
    EXPECT_FALSE(std::filesystem::exists(path));
    // create() was not called, so this write has to make the conf folder before it can make the
    // file.
    EXPECT_EQ(WriteProfileString("Parvane", "IRQ", "5"), TRUE);
    EXPECT_EQ(wintest::readAll(path), "[Parvane]\nIRQ=5\n");
    // The struct keyword is needed because a function of the same name hides the type.
    struct stat st {};
    ::stat(folder.file("conf").c_str(), &st);
    // The mask drops the file-type bits. What remains says that the new folder is open to its
    // owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ProfileFile, AWriteThatRunsOutOfDiskLeavesTheOldFileWhole) {
    // A file larger than the file-size limit: its new copy cannot be written to the end.
    std::string big = "[Parvane]\nIRQ=5\n";
    // Grows the text to at least 20000 bytes, twice the limit set below, so that a full copy
    // cannot fit. The counter keeps the section names distinct.
    for (int i = 0; big.size() < 20000; ++i)
        big += "[Section" + std::to_string(i) + "]\nKey=Value\n";
    // Must come before the limit is lowered, or this file would itself be cut short.
    create(big);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    // By default this signal ends the process. Ignored, it lets the write past the limit return an
    // error that the code under test can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays, so the process may raise the soft limit
    // again without special rights.
    small.rlim_cur = 10000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is held in a variable and checked later, because the limit applies to every file
    // the process writes, possibly the test's own output too. Limit and signal handler are
    // restored first.
    const BOOL written = WriteProfileString("Parvane", "IRQ", "7");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(written, FALSE);
    EXPECT_EQ(wintest::readAll(path), big);
    // Counts the folder's entries by walking from its first one to the end iterator; the old
    // win.ini must be the only one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("conf")),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file is left";
}

TEST(ProfilePath, EnvironmentDecidesWhereTheFileIs) {
    struct Case {
        const char* name;
        const char* winIni;
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // The rows follow the order of precedence: the explicit file, then the configuration folder,
    // then .config under the home folder. An empty variable counts as unset, and a relative
    // XDG_CONFIG_HOME is passed over, so "cfg" gives the path under /h.
    const Case cases[] = {
        {"explicit file", "/x/my.ini", "/cfg", "/h", "/x/my.ini"},
        {"configuration folder", nullptr, "/cfg", "/h", "/cfg/parvane/win.ini"},
        {"empty override is no override", "", "/cfg", "/h", "/cfg/parvane/win.ini"},
        {"relative configuration folder is ignored", nullptr, "cfg", "/h",
         "/h/.config/parvane/win.ini"},
        {"home", nullptr, nullptr, "/h", "/h/.config/parvane/win.ini"},
    };
    // A null pointer removes the variable while "" sets it to nothing; the two must stay apart for
    // the empty-override row to test anything.
    const auto set = [](const char* name, const char* v) {
        if (v)
            ::setenv(name, v, 1);
        else
            ::unsetenv(name);
    };
    // Copied into a string because later changes to the environment may invalidate the pointer
    // from getenv. If the copy is empty, HOME ends up unset after the loop.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("PARVANE_WIN_INI", c.winIni);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        // The environment is read again on each call, otherwise the second row would still get the
        // first row's path.
        EXPECT_EQ(profilePath(), c.expected);
    }
    ::unsetenv("PARVANE_WIN_INI");
    ::unsetenv("XDG_CONFIG_HOME");
    set("HOME", home.empty() ? nullptr : home.c_str());
}

} // namespace
