// parvane-samplegen as a user runs it: the files it writes, and its one-line errors.
#include "voice/voc_format.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the sample generator as a child process through the shell and checks its exit status, what
// it prints and the files it leaves. `run` hands back a Ran with the status and text, and
// `bytesOf` reads the files written. The fixture supplies a folder path named after the process
// id; the path is cleared but not created before a test, so a successful run has to make the
// folder and a failed one must leave it absent.
struct Ran {
    int status = -1;
    std::string output; // standard output and error together
};

Ran run(const std::string& arguments) {
    Ran r;
    const std::string command = std::string(PARVANE_SAMPLEGEN_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) r.output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose gives a wait status, not an exit code: exit code 2 arrives encoded and WEXITSTATUS
    // takes it out. A child ended by a signal keeps -1, the same value as a failed popen, which no
    // real exit code (0 to 255) can equal.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::vector<char> bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SamplegenCli : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("parvane-samplegen-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(SamplegenCli, WritesTheFourSamples) {
    if (std::system("command -v espeak-ng >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no espeak-ng on this machine";
    const Ran r = run(folder_.string());
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name :
         {"phrase-8bit.voc", "phrase-adpcm4.voc", "tune-blocks.voc", "tune-adpcm.voc"}) {
        SCOPED_TRACE(name);
        const std::vector<char> made = bytesOf(folder_ / name);
        EXPECT_NE(r.output.find(name), std::string::npos) << r.output;
        // This has to stop the test, since the next check reads the signature from the front of
        // the vector, and a file that could not be opened comes back empty.
        ASSERT_GT(made.size(), 1000u);
        EXPECT_EQ(std::string(made.begin(), made.begin() + voice::kSignatureLength),
                  voice::kSignature);
    }
    // The tunes do not depend on the speech synthesiser's version.
    for (const char* name : {"tune-blocks.voc", "tune-adpcm.voc"})
        EXPECT_TRUE(bytesOf(folder_ / name) == bytesOf(fs::path(PARVANE_SAMPLES_DIR) / name))
            << name;
}

TEST_F(SamplegenCli, SaysWhatWentWrongInOneLineAndWritesNothing) {
    struct Row {
        const char* name;
        std::string arguments;
        int status;
        std::string says;
    };
    const std::vector<Row> rows = {
        {"no folder", "", 2, "usage: parvane-samplegen"},
        {"an unknown option", "--loud " + folder_.string(), 2, "usage: parvane-samplegen"},
        {"no synthesiser", "--espeak /nonexistent/espeak " + folder_.string(), 1,
         "parvane-samplegen: cannot run /nonexistent/espeak: No such file or directory"},
        {"a synthesiser that fails", "--espeak false " + folder_.string(), 1,
         "parvane-samplegen: false failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Ran r = run(row.arguments);
        EXPECT_EQ(r.status, row.status);
        // rfind from position 0 can match only at the very start, so this is a prefix test; the
        // rest of the line is free to vary.
        EXPECT_EQ(r.output.rfind(row.says, 0), 0u) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_FALSE(fs::exists(folder_));
    }
}

} // namespace
