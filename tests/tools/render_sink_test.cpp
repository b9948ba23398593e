// A render's samples written as they come into its raw and WAV outputs: the bytes as played, the
// WAV at the one rate or resampled to 48000 Hz once a second rate comes (then exactly what a WAV
// sink given every run in order writes), and a failing disk said once, naming the file.
#include "tools/render_sink.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "voc_files.h"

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
        {"a second rate after 150000 samples", {{100000, 22222}, {50000, 22222}, {3000, 8000}}, kMixedRateWav},
        {"a rate that comes back", {{5000, 8000}, {4000, 10000}, {70000, 8000}}, kMixedRateWav},
        {"a change at once", {{1, 11111}, {2, 22222}}, kMixedRateWav},
    };
    for (const Row& row : rows) {
        ScratchFile raw, wav, reference;
        RenderSink sink({raw.fd(), "out.u8"}, {wav.fd(), "out.wav"});
        audio::Opened<audio::WavFileSink> expected = audio::WavFileSink::createOn(reference.fd(), "ref.wav", row.wavRate);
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
        EXPECT_EQ(sink.samples(), played.size()) << row.name;
        EXPECT_EQ(sink.wavRate(), row.wavRate) << row.name;
        ASSERT_EQ(sink.finish(), "") << row.name;
        ASSERT_EQ(expected.value->commit(), "") << row.name;
        EXPECT_EQ(raw.bytes(), played) << row.name;
        const std::vector<uint8_t> got = wav.bytes(), want = reference.bytes();
        ASSERT_EQ(got.size(), want.size()) << row.name;
        EXPECT_TRUE(got == want) << row.name;
        if (row.wavRate != kMixedRateWav) {
            EXPECT_EQ(std::vector<uint8_t>(got.end() - ptrdiff_t(played.size()), got.end()), played) << row.name;
        }
    }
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
