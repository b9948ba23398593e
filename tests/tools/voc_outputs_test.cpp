// parvane-voc's outputs are what they say they are, and inputs that are not what a command reads
// are named as what they are: raw samples hold what the card plays, FLAC the frames of the WAV,
// binary data never reaches a terminal, and a WAV file, raw samples read as a voice file, a
// folder or a missing input device get a line that says so and what to do instead.
#include "platform/audio/wav_file.h"
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

using namespace tooltest;

// A file's frames as the sound library reads them, and its rate.
struct Frames {
    std::vector<float> values;
    uint32_t rateHz = 0;
};
Frames framesOf(const std::string& path) {
    Frames f;
    audio::Opened<audio::WavReader> reader = audio::WavReader::open(path);
    EXPECT_TRUE(reader) << reader.error;
    if (!reader) return f;
    f.rateHz = reader.value->rateHz();
    f.values.resize(reader.value->length());
    f.values.resize(reader.value->take(f.values.data(), f.values.size()));
    return f;
}

class VocOutputs : public VocCli {
protected:
    void SetUp() override {
        VocCli::SetUp();
        // 4-bit ADPCM: a reference byte and two codes in each byte after it.
        write("adpcm.voc", VocBuilder().voice(131, 1, pattern(1001, 3)).terminator().bytes());
        // Every kind of block that plays: silence, a loop, a continuation.
        write("chain.voc", VocBuilder()
                               .voice(131, 0, pattern(800, 1))
                               .marker(1)
                               .silence(399, 131)
                               .repeatStart(1)
                               .voice(131, 0, pattern(200, 2))
                               .repeatEnd()
                               .continuation(pattern(300, 4))
                               .terminator()
                               .bytes());
        write("rates.voc", VocBuilder()
                               .voice(131, 0, pattern(500, 5))
                               .voice(156, 0, pattern(500, 6))
                               .terminator()
                               .bytes());
        write("plain.voc", VocBuilder().voice(166, 0, pattern(3000, 7)).terminator().bytes());
    }
};

// A raw output from a voice file holds the card's samples, as render gives them, for packed data
// and for a whole chain; only --stored gives the stored bytes, and says what they are not.
TEST_F(VocOutputs, RawSamplesOfAVoiceFileAreWhatTheCardPlays) {
    struct Row {
        const char* file;
        size_t samples; // what the card plays
        const char* line;
    };
    for (const Row& row : {
             Row{"adpcm.voc", 2001, "2001 samples played at 8000 Hz in "},
             Row{"chain.voc", 800 + 400 + 2 * 200 + 300, "1900 samples played at 8000 Hz in "},
             Row{"rates.voc", 1000, "1000 samples played at 8000 and 10000 Hz in "},
         }) {
        SCOPED_TRACE(row.file);
        Ran r = run(std::string("render ") + row.file + " rendered.u8");
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> rendered = read("rendered.u8");
        EXPECT_EQ(rendered.size(), row.samples);
        r = run(std::string("convert ") + row.file + " converted.snd");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read("converted.snd"), rendered);
        EXPECT_EQ(r.out.rfind(row.line, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(" s of emulated time\n"), std::string::npos) << r.out;
    }
    // Raw bytes keep no rate: a change of rate is said.
    Ran r = run("convert rates.voc rates.snd");
    EXPECT_EQ(r.err, "parvane-voc: note: rates.snd holds the samples as played, at 8000 and "
                     "10000 Hz in turn: raw samples keep no rate\n");
    // One block of unpacked samples: its bytes are what the card plays.
    r = run("convert plain.voc plain.u8");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("plain.u8"), pattern(3000, 7));
    EXPECT_EQ(r.out, "3000 samples written\n");
    EXPECT_EQ(r.err, "");

    // --stored: the first block's bytes as stored, with a note on what they are.
    r = run("convert adpcm.voc stored.u8 --stored");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("stored.u8"), pattern(1001, 3));
    EXPECT_EQ(r.out, "1001 bytes written\n");
    EXPECT_EQ(r.err, "parvane-voc: note: the first block is packed (4 bits packed): stored.u8 "
                     "holds its bytes as stored, which are not samples\n");
    r = run("convert chain.voc stored.snd --stored");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("stored.snd"), pattern(800, 1));
    EXPECT_EQ(r.err, "parvane-voc: note: stored.snd holds the first block only; the blocks after "
                     "it are left out\n");
    r = run("convert plain.voc stored.u8 --stored");
    EXPECT_EQ(read("stored.u8"), pattern(3000, 7));
    EXPECT_EQ(r.err, "");
}

