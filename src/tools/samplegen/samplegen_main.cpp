// parvane-samplegen: writes the sample files the project ships into a folder.
//
//   parvane-samplegen [--espeak PROGRAM] FOLDER
//
// The spoken phrase comes from the speech synthesiser (espeak-ng by default), which is run once
// to write a WAV file into the system's temporary folder; the tunes are synthesised here. Each
// file replaces its namesake only once it is completely written. Exit status 0 when all were
// written, 1 on any error (one line on standard error), 2 for a wrong command line.
#include "tools/output_files.h"
#include "tools/samplegen/sample_set.h"
#include "tools/samplegen/signal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr char kUsage[] = "usage: parvane-samplegen [--espeak PROGRAM] FOLDER\n";

// Has the synthesiser speak the phrase into `wavPath`. "" or the error line.
std::string speak(const std::string& program, const std::string& wavPath) {
    std::vector<std::string> args = {program, "-v", "en",    "-s",
                                     "140",   "-w", wavPath, samplegen::kPhraseText};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int error =
            posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ))
        return "cannot run " + program + ": " + std::strerror(error);
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return "cannot wait for " + program + ": " + std::strerror(errno);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return program + " failed (status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return "";
}

std::string spokenPhrase(const std::string& program, samplegen::Signal& speech) {
    std::string path =
        (std::filesystem::temp_directory_path() / "parvane-phrase-XXXXXX.wav").string();
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0) return "cannot make a temporary file: " + std::string(std::strerror(errno));
    close(fd);
    std::string error = speak(program, path);
    if (error.empty()) error = samplegen::readSignal(path, speech);
    std::filesystem::remove(path);
    if (error.empty() && speech.frames.empty()) error = program + " wrote no sound";
    return error;
}

} // namespace

int main(int argc, char** argv) {
    std::string program = "espeak-ng";
    std::string folder;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--espeak" && i + 1 < argc) {
            program = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (folder.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    samplegen::Signal speech;
    if (const std::string error = spokenPhrase(program, speech); !error.empty()) {
        std::fprintf(stderr, "parvane-samplegen: %s\n", error.c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "parvane-samplegen: cannot make %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    for (const samplegen::SampleFile& file : samplegen::makeSampleSet(speech)) {
        const std::string path = (std::filesystem::path(folder) / file.name).string();
        if (const std::string error =
                tools::writeHostFile(path, file.bytes.data(), file.bytes.size());
            !error.empty()) {
            std::fprintf(stderr, "parvane-samplegen: %s\n", error.c_str());
            return 1;
        }
        std::printf("%s: %zu bytes\n", path.c_str(), file.bytes.size());
    }
    return 0;
}
