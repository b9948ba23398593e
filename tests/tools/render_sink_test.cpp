// A render's samples written as they come into its raw and WAV outputs: the bytes as played, the
// WAV at the one rate or, once a second rate comes, at the highest (then exactly what a WAV sink
// at that rate given every run in order writes, with or without a raw output to keep the samples
// in), and a failing disk said once, naming the file.
#include "tools/render_sink.h"
#include "voc_files.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace tools {
namespace {

using tooltest::pattern;

// An anonymous file, open for reading and writing, gone when it closes.
struct ScratchFile {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};
    int fd() const { return fileno(file.get()); }
    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> all(size_t(::lseek(fd(), 0, SEEK_END)));
        EXPECT_EQ(::pread(fd(), all.data(), all.size(), 0), ssize_t(all.size()));
        return all;
    }
};

struct RunOfRate {
    size_t count = 0;
    uint32_t rateHz = 0;
};

struct Row {
    const char* name;
    std::vector<RunOfRate> runs;
    uint32_t wavRate;
};

// Rows: one rate in small and in long runs; a second rate after more than one write piece of the
// first (the WAV moves out what it has written and what is still waiting); a rate that comes
// back; a change at once.
TEST(RenderSink, WritesTheRawBytesAndTheWavAsTheRunsGo) {
    const std::vector<Row> rows = {
        {"one rate", {{700, 11111}, {300, 11111}, {200000, 11111}}, 11111},
        {"a lower rate after more than a write piece",
         {{1100000, 22222}, {50000, 22222}, {3000, 8000}},
         22222},
        {"a higher rate that comes and goes", {{5000, 8000}, {4000, 10000}, {70000, 8000}}, 10000},
        {"a change at once", {{1, 11111}, {2, 22222}}, 22222},
    };
    for (const Row& row : rows) {
        for (const bool withRaw : {true, false}) {
            const std::string name =
                std::string(row.name) + (withRaw ? ", with the raw bytes" : ", the WAV alone");
            ScratchFile raw, wav, reference;
            RenderSink sink(withRaw ? RenderSink::Target{raw.fd(), "out.u8"} : RenderSink::Target{},
                            {wav.fd(), "out.wav"});
            audio::Opened<audio::WavFileSink> expected =
                audio::WavFileSink::createOn(reference.fd(), "ref.wav", row.wavRate);
            ASSERT_TRUE(expected) << expected.error;
            std::vector<uint8_t> played;
            uint8_t seed = 1;
            for (const RunOfRate& run : row.runs) {
                const std::vector<uint8_t> samples = pattern(run.count, seed++);
                // In the pieces the card writes.
                for (size_t at = 0; at < samples.size(); at += 4096) {
                    const size_t n = std::min<size_t>(4096, samples.size() - at);
                    sink.write(samples.data() + at, n, run.rateHz, 0);
                    expected.value->write(samples.data() + at, n, run.rateHz, 0);
                }
                played.insert(played.end(), samples.begin(), samples.end());
            }
            EXPECT_EQ(sink.samples(), played.size()) << name;
            EXPECT_EQ(sink.wavRate(), row.wavRate) << name;
            ASSERT_EQ(sink.finish(), "") << name;
            ASSERT_EQ(expected.value->commit(), "") << name;
            if (withRaw) {
                EXPECT_EQ(raw.bytes(), played) << name;
            }
            const std::vector<uint8_t> got = wav.bytes(), want = reference.bytes();
            ASSERT_EQ(got.size(), want.size()) << name;
            EXPECT_TRUE(got == want) << name;
        }
    }
    // One rate: the WAV holds the very bytes played.
    ScratchFile wav;
    RenderSink sink({}, {wav.fd(), "out.wav"});
    const std::vector<uint8_t> samples = pattern(3000, 9);
    sink.write(samples.data(), samples.size(), 11111, 0);
    ASSERT_EQ(sink.finish(), "");
    const std::vector<uint8_t> got = wav.bytes();
    ASSERT_EQ(got.size(), 44 + samples.size());
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 44, got.end()), samples);
}

// A disk that takes nothing: the first error is what finish() says, once, with the file's name;
// the other output is still written.
TEST(RenderSink, AFullDiskIsSaidWithTheFilesName) {
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const std::vector<uint8_t> samples = pattern(300000, 3);
    {
        ScratchFile wav;
        RenderSink sink({full, "out.u8"}, {wav.fd(), "out.wav"});
        sink.write(samples.data(), samples.size(), 8000, 0);
        EXPECT_EQ(sink.finish(), "cannot write out.u8: No space left on device");
    }
    {
        RenderSink sink({}, {full, "out.wav"});
        sink.write(samples.data(), samples.size(), 8000, 0);
        const std::string error = sink.finish();
        EXPECT_EQ(error.rfind("cannot write out.wav: ", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    ::close(full);
}

} // namespace
} // namespace tools
