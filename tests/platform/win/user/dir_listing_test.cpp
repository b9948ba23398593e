// DOS patterns and directory listings on a temporary folder tree, without a window.
#include "platform/win/user/dir_listing.h"
#include "platform/win/user/styles.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace win;

// One row of the pattern table. The name becomes the last part of the generated test's name, so it
// must be unique within the table and made of characters GoogleTest accepts there, with no spaces
// or dots.
struct PatternCase {
    const char* name;
    const char* pattern;
    const char* file;
    bool matches;
};

class DosPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DosPattern, Matches) {
    const PatternCase& c = GetParam();
    EXPECT_EQ(matchesDosPattern(c.pattern, c.file), c.matches) << c.pattern << " vs " << c.file;
}

// The split between name and extension is at the last dot: "take.1.voc" is tried as "take.1" and
// "voc", so "*.VOC" takes it, while "VOC" has no extension and fails. A '?' may match nothing at
// the end of the name part, but in "A?B.VOC" it has to use up a character before the B.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosPattern,
    ::testing::Values(PatternCase{"ExtensionIgnoresCase", "*.VOC", "hello.voc", true},
                      PatternCase{"ExtensionMustBeWhole", "*.VOC", "hello.vocx", false},
                      PatternCase{"ExtensionIsAfterTheLastDot", "*.VOC", "take.1.voc", true},
                      PatternCase{"OtherExtension", "*.VOC", "hello.snd", false},
                      PatternCase{"NoExtensionAgainstExtensionPattern", "*.VOC", "VOC", false},
                      PatternCase{"StarDotStarTakesNamesWithoutDot", "*.*", "README", true},
                      PatternCase{"StarDotStarTakesAll", "*.*", "a.b.c", true},
                      PatternCase{"StarAloneTakesAll", "*", "hello.voc", true},
                      PatternCase{"QuestionIsOneCharacter", "?.SND", "ab.snd", false},
                      PatternCase{"QuestionMatchesOne", "?.SND", "a.snd", true},
                      PatternCase{"TrailingQuestionMayMatchNothing", "A?.VOC", "a.voc", true},
                      PatternCase{"InnerQuestionMustMatch", "A?B.VOC", "ab.voc", false},
                      PatternCase{"StarInsideName", "T*E.VOC", "tone.voc", true},
                      PatternCase{"StarInsideNameNeedsTheEnd", "T*E.VOC", "tones.voc", false},
                      PatternCase{"ExactName", "HELLO.VOC", "Hello.Voc", true},
                      // A host name may hold '*' itself; the pattern's '*' still spans it.
                      PatternCase{"StarOverAStarInTheName", "STAR*", "star*.voc", true},
                      PatternCase{"StarOverAStarInTheExtension", "*.V*", "a.v*c", true}),
    [](const auto& instance) { return std::string(instance.param.name); });