// render and convert write FLAC for a .flac name (or --type flac), frame for frame the WAV they
// write, at its rate; what was read back as a voice file plays the same.
TEST_F(VocOutputs, FlacHoldsTheFramesOfTheWav) {
    for (const char* file : {"chain.voc", "rates.voc", "adpcm.voc"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(run(std::string("render ") + file + " out.wav").status, 0);
        Ran r = run(std::string("render ") + file + " out.flac");
        ASSERT_EQ(r.status, 0) << r.err;
        const Frames wav = framesOf(path("out.wav"));
        const Frames flac = framesOf(path("out.flac"));
        EXPECT_EQ(readText("out.flac").substr(0, 4), "fLaC");
        EXPECT_EQ(flac.rateHz, wav.rateHz);
        ASSERT_FALSE(wav.values.empty());
        EXPECT_EQ(flac.values, wav.values);
        r = run(std::string("convert ") + file + " c.flac");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(framesOf(path("c.flac")).values, wav.values);
        r = run(std::string("render ") + file + " - --type flac --quiet");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, readText("out.flac"));
    }
    // The sound library's own reader gives the WAV's frame count.
    if (installed("sndfile-info")) {
        ASSERT_EQ(run("render chain.voc out.wav").status, 0);
        ASSERT_EQ(run("render chain.voc out.flac").status, 0);
        const std::string info = "cd '" + dir_.string() + "' && sndfile-info out.flac > info.txt";
        ASSERT_EQ(std::system(info.c_str()), 0);
        EXPECT_NE(
            readText("info.txt")
                .find("Frames      : " + std::to_string(framesOf(path("out.wav")).values.size())),
            std::string::npos)
            << readText("info.txt");
    }
    // A FLAC file is read as a WAV file is: recorded through the card into a voice file.
    Ran r = run("convert out.flac back.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" samples recorded at 8000 Hz in "), std::string::npos) << r.out;
    EXPECT_EQ(readText("back.voc").rfind("Creative Voice File\x1a", 0), 0u);
}

// Binary data is refused with one line when standard output is a terminal, before anything is
// read or written; a pipe or a file gets it as before.
TEST_F(VocOutputs, BinaryDataIsNotWrittenToATerminal) {
    if (!installed("script")) GTEST_SKIP() << "script (util-linux) is not installed";
    struct Row {
        const char* args;
        const char* said;
    };
    const Row rows[] = {
        {"render plain.voc -", "render does not write binary data to a terminal; redirect "
                               "standard output (> out.wav) or name a file"},
        {"render plain.voc - --type snd", "(> out.u8)"},
        {"render plain.voc - --type flac", "(> out.flac)"},
        {"record - --from tone --seconds 0.1",
         "record does not write binary data to a terminal; redirect standard output (> "
         "take.voc) or name a file"},
        {"convert plain.voc - --type voc", "convert does not write binary data to a terminal"},
        {"convert plain.voc - --type snd", "(> out.snd)"},
        {"convert plain.voc - --type wav", "convert does not write binary data to a terminal; "
                                           "redirect standard output (> out.wav)"},
        {"convert t.wav - --type voc", "convert does not write binary data"},
#ifdef PARVANE_WAVEFORM
        {"waveform plain.voc -", "waveform does not write binary data to a terminal; redirect "
                                 "standard output (> view.png) or name a file"},
#endif
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args);
        // The tool's standard output and error are the terminal that script makes; script's
        // own output is what that terminal showed.
        const std::string inner = "PARVANE_WIN_INI='" + path("win.ini") +
                                  "' PARVANE_CARD= '" PARVANE_VOC_PATH "' " + row.args;
        const std::string command = "cd '" + dir_.string() + "' && script -qec \"" + inner +
                                    "\" /dev/null > tty.txt; echo $? > status.txt";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(std::stoi(readText("status.txt")), 1);
        const std::string seen = readText("tty.txt");
        EXPECT_EQ(seen.rfind("parvane-voc: ", 0), 0u) << seen;
        EXPECT_NE(seen.find(row.said), std::string::npos) << seen;
        EXPECT_EQ(std::count(seen.begin(), seen.end(), '\n'), 1) << seen;
        EXPECT_EQ(seen.find("RIFF"), std::string::npos);
        EXPECT_EQ(seen.find("Creative"), std::string::npos);
    }
}

