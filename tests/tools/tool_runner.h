// Running parvane-voc as a user does, in a folder of its own, for the tool's tests.
//
// VocCli runs the tool in a scratch folder with WIN.INI and the card setting at their defaults
// and gives back its exit status and both outputs; the helpers check its trace and version lines
// and measure a tone.
#pragma once

#include "voc_files.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tooltest {

namespace fs = std::filesystem;

inline bool isHex(const std::string& s, size_t from, size_t count) {
    if (s.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])) && (s[i] < 'a' || s[i] > 'f'))
            return false;
    return true;
}

// "out 0226 01", "in  022e ff", "int 0b" or "iret".
inline bool isTraceLine(const std::string& l) {
    if (l == "iret") return true;
    if (l.rfind("int ", 0) == 0) return l.size() == 6 && isHex(l, 4, 2);
    const bool access = l.rfind("out ", 0) == 0 || l.rfind("in  ", 0) == 0;
    return access && l.size() == 11 && isHex(l, 4, 4) && l[8] == ' ' && isHex(l, 9, 2);
}

// "parvane-voc 1.2.3\n"
inline bool isVersionLine(const std::string& l) {
    const std::string prefix = "parvane-voc ";
    if (l.rfind(prefix, 0) != 0 || l.empty() || l.back() != '\n') return false;
    int dots = 0;
    for (size_t i = prefix.size(); i + 1 < l.size(); ++i) {
        if (l[i] == '.')
            ++dots;
        else if (!std::isdigit(static_cast<unsigned char>(l[i])))
            return false;
    }
    return dots == 2;
}

struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

class VocCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("parvane-voc-test-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    void writeText(const std::string& name, const std::string& text) const {
        std::ofstream(path(name)) << text;
    }
    std::string readText(const std::string& name) const {
        const std::vector<uint8_t> bytes = read(name);
        return std::string(bytes.begin(), bytes.end());
    }
    void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::vector<uint8_t> read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Runs the tool in the test's folder, with WIN.INI and the card setting at their defaults;
    // `input` is its standard input, a file of the folder.
    Ran run(const std::string& args, const std::string& input = "/dev/null") const {
        const std::string out = path("stdout.txt"), err = path("stderr.txt");
        const std::string command = "cd '" + dir_.string() + "' && PARVANE_WIN_INI='" +
                                    path("win.ini") + "' PARVANE_CARD= '" PARVANE_VOC_PATH "' " +
                                    args + " >'" + out + "' 2>'" + err + "' <'" + input + "'";
        Ran r;
        const int raw = std::system(command.c_str());
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        auto slurp = [](const std::string& p) {
            std::ifstream in(p);
            return std::string(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        };
        r.out = slurp(out);
        r.err = slurp(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    struct Expected {
        const char* args;
        int status;
        const char* error; // a part of the one line on standard error
    };
    // Runs each row; every error is one line, and nothing goes to standard output.
    void expectErrors(std::initializer_list<Expected> rows) const {
        for (const Expected& row : rows) {
            const Ran r = run(row.args);
            EXPECT_EQ(r.status, row.status) << row.args;
            EXPECT_NE(r.err.find(row.error), std::string::npos) << row.args << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << row.args << ": " << r.err;
            EXPECT_EQ(r.out, "") << row.args;
        }
    }

    fs::path dir_;
};

// Zero crossings upwards per second of a stretch of float frames.
inline double frequencyOf(const std::vector<float>& frames, size_t from, size_t count,
                          double rate) {
    size_t crossings = 0, first = 0, last = 0;
    for (size_t i = from + 1; i < from + count && i < frames.size(); ++i)
        if (frames[i - 1] < 0 && frames[i] >= 0) {
            if (crossings++ == 0) first = i;
            last = i;
        }
    return crossings < 2 ? 0 : double(crossings - 1) * rate / double(last - first);
}

inline bool installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace tooltest
