// WAV files written for SoX to read back, files SoX made read here, and the failures a user can
// cause: a folder that cannot be written, a file that is not sound, a render abandoned half-way.
#include "platform/audio/wav_file.h"
#include "process_util.h"
#include "signal_util.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {

using audio::WavEncoding;
using audio::WavFileSink;
using audio::WavFileSource;
using audio::WavReader;
using audio::WavWriter;
using audio_test::runCapture;
using audio_test::ScratchDir;
using audio_test::trimmed;

class WavFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!audio_test::haveProgram("sox")) GTEST_SKIP() << "SoX is not installed";
    }
    std::string soxInfo(const std::string& flag, const std::filesystem::path& file) {
        return trimmed(runCapture("sox --i " + flag + " '" + file.string() + "'"));
    }
    ScratchDir dir_;
};

// Every byte value and a tone, at the card's rate: SoX sees an unsigned 8-bit mono WAV of that
// rate and length and gets the very bytes back; so does our own reader.
TEST_F(WavFile, CardRateRoundTripIsByteExactForSoxAndForUs) {
    std::vector<uint8_t> played;
    for (int v = 0; v < 256; ++v) played.push_back(uint8_t(v));
    const auto tone = audio_test::sine8(440, 22050, 5000);
    played.insert(played.end(), tone.begin(), tone.end());
    const auto path = dir_ / "render.wav";
    {
        auto sink = WavFileSink::create(path.string(), 22050);
        ASSERT_TRUE(sink) << sink.error;
        sink.value->write(played.data(), 1000, 22050, 0);
        sink.value->idle(pc::kSecond);
        sink.value->write(played.data() + 1000, played.size() - 1000, 22050, 2 * pc::kSecond);
        ASSERT_EQ(sink.value->commit(), "");
    }
    EXPECT_EQ(soxInfo("-r", path), "22050");
    EXPECT_EQ(soxInfo("-c", path), "1");
    EXPECT_EQ(soxInfo("-b", path), "8");
    EXPECT_EQ(soxInfo("-s", path), std::to_string(played.size()));
    EXPECT_EQ(soxInfo("-e", path), "Unsigned Integer PCM");
    const std::string raw = runCapture("sox '" + path.string() + "' -t raw -e unsigned -b 8 -");
    EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.end()), played);

    auto source = WavFileSource::open(path.string());
    ASSERT_TRUE(source) << source.error;
    std::vector<uint8_t> back(played.size());
    source.value->read(back.data(), back.size(), 22050, 0);
    EXPECT_EQ(back, played);
}

// Written at 48 kHz in 16 bits from a card playing 22050 Hz and then 11025 Hz: SoX sees the
// format and the whole length, and the tone keeps its pitch.
TEST_F(WavFile, ResampledRenderHasTheFixedRateAndTheWholeLength) {
    const auto path = dir_ / "mixed.wav";
    auto sink = WavFileSink::create(path.string(), 48000, WavEncoding::Signed16);
    ASSERT_TRUE(sink) << sink.error;
    const auto high = audio_test::sine8(440, 22050, 22050),
               low = audio_test::sine8(440, 11025, 11025);
    sink.value->write(high.data(), high.size(), 22050, 0);
    sink.value->write(low.data(), low.size(), 11025, pc::kSecond);
    ASSERT_EQ(sink.value->commit(), "");
    EXPECT_EQ(soxInfo("-r", path), "48000");
    EXPECT_EQ(soxInfo("-b", path), "16");
    EXPECT_NEAR(std::stod(soxInfo("-s", path)), 96000.0, 4.0);

    auto reader = WavReader::open(path.string());
    ASSERT_TRUE(reader) << reader.error;
    std::vector<float> frames(96000);
    frames.resize(reader.value->take(frames.data(), frames.size()));
    EXPECT_NEAR(audio_test::frequencyOf(frames.data() + 2000, 40000, 48000), 440.0, 0.5);
    EXPECT_NEAR(audio_test::frequencyOf(frames.data() + 52000, 40000, 48000), 440.0, 0.5);
}

