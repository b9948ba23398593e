// InputFile: a file that shrinks while it is read, and the head check that sees the first bytes
// before anything else is read.
#include "tools/input_file.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tools {
namespace {

namespace fs = std::filesystem;

// Gives each test its own file of 5000 equal bytes. The process id and test name in the path keep
// tests that run at the same time apart.
class InputFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = (fs::temp_directory_path() /
                 ("parvane-input-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".voc"))
                    .string();
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before a test opens it.
        std::ofstream(path_, std::ios::binary) << std::string(5000, 'x');
    }
    void TearDown() override { fs::remove(path_); }
    std::string path_;
};

TEST_F(InputFileTest, AFileThatShrinksWhileItIsReadEndsBeforeItsLength) {
    std::string error;
    std::unique_ptr<InputFile> file = InputFile::open(path_, error);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(file->size(), 5000u);
    std::vector<uint8_t> bytes(5000);
    ASSERT_EQ(file->read(bytes.data(), 600), "");
    // Cuts the file after its size was taken and 600 bytes were read, so 400 of the 4400 asked for
    // next are left. The message counts from the file's start: 600 + 400 = 1000.
    fs::resize_file(path_, 1000);
    EXPECT_EQ(file->read(bytes.data() + 600, 4400),
              "cannot read " + path_ + ": the file ends before its length (1000 of 5000 bytes)");
}

TEST_F(InputFileTest, TheHeadIsCheckedFirstAndThenReadAgainWithTheRest) {
    std::string error;
    std::vector<uint8_t> seen;
    // An empty result lets the file open; any other text refuses it and becomes the error.
    const InputFile::HeadCheck keep = [&](const std::string&, std::span<const uint8_t> head) {
        seen.assign(head.begin(), head.end());
        return std::string();
    };
    std::unique_ptr<InputFile> file = InputFile::open(path_, error, keep);
    ASSERT_TRUE(file) << error;
    EXPECT_EQ(seen, std::vector<uint8_t>(kHeadBytes, 'x'));
    std::vector<uint8_t> bytes(5000);
    // All bytes are alike, so it is the count that shows reading starts over at the first byte:
    // had the head been used up, 10 + 4990 bytes would run past the end.
    ASSERT_EQ(file->read(bytes.data(), 10), "");
    ASSERT_EQ(file->read(bytes.data() + 10, 4990), "");
    EXPECT_EQ(bytes, std::vector<uint8_t>(5000, 'x'));

    const InputFile::HeadCheck refuse = [](const std::string& name, std::span<const uint8_t>) {
        return name + ": no";
    };
    EXPECT_FALSE(InputFile::open(path_, error, refuse));
    EXPECT_EQ(error, path_ + ": no");
    // A device that never ends is refused after its head.
    EXPECT_FALSE(InputFile::open("/dev/zero", error, refuse));
    // The text names the device, so it cannot be left over from the refusal before.
    EXPECT_EQ(error, "/dev/zero: no");

    // A file shorter than a head shows all it has.
    fs::resize_file(path_, 5);
    // The check replaces what it kept from the first open, so five bytes here come from this call.
    EXPECT_TRUE(InputFile::open(path_, error, keep));
    EXPECT_EQ(seen, std::vector<uint8_t>(5, 'x'));
}

} // namespace
} // namespace tools
