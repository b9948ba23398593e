// The ADC's sources.
#include "platform/card/sample_sources.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(SampleSources, MemoryAndRawFileGiveTheirBytesThenSilence) {
    const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
    const auto path = std::filesystem::temp_directory_path() / "parvane_card_raw_source.raw";
    {
        // The stream closes at the end of this scope, which flushes the bytes to disk before the
        // source opens the path.
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::string error;
    auto file = card::RawFileSource::open(path.string(), error);
    ASSERT_NE(file, nullptr) << error;
    card::MemorySource memory(bytes);

    // The casts give both pointers one type, as the braced list needs.
    for (card::SampleSource* source : {static_cast<card::SampleSource*>(&memory),
                                       static_cast<card::SampleSource*>(file.get())}) {
        uint8_t out[4];
        // The time argument stays 0 in all three reads, yet the bytes move on: position follows
        // the bytes already taken, not the clock.
        source->read(out, 3, 8000, 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{1, 2, 3}));
        // This read straddles the end: 4 and 5 are left, and the other two places are filled with
        // 0x80, the midpoint of unsigned 8-bit samples.
        source->read(out, 4, 8000, 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{4, 5, 0x80, 0x80}));
        source->read(out, 2, 8000, 0);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 2), (std::vector<uint8_t>{0x80, 0x80}));
    }
    std::filesystem::remove(path);
}

TEST(SampleSources, AMissingRawFileGivesAMessage) {
    std::string error;
    EXPECT_EQ(card::RawFileSource::open("/nonexistent/dir/x.raw", error), nullptr);
    // Matches only part of the message, so more text may surround it.
    EXPECT_NE(error.find("cannot open /nonexistent/dir/x.raw"), std::string::npos) << error;
}

TEST(SampleSources, ToneIsTheSameWaveAtAnyRateAndAcrossReads) {
    card::ToneSource tone(1000.0, 100.0);
    // At 8 kHz one cycle is 8 samples: a quarter cycle in, the peak.
    uint8_t at8k[8];
    tone.read(at8k, 8, 8000, 0);
    EXPECT_EQ(at8k[0], 128);
    EXPECT_EQ(at8k[2], 228);
    EXPECT_EQ(at8k[6], 28);
    // The same instants read at another rate, and in a later read, give the same values.
    uint8_t at16k[4];
    tone.read(at16k, 4, 16000, 0);
    // Sample 2 at 16 kHz and sample 1 at 8 kHz both fall at 125 us.
    EXPECT_EQ(at16k[2], at8k[1]);
    uint8_t later[1];
    // The start time alone sets the phase: 250 us is sample 2 at 8 kHz.
    tone.read(later, 1, 8000, 250 * pc::kMicrosecond);
    EXPECT_EQ(later[0], at8k[2]);
    // A loud tone is clamped, not wrapped.
    card::ToneSource loud(1000.0, 400.0);
    loud.read(at8k, 8, 8000, 0);
    // The peak would be 128 + 400 = 528, which wraps to 16 in a byte; the trough, -272, would wrap
    // to 240.
    EXPECT_EQ(at8k[2], 255);
    EXPECT_EQ(at8k[6], 0);
}

} // namespace