// A stereo 16-bit 44.1 kHz file made by SoX, recorded by the card at 11025 Hz: mixed down to one
// channel, converted, the tone's pitch kept; an 8-bit stereo file at the card's rate mixes down
// exactly.
TEST_F(WavFile, SoxFilesOfAnyRateAndChannelsFeedTheCard) {
    const auto stereo = dir_ / "stereo.wav";
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 -b 16 '" + stereo.string() +
                           "' synth 1 sine 1000 2>/dev/null")
                              .c_str()),
              0);
    auto source = WavFileSource::open(stereo.string());
    ASSERT_TRUE(source) << source.error;
    EXPECT_EQ(source.value->reader().channels(), 2u);
    std::vector<uint8_t> got(11025);
    source.value->read(got.data(), got.size(), 11025, 0);
    const auto y = audio_test::toFloats(got);
    EXPECT_NEAR(audio_test::frequencyOf(y.data() + 100, y.size() - 200, 11025), 1000.0, 1.0);
    EXPECT_EQ(source.value->counts().samplesMissing, 0u);

    // Left 0xC0, right 0x40: the mix is 0x80.
    const auto raw = dir_ / "dc.raw", dc = dir_ / "dc.wav";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < 100; ++i) out << char(0xC0) << char(0x40);
    }
    ASSERT_EQ(std::system(("sox -t raw -r 8000 -e unsigned -b 8 -c 2 '" + raw.string() + "' '" +
                           dc.string() + "' 2>/dev/null")
                              .c_str()),
              0);
    auto dcSource = WavFileSource::open(dc.string());
    ASSERT_TRUE(dcSource) << dcSource.error;
    std::vector<uint8_t> mixed(100);
    dcSource.value->read(mixed.data(), mixed.size(), 8000, 0);
    EXPECT_EQ(mixed, std::vector<uint8_t>(100, 0x80));
}

// A mono float WAV as other programs write one (format 3, IEEE float), holding `frames` as given.
void writeFloatWav(const std::filesystem::path& path, uint32_t rateHz,
                   const std::vector<float>& frames) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.put(char(v >> (8 * i)));
    };
    auto u16 = [&](uint16_t v) {
        out.put(char(v));
        out.put(char(v >> 8));
    };
    const uint32_t dataBytes = uint32_t(frames.size() * sizeof(float));
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVE", 4);
    out.write("fmt ", 4);
    u32(16);
    u16(3);
    u16(1);
    u32(rateHz);
    u32(rateHz * 4);
    u16(4);
    u16(32);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char*>(frames.data()), std::streamsize(dataBytes));
}

// A float file can hold what is not a sample: NaN and infinities reach the card as silence where
// they stand, and the tone around them comes through, also when the converter runs (a value
// that is not a number would otherwise spread through its filter and silence the rest).
TEST(WavFileSamples, NonNumbersInAFloatFileRecordAsSilenceWhereTheyStand) {
    ScratchDir dir;
    const auto path = dir / "float.wav";
    const auto tone = audio_test::sine8(440, 11025, 11025);
    std::vector<float> frames = audio_test::toFloats(tone);
    for (size_t i = 2000; i < 2010; ++i) frames[i] = std::numeric_limits<float>::quiet_NaN();
    frames[4000] = std::numeric_limits<float>::infinity();
    frames[4001] = -std::numeric_limits<float>::infinity();
    writeFloatWav(path, 11025, frames);

    auto same = WavFileSource::open(path.string());
    ASSERT_TRUE(same) << same.error;
    std::vector<uint8_t> got(tone.size());
    same.value->read(got.data(), got.size(), 11025, 0);
    std::vector<uint8_t> expected = tone;
    std::fill(expected.begin() + 2000, expected.begin() + 2010, uint8_t(0x80));
    expected[4000] = expected[4001] = 0x80;
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(int(got[i]), int(expected[i])) << "sample " << i;

    // Through the converter, against the same file without them: only the converter's reach
    // around the bad frames differs, and what differs there stays near the tone's level (100
    // steps), never a burst to full scale.
    const auto cleanPath = dir / "clean.wav";
    writeFloatWav(cleanPath, 11025, audio_test::toFloats(tone));
    auto resampled = WavFileSource::open(path.string()),
         clean = WavFileSource::open(cleanPath.string());
    ASSERT_TRUE(resampled && clean);
    std::vector<uint8_t> high(2 * tone.size()), cleanHigh(high.size());
    resampled.value->read(high.data(), high.size(), 22050, 0);
    clean.value->read(cleanHigh.data(), cleanHigh.size(), 22050, 0);
    const auto near = [](size_t i, size_t from, size_t to) {
        return i + 200 >= from && i <= to + 200;
    };
    for (size_t i = 0; i < high.size(); ++i) {
        if (near(i, 4000, 4020) || near(i, 8000, 8004))
            ASSERT_LE(std::abs(int(high[i]) - 0x80), 115) << "sample " << i;
        else
            ASSERT_EQ(int(high[i]), int(cleanHigh[i])) << "sample " << i;
    }
}