// What play and info are given instead of a voice file is named, with what reads it.
TEST_F(VocOutputs, InputsThatAreNoVoiceFileAreNamedAsWhatTheyAre) {
    ASSERT_EQ(run("render plain.voc t.wav").status, 0);
    ASSERT_EQ(run("render plain.voc t.flac").status, 0);
    write("in.snd", pattern(400));
    write("in.bin", pattern(400));
    fs::copy_file(path("t.wav"), path("wave.dat"));
    struct Row {
        const char* args;
        const char* input;
        const char* line;
    };
    const Row rows[] = {
        {"play t.wav", "/dev/null",
         "t.wav is a WAV file, not a voice file; parvane-voc convert t.wav t.voc makes one of "
         "it, recorded through the card"},
        {"info t.wav", "/dev/null",
         "t.wav is a WAV file, not a voice file; parvane-voc convert t.wav t.voc makes one of "
         "it, recorded through the card"},
        {"info t.flac", "/dev/null",
         "t.flac is a FLAC file, not a voice file; parvane-voc convert t.flac t.voc makes one "
         "of it, recorded through the card"},
        {"render wave.dat o.u8", "/dev/null",
         "wave.dat is a WAV file, not a voice file; parvane-voc convert wave.dat wave.voc makes "
         "one of it, recorded through the card"},
        {"play -", "t.wav",
         "standard input is a WAV file, not a voice file; parvane-voc convert FILE OUT.voc "
         "makes one of the file, recorded through the card"},
        {"play - --seconds 1", "in.snd",
         "standard input: Bad file header block! (raw samples on standard input need "
         "--input-type snd)"},
        {"info in.bin", "/dev/null",
         "in.bin: Bad file header block! (raw samples need a .snd, .raw or .u8 name, or "
         "--input-type snd)"},
        // A name that says voice file, or --input-type voc, gets the program's message alone.
        {"info - --input-type voc", "in.snd", "standard input: Bad file header block!"},
    };
    for (const Row& row : rows) {
        const Ran r = run(row.args, row.input[0] == '/' ? row.input : path(row.input));
        EXPECT_EQ(r.status, 1) << row.args;
        EXPECT_EQ(r.err, std::string("parvane-voc: ") + row.line + "\n") << row.args;
        EXPECT_EQ(r.out, "") << row.args;
    }
    EXPECT_FALSE(fs::exists(path("o.u8")));

    // What the program takes as a voice file stays one, whatever else its bytes look like.
    std::vector<uint8_t> riff = VocBuilder().voice(131, 0, pattern(100)).terminator().bytes();
    for (size_t i = 0; i < 4; ++i) riff[i] = uint8_t("RIFF"[i]), riff[8 + i] = uint8_t("WAVE"[i]);
    write("riff.voc", riff);
    Ran r = run("info riff.voc");
    EXPECT_EQ(r.status, 0) << r.err;
    // convert knows a WAV file by its bytes as by its name.
    r = run("convert wave.dat wave.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(" samples recorded at 8000 Hz"), std::string::npos) << r.out;
}

// record names a folder as a folder, and a missing input device with what records without one.
TEST_F(VocOutputs, RecordSaysWhyItCannotRecord) {
    fs::create_directory(path("takes"));
    fs::create_directory(path("takes.voc"));
    expectErrors(
        {{"record takes --from tone", 1,
          "cannot write takes: it is a directory; record writes a file, as "
          "takes/take.voc"},
         {"record takes/ --from tone", 1, "as takes/take.voc"},
         {"record takes.voc --from tone", 1, "cannot write takes.voc: it is a directory"}});

    const std::string command = "cd '" + dir_.string() + "' && PARVANE_WIN_INI='" +
                                path("win.ini") +
                                "' PARVANE_CARD= PULSE_SERVER=unix:/nonexistent '" PARVANE_VOC_PATH
                                "' record take.voc --seconds 0.1 --quiet 2>err.txt; echo $? > "
                                "status.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // ALSA may still find a device on a machine with a real card.
    if (std::stoi(readText("status.txt")) == 0) GTEST_SKIP() << "an input device was found";
    const std::string err = readText("err.txt");
    EXPECT_EQ(err.rfind("parvane-voc: no sound input device (", 0), 0u) << err;
    EXPECT_NE(err.find("; --from tone or --from FILE records without one\n"), std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(path("take.voc")));
}

} // namespace