// A temporary tree; the working directory is put back when it goes.
class Listing : public ::testing::Test {
protected:
    // The folder name joins the process id and the test's name, so test processes running side by
    // side do not share a tree.
    void SetUp() override {
        before_ = fs::current_path();
        root_ = fs::temp_directory_path() /
                ("parvane_listing_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by an earlier run under the same name would show up in the exact lists below,
        // and create_directories would not remove them.
        fs::remove_all(root_);
        fs::create_directories(root_ / "Sounds" / "deep");
        fs::create_directories(root_ / "alpha");
        fs::create_directories(root_ / ".hidden");
        // The names cover both letter cases, a hidden file and a file whose own name has brackets,
        // which looks like a directory's display text.
        for (const char* name :
             {"b.voc", "A.VOC", "c.snd", "notes.txt", ".secret.voc", "[odd].voc"})
            std::ofstream(root_ / name) << "x";
        // This file matches "*.voc" too, so a listing that went down into subdirectories would
        // show it among the root's files.
        std::ofstream(root_ / "Sounds" / "deep.voc") << "x";
        fs::current_path(root_);
    }
    void TearDown() override {
        // The process has to leave the tree before it is deleted; otherwise it would stand in a
        // directory that no longer exists, or the removal could fail.
        fs::current_path(before_);
        fs::remove_all(root_);
    }
    // Flattens a listing to its display texts in order, so that one comparison checks the entries,
    // their sorting and their brackets.
    static std::vector<std::string> texts(const DirListing& l) {
        std::vector<std::string> out;
        for (const DirEntry& e : l.entries) out.push_back(e.displayText());
        return out;
    }

    fs::path before_, root_;
};

// The order shows that case is folded: by plain character codes "[Sounds]" would come before
// "[alpha]". "[odd].voc" comes after "b.voc" because '[' sorts after 'B', though before 'b'.
// Drives are asked for here, yet none is expected in the list.
TEST_F(Listing, FilesThenParentThenDirectoriesEachSortedWithoutCase) {
    const DirListing l = listDirectory("*.voc", DDL_DIRECTORY | DDL_DRIVES);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(texts(l), (std::vector<std::string>{"A.VOC", "b.voc", "[odd].voc", "[..]", "[alpha]",
                                                  "[Sounds]"}));
    EXPECT_EQ(l.pattern, "*.VOC");
    // The temporary folder may be reached through a symbolic link, so the expected path is
    // resolved first.
    EXPECT_EQ(fs::path(l.directory), fs::canonical(root_));
    // Entry 2 is "[odd].voc": brackets in a file's name do not make it a directory.
    EXPECT_EQ(l.entries[2].kind, DirEntryKind::File);
}

TEST_F(Listing, HiddenAndExclusiveAttributes) {
    const DirListing hidden = listDirectory("*.voc", DDL_DIRECTORY | DDL_HIDDEN);
    EXPECT_EQ(texts(hidden),
              (std::vector<std::string>{".secret.voc", "A.VOC", "b.voc", "[odd].voc", "[..]",
                                        "[.hidden]", "[alpha]", "[Sounds]"}));
    // The exclusive flag drops the ordinary files, though "*.*" matches them; without it, as in
    // the first listing, files come along with the directories.
    const DirListing onlyDirectories = listDirectory("*.*", DDL_DIRECTORY | DDL_EXCLUSIVE);
    EXPECT_EQ(texts(onlyDirectories), (std::vector<std::string>{"[..]", "[alpha]", "[Sounds]"}));
    const DirListing noDirectories = listDirectory("*.SND", 0);
    EXPECT_EQ(texts(noDirectories), (std::vector<std::string>{"c.snd"}));
}

TEST_F(Listing, DirectoryPartChangesTheWorkingDirectory) {
    struct Case {
        const char* text;
        const char* directory;
        const char* pattern;
    } cases[] = {
        {"Sounds/*.voc", "Sounds", "*.VOC"},
        {"Sounds\\*.voc", "Sounds", "*.VOC"}, // the platform's separator
        {"Sounds/", "Sounds", "*.*"},
        {"Sounds", "Sounds", "*.*"}, // a directory named without a pattern
        {"Sounds/deep", "Sounds/deep", "*.*"},
    };
    for (const Case& c : cases) {
        // A successful listing moves the working directory, so each row starts again from the
        // root. Without this the second row would look for Sounds inside Sounds.
        fs::current_path(root_);
        const DirListing l = listDirectory(c.text, DDL_DIRECTORY);
        ASSERT_TRUE(l.ok) << c.text;
        EXPECT_EQ(fs::current_path(), fs::canonical(root_ / c.directory)) << c.text;
        EXPECT_EQ(l.pattern, c.pattern) << c.text;
    }
}

// Plain names of existing files, a name that does not exist and a pattern under a missing
// directory all fail. The working directory is not reset between rows, so it must survive every
// failure.
TEST_F(Listing, WhatCannotBeListedChangesNothing) {
    for (const char* text : {"notes.txt", "HELLO", "missing/*.voc", "b.voc"}) {
        const DirListing l = listDirectory(text, DDL_DIRECTORY);
        EXPECT_FALSE(l.ok) << text;
        EXPECT_TRUE(l.entries.empty()) << text;
        EXPECT_EQ(fs::current_path(), fs::canonical(root_)) << text;
    }
}

TEST_F(Listing, RootHasNoParentEntry) {
    const DirListing l = listDirectory("/", DDL_DIRECTORY | DDL_EXCLUSIVE);
    ASSERT_TRUE(l.ok);
    for (const DirEntry& e : l.entries) EXPECT_NE(e.name, "..");
}

TEST(DirEntry, SelectionAndParsing) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((DirEntry{DirEntryKind::Directory, "sub"}.selectionText()), "sub/");
    EXPECT_EQ((DirEntry{DirEntryKind::Drive, "a"}.selectionText()), "a:");
    EXPECT_EQ((DirEntry{DirEntryKind::File, "x.voc"}.selectionText()), "x.voc");
    EXPECT_EQ(parseDirEntry("[..]").name, "..");
    EXPECT_EQ(parseDirEntry("[..]").kind, DirEntryKind::Directory);
    EXPECT_EQ(parseDirEntry("[-c-]").kind, DirEntryKind::Drive);
    EXPECT_EQ(parseDirEntry("[-c-]").name, "c");
    EXPECT_EQ(parseDirEntry("plain.voc").kind, DirEntryKind::File);
    // Empty brackets hold no directory name, so the text is taken as a file's.
    EXPECT_EQ(parseDirEntry("[]").kind, DirEntryKind::File);
}

} // namespace