// Nothing half-written: an abandoned render leaves no file, and an older file of the same name is
// kept as it was until a render commits.
TEST_F(WavFile, AbandonedRenderLeavesNoFileAndKeepsTheOldOne) {
    const auto path = dir_ / "out.wav";
    const auto tone = audio_test::sine8(440, 8000, 800);
    {
        auto sink = WavFileSink::create(path.string(), 8000);
        ASSERT_TRUE(sink);
        sink.value->write(tone.data(), tone.size(), 8000, 0);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));

    {
        auto sink = WavFileSink::create(path.string(), 8000);
        sink.value->write(tone.data(), 100, 8000, 0);
        ASSERT_EQ(sink.value->commit(), "");
    }
    const auto before = audio_test::readBytes(path);
    {
        auto sink = WavFileSink::create(path.string(), 8000);
        sink.value->write(tone.data(), tone.size(), 8000, 0);
        EXPECT_EQ(audio_test::readBytes(path), before);
    }
    EXPECT_EQ(audio_test::readBytes(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// A name taken by a folder: writing goes well until the file is to be put in place; then the
// error says so and the temporary file is gone.
TEST_F(WavFile, CommitOntoAFolderFailsAndLeavesNothing) {
    const auto path = dir_ / "taken";
    std::filesystem::create_directory(path);
    std::ofstream(path / "inside") << "x";
    auto writer = WavWriter::create(path.string(), 8000);
    ASSERT_TRUE(writer) << writer.error;
    const std::vector<float> frames(100, 0.0f);
    writer.value->put(frames.data(), frames.size());
    const std::string error = writer.value->commit();
    EXPECT_EQ(error.rfind("cannot write " + path.string() + ": ", 0), 0u) << error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);
}

// A file cut short (its header promises more than it holds): reading ends where the data does
// and the card gets silence after it.
TEST_F(WavFile, TruncatedFileEndsWhereItsDataDoes) {
    const auto path = dir_ / "cut.wav";
    const auto tone = audio_test::sine8(440, 8000, 8000);
    {
        auto sink = WavFileSink::create(path.string(), 8000);
        sink.value->write(tone.data(), tone.size(), 8000, 0);
        ASSERT_EQ(sink.value->commit(), "");
    }
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 6000);
    auto source = WavFileSource::open(path.string());
    ASSERT_TRUE(source) << source.error;
    std::vector<uint8_t> got(8000);
    source.value->read(got.data(), got.size(), 8000, 0);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 2000),
              std::vector<uint8_t>(tone.begin(), tone.begin() + 2000));
    EXPECT_EQ(std::vector<uint8_t>(got.begin() + 2000, got.end()),
              std::vector<uint8_t>(6000, 0x80));
}

struct FailureCase {
    const char* name;
    std::string (*attempt)(const ScratchDir&);
    const char* expected; // the message starts so
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class WavFileFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WavFileFailure, SaysWhatAndWhyOnOneLine) {
    ScratchDir dir;
    const std::string error = GetParam().attempt(dir);
    EXPECT_EQ(error.rfind(std::string(GetParam().expected) + (dir / "").string(), 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_GT(error.size(),
              std::string(GetParam().expected).size() + (dir / "").string().size() + 8)
        << error;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavFileFailure,
    ::testing::Values(
        FailureCase{"MissingFolder",
                    [](const ScratchDir& d) {
                        return WavWriter::create((d / "no/such/out.wav").string(), 8000).error;
                    },
                    "cannot write "},
        FailureCase{"RateNoFileCanHave",
                    [](const ScratchDir& d) {
                        return WavWriter::create((d / "out.wav").string(), 0).error;
                    },
                    "cannot write "},
        FailureCase{
            "MissingInput",
            [](const ScratchDir& d) { return WavReader::open((d / "absent.wav").string()).error; },
            "cannot read "},
        FailureCase{"NotSound",
                    [](const ScratchDir& d) {
                        std::ofstream(d / "notes.wav")
                            << "these are not the samples you are looking for\n";
                        return WavReader::open((d / "notes.wav").string()).error;
                    },
                    "cannot read "}),
    [](const auto& instance) { return std::string(instance.param.name); });

} // namespace
