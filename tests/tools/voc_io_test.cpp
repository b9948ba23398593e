// parvane-voc's files: what render, record and convert write and read, standard input and
// output, outputs put in place all together or not at all, the trace, and runs that a signal ends.
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

using namespace tooltest;

TEST_F(VocCli, RenderWritesWhatTheCardPlayedAndNothingForARefusedFile) {
    const auto a = pattern(6000, 1), b = pattern(500, 2);
    write("one.voc", VocBuilder().voice(166, 0, a).terminator().bytes());
    write("two.voc", VocBuilder().voice(131, 0, b).voice(156, 0, b).terminator().bytes());

    Ran r = run("render one.voc one.u8");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("one.u8"), a);
    EXPECT_NE(r.out.find("6000 samples played"), std::string::npos) << r.out;

    // One rate: the WAV carries exactly those bytes at that rate.
    r = run("render one.voc one.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> wav = read("one.wav");
    ASSERT_EQ(wav.size(), 44 + a.size());
    EXPECT_EQ(std::vector<uint8_t>(wav.begin() + 44, wav.end()), a);
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 11111);

    // Two rates: the raw bytes as played, the WAV at the higher, where those samples stay as they
    // were played. A name without either extension gets both.
    r = run("render two.voc both");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("both.u8"), b + b);
    const std::vector<uint8_t> wav2 = read("both.wav");
    ASSERT_GE(wav2.size(), 44u + b.size());
    EXPECT_EQ(wav2[24] | wav2[25] << 8 | wav2[26] << 16, 10000);
    // 500 samples at 8000 Hz and 500 at 10000 Hz last 0.1125 s: 1125 frames at 10 kHz (and a
    // byte that pads an odd data chunk).
    const size_t data = size_t(wav2[40] | wav2[41] << 8 | wav2[42] << 16);
    EXPECT_NEAR(double(data), 1125.0, 2.0);
    ASSERT_GE(wav2.size(), 44 + data);
    EXPECT_EQ(std::vector<uint8_t>(wav2.begin() + ptrdiff_t(44 + data - b.size()),
                                   wav2.begin() + ptrdiff_t(44 + data)),
              b);

    auto bad = VocBuilder().voice(131, 0, a).bytes();
    bad[24] = 0x28;
    write("bad.voc", bad);
    r = run("render bad.voc bad.u8");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad.voc: Bad file header block!"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("bad.u8")));

    r = run("render one.voc no/such/dir/out.u8");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write no/such/dir/out.u8"), std::string::npos) << r.err;
}

TEST_F(VocCli, ChainLongerThanTheLoopLimitPlaysToItsEnd) {
    // 610 s at 3906 Hz, no loop: the default limit of 600 s is for endless loops only.
    const auto samples = pattern(size_t(610 * 3906.25), 8);
    write("long.voc", VocBuilder().voice(0, 0, samples).terminator().bytes());
    const Ran r = run("render long.voc long.u8");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("note:"), std::string::npos) << r.out;
    EXPECT_EQ(read("long.u8"), samples);
}

TEST_F(VocCli, RenderOfAnEndlessLoopStopsWithANoteOrAtBreakLoop) {
    const auto b = pattern(800, 3);
    write("loop.voc", VocBuilder()
                          .repeatStart(0xFFFF)
                          .voice(131, 0, b)
                          .repeatEnd()
                          .voice(131, 0, pattern(8, 9))
                          .terminator()
                          .bytes());
    Ran r = run("render loop.voc loop.u8 --seconds 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("note: stopped at 1.000 s"), std::string::npos) << r.out;
    EXPECT_NEAR(double(read("loop.u8").size()), 8000.0, 100.0);

    r = run("render loop.voc broken.u8 --break-loop 0.15:0");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("broken.u8"), b + b + pattern(8, 9));
    r = run("render loop.voc now.u8 --break-loop=0.15:1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> now = read("now.u8");
    EXPECT_LT(now.size(), 2 * b.size());
    EXPECT_GT(now.size(), b.size());
}

TEST_F(VocCli, TraceHasOneLinePerPortAccessAndInterrupt) {
    write("t.voc", VocBuilder().voice(131, 0, pattern(5000)).terminator().bytes());
    const Ran r = run("render t.voc t.u8 --trace trace.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream in(path("trace.txt"));
    size_t lines = 0, interrupts = 0, returns = 0;
    for (std::string l; std::getline(in, l); ++lines) {
        ASSERT_TRUE(isTraceLine(l)) << l;
        interrupts += l.rfind("int ", 0) == 0;
        returns += l == "iret";
    }
    EXPECT_GT(lines, 50u);
    // The card test's interrupt, then one a chunk: 4064 and 936 bytes.
    EXPECT_EQ(interrupts, 3u);
    EXPECT_EQ(returns, interrupts);
}

TEST_F(VocCli, RecordFromAWavGivesBackItsSamples) {
    // An 8-bit WAV at 8000 Hz, written by the tool itself from a raw render.
    const auto tune = pattern(12000, 4);
    write("tune.voc", VocBuilder().voice(131, 0, tune).terminator().bytes());
    ASSERT_EQ(run("render tune.voc tune.wav").status, 0);

    Ran r = run("record rec.voc --from tune.wav --rate 8000");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> image = read("rec.voc");
    ASSERT_GT(image.size(), 33u);
    EXPECT_EQ(image[20], 26);
    EXPECT_EQ(image[26], 1);
    EXPECT_EQ(image[30], 131);
    const std::vector<uint8_t> got(image.begin() + 32, image.end() - 1);
    const size_t chunks = tune.size() / 4096 + 2;
    ASSERT_LE(got.size(), tune.size());
    ASSERT_GE(got.size() + chunks, tune.size());
    size_t at = 0;
    for (uint8_t s : got) {
        while (at < tune.size() && tune[at] != s) ++at;
        ASSERT_LT(at, tune.size());
        ++at;
    }

    // A .snd name keeps the samples only.
    r = run("record rec.snd --from tune.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("rec.snd").size(), got.size());

    r = run("record rec2.voc --from missing.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(path("rec2.voc")));
}

// A file is recorded whole, to its last sample, however long it is: the driver's pauses between
// chunks make the recording last a little longer than the file's own length.
TEST_F(VocCli, RecordFromAFileTakesItWhole) {
    const auto samples = pattern(80000, 9); // 10 s at 8000 Hz
    write("long.u8", samples);
    write("long.voc", VocBuilder().voice(131, 0, samples).terminator().bytes());
    ASSERT_EQ(run("render long.voc long.wav").status, 0);
    for (const char* from : {"long.u8", "long.wav"}) {
        const Ran r = run(std::string("record rec.snd --from ") + from);
        ASSERT_EQ(r.status, 0) << from << ": " << r.err;
        EXPECT_NE(r.out.find("80000 samples recorded at 8000 Hz"), std::string::npos)
            << from << ": " << r.out;
        EXPECT_EQ(read("rec.snd"), samples) << from;
    }
    // --seconds still cuts it where it says.
    const Ran r = run("record rec.snd --from long.u8 --seconds 1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("rec.snd").size(), 8000u);
}

TEST_F(VocCli, ConvertBetweenVocSndAndWav) {
    const auto samples = pattern(3000, 6);
    write("in.snd", samples);
    Ran r = run("convert in.snd out.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> voc = read("out.voc");
    EXPECT_EQ(voc, VocBuilder().voice(131, 0, samples).terminator().bytes());

    // Raw samples of a chain are what the card plays of it; the stored bytes of a first block
    // that holds none cannot be kept.
    write("two.voc", VocBuilder().marker(1).voice(156, 0, samples).terminator().bytes());
    r = run("convert two.voc two.snd");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("two.snd"), samples);
    r = run("convert two.voc stored.snd --stored");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "parvane-voc: two.voc: the first block holds no voice data to keep as raw samples\n");
    EXPECT_FALSE(fs::exists(path("stored.snd")));

    r = run("convert out.voc back.snd");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("back.snd"), samples);

    r = run("convert out.voc out.wav");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run("convert out.wav again.snd");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LE(read("again.snd").size(), samples.size());
    EXPECT_GE(read("again.snd").size() + 2, samples.size());
}

// Peers that no one here wrote: their .VOC files play here sample for sample, and they read ours
// back as the samples we put in.
TEST_F(VocCli, PeersFilesPlayHereAndOursReadThere) {
    struct Peer {
        const char* name;
        std::string toVoc;
        std::string fromVoc;
    };
    const Peer peers[] = {
        {"sox", "sox -t raw -r 8000 -e unsigned -b 8 -c 1 in.snd peer.voc",
         "sox ours.voc -t raw -e unsigned -b 8 back.raw"},
        {"ffmpeg",
         "ffmpeg -nostdin -loglevel error -y -f u8 -ar 8000 -ac 1 -i in.snd -c:a pcm_u8 peer.voc",
         "ffmpeg -nostdin -loglevel error -y -i ours.voc -f u8 -c:a pcm_u8 back.raw"},
    };
    const auto samples = pattern(5000, 7);
    write("in.snd", samples);
    ASSERT_EQ(run("convert in.snd ours.voc").status, 0);
    bool anyPeer = false;
    for (const Peer& peer : peers) {
        if (!installed(peer.name)) continue;
        anyPeer = true;
        const std::string cd = "cd '" + dir_.string() + "' && ";
        ASSERT_EQ(std::system((cd + peer.toVoc + " 2>/dev/null").c_str()), 0) << peer.name;
        const Ran r = run("render peer.voc peer.u8");
        ASSERT_EQ(r.status, 0) << peer.name << ": " << r.err;
        EXPECT_EQ(read("peer.u8"), samples) << peer.name;
        ASSERT_EQ(std::system((cd + peer.fromVoc + " 2>/dev/null").c_str()), 0) << peer.name;
        EXPECT_EQ(read("back.raw"), samples) << peer.name;
    }
    if (!anyPeer) GTEST_SKIP() << "neither sox nor ffmpeg is installed";
}

// Ctrl-C and SIGTERM end a play through the driver, with its line, and exit with 128 and the
// signal's number.
TEST_F(VocCli, SignalsStopAPlayThroughTheDriver) {
    write("long.voc", VocBuilder().voice(131, 0, pattern(8000 * 20)).terminator().bytes());
    for (const auto& [signal, status] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
        SCOPED_TRACE(signal);
        const std::string command =
            "cd '" + dir_.string() + "' && (PARVANE_WIN_INI='" + path("win.ini") +
            "' PARVANE_CARD= PULSE_SERVER=unix:/nonexistent '" PARVANE_VOC_PATH
            "' play long.voc --trace trace.txt >out.txt 2>err.txt & pid=$!; sleep 0.5;"
            " kill -" +
            std::string(signal) + " $pid; wait $pid; echo $? > status.txt)";
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(std::stoi(readText("status.txt")), status);
        const std::string said = readText("out.txt");
        EXPECT_EQ(said.rfind("played ", 0), 0u) << said;
        EXPECT_NE(said.find(" (stopped)\n"), std::string::npos) << said;
        // The run ended through Stop: the DSP halted, DMA channel 1 masked, the card's line (3)
        // masked again at the interrupt controller, the DSP acknowledged; nothing after that.
        std::ifstream trace(path("trace.txt"));
        std::vector<std::string> lines;
        for (std::string l; std::getline(trace, l);) lines.push_back(l);
        ASSERT_GE(lines.size(), 5u);
        const std::vector<std::string> end(lines.end() - 5, lines.end());
        EXPECT_EQ(end[0], "out 022c d0");
        EXPECT_EQ(end[1], "out 000a 05");
        EXPECT_EQ(end[2].substr(0, 8), "in  0021");
        EXPECT_EQ(end[3].substr(0, 8), "out 0021");
        EXPECT_EQ(end[4].substr(0, 8), "in  022e");
    }
}

TEST_F(VocCli, PlayRunsInRealTimeAndEnds) {
    write("short.voc", VocBuilder().voice(131, 0, pattern(800)).terminator().bytes());
    const Ran r = run("play short.voc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("played 0.1"), std::string::npos) << r.out;
}

// A render writes its outputs together or not at all; one that played nothing writes nothing.
TEST_F(VocCli, RenderWritesAllItsOutputsOrNone) {
    write("one.voc", VocBuilder().voice(131, 0, pattern(2000, 1)).terminator().bytes());
    writeText("both.u8", "old");
    // The WAV's name leads to a device that takes no bytes: the raw file must stay as it was.
    fs::create_symlink("/dev/full", path("both.wav"));
    Ran r = run("render one.voc both");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "parvane-voc: cannot write both.wav: No space left on device\n");
    EXPECT_EQ(readText("both.u8"), "old");
    EXPECT_EQ(r.out, "");

    // 16-bit data the card does not play: the note, an error, and no file.
    write("s16.voc", VocBuilder().newVoice(44100, 16, 1, 4, pattern(1000)).terminator().bytes());
    r = run("render s16.voc s16.wav");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        r.err.find(
            "note: the block of type 9 at offset 26 holds 16-bit signed PCM, 44100 Hz, 1 channel"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("parvane-voc: s16.voc: the card played nothing of it; nothing written\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(path("s16.wav")));
    // A stereo block plays, as mono, with its note.
    write("st.voc", VocBuilder()
                        .extended(uint16_t(65536 - 256000000 / 16000), 0, true)
                        .voice(131, 0, pattern(800))
                        .terminator()
                        .bytes());
    r = run("render st.voc st.u8");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("st.u8"), pattern(800));
    EXPECT_NE(r.err.find("plays it as mono"), std::string::npos) << r.err;
}

// "-" is standard input for every command that reads a file, and standard output for what
// render, record and convert write; the command's own line then goes to standard error.
TEST_F(VocCli, StandardInputAndOutput) {
    const auto samples = pattern(3000, 2);
    write("in.snd", samples);
    write("a.voc", VocBuilder().voice(166, 0, samples).terminator().bytes());

    Ran r = run("render - -", "a.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(r.out.size(), 44 + samples.size());
    EXPECT_EQ(r.out.substr(0, 4), "RIFF");
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin() + 44, r.out.end()), samples);
    EXPECT_EQ(r.err, "3000 samples played at 11111 Hz in 0.270 s of emulated time\n");

    r = run("render a.voc - --type snd --quiet");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), samples);
    EXPECT_EQ(r.err, "");

    r = run("convert - - --input-type snd --type voc", "in.snd");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> voc = VocBuilder().voice(131, 0, samples).terminator().bytes();
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), voc);
    EXPECT_EQ(r.err, std::to_string(voc.size()) + " bytes written\n");

    r = run("convert a.voc - --type snd");
    EXPECT_EQ(std::vector<uint8_t>(r.out.begin(), r.out.end()), samples);

    r = run("record - --from tone --seconds 0.1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Creative Voice File\x1a", 0), 0u);
    EXPECT_NE(r.err.find("samples recorded at 8000 Hz"), std::string::npos) << r.err;

    r = run("play - --seconds 0.05 --quiet", "a.voc");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(VocCli, RawSamplesTakeTheRateOfRate) {
    const auto samples = pattern(2000, 3);
    write("in.snd", samples);
    Ran r = run("convert in.snd out.voc --rate 11025");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("out.voc"), VocBuilder().voice(166, 0, samples).terminator().bytes());
    EXPECT_EQ(r.err,
              "parvane-voc: note: raw samples play at 11111 Hz, the card's rate for 11025 Hz\n");

    r = run("render in.snd out.wav --rate 10000");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> wav = read("out.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(wav[24] | wav[25] << 8 | wav[26] << 16, 10000);
    EXPECT_EQ(r.err, "");
}

// The trace is put in place as the other outputs are: a refused input leaves an older trace as
// it was, a trace that cannot be written is an error and keeps the outputs from being written,
// and a card that fails still leaves its trace.
TEST_F(VocCli, TraceIsWrittenThroughTheSamePathAsTheOutputs) {
    write("t.voc", VocBuilder().voice(131, 0, pattern(500)).terminator().bytes());
    auto bad = VocBuilder().voice(131, 0, pattern(500)).terminator().bytes();
    bad[24] = 0x28;
    write("bad.voc", bad);
    writeText("trace.txt", "old");

    Ran r = run("render bad.voc o.u8 --trace trace.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readText("trace.txt"), "old");
    r = run("render missing.voc o.u8 --trace trace.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readText("trace.txt"), "old");

    r = run("render t.voc o.u8 --trace /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "parvane-voc: cannot write /dev/full: No space left on device\n");
    EXPECT_FALSE(fs::exists(path("o.u8")));
    r = run("probe --trace /dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "parvane-voc: cannot write /dev/full: No space left on device\n");

    r = run("probe --card none --trace trace.txt");
    EXPECT_EQ(r.status, 12);
    const std::string trace = readText("trace.txt");
    EXPECT_NE(trace.find("out 0226 01"), std::string::npos); // the DSP reset, in vain
    r = run("play t.voc --card dsp=1.02 --trace trace.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "parvane-voc: Voice card fails!\n");
    EXPECT_NE(readText("trace.txt"), trace);
}

TEST_F(VocCli, RecordSaysTheRateTheCardUsedOnce) {
    struct Row {
        const char* rate;
        const char* said;
    };
    for (const Row row :
         {Row{"8000", " samples recorded at 8000 Hz in 0.500 s of emulated time\n"},
          Row{"11025", " samples recorded at 11111 Hz (the card's rate for 11025 Hz)"},
          Row{"20000", " samples recorded at 12048 Hz (the card's rate for 20000 Hz)"},
          Row{"1000", " samples recorded at 3906 Hz (the card's rate for 1000 Hz)"}}) {
        const Ran r = run(std::string("record r.voc --from tone --seconds 0.5 --rate ") + row.rate);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(row.said), std::string::npos) << row.rate << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
        EXPECT_EQ(r.err, "") << row.rate;
    }
}

// A card whose line pulses twice records what a plain card records, byte for byte: a second
// pulse is not the end of a chunk, and leaves no run of silence in the take.
TEST_F(VocCli, RecordOnALineThatPulsesTwiceIsThePlainCardsTake) {
    for (const char* line : {"--rate 8000 --seconds 2", "--rate 12000 --seconds 3 --irq 7"}) {
        const std::string card = std::strstr(line, "--irq 7") ? "irq=7," : "";
        const Ran plain = run(std::string("record plain.voc --from tone ") + line + " --card " +
                              card + "pulse=once");
        const Ran twice = run(std::string("record twice.voc --from tone ") + line + " --card " +
                              card + "pulse=twice");
        ASSERT_EQ(plain.status, 0) << plain.err;
        ASSERT_EQ(twice.status, 0) << twice.err;
        EXPECT_EQ(twice.out, plain.out);
        const std::vector<uint8_t> taken = read("twice.voc");
        EXPECT_TRUE(taken == read("plain.voc")) << line;
        // The tone never rests on the middle for long: a run of silence would be a lost chunk.
        size_t longestRest = 0, rest = 0;
        for (size_t i = 32; i + 1 < taken.size(); ++i) {
            rest = taken[i] == 0 ? rest + 1 : 0;
            longestRest = std::max(longestRest, rest);
        }
        EXPECT_LT(longestRest, 16u) << line;
    }
}

// A voice file given to --from is read by the program's own loader and played by a card of its
// own; the recording hears what that card played.
TEST_F(VocCli, RecordFromAVoiceFileHearsWhatItPlays) {
    const auto tune = pattern(6000, 5);
    write("tune.voc", VocBuilder()
                          .voice(131, 0, pattern(3000, 5))
                          .silence(999, 131)
                          .continuation(std::vector<uint8_t>(tune.begin() + 3000, tune.end()))
                          .terminator()
                          .bytes());
    const Ran r = run("record rec.voc --from tune.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> image = read("rec.voc");
    ASSERT_GT(image.size(), 33u);
    const std::vector<uint8_t> got(image.begin() + 32, image.end() - 1);
    // 7000 samples at 8000 Hz: the recording lasts as long, give or take a sample a chunk.
    EXPECT_NEAR(double(got.size()), 7000.0, 6.0);
    size_t at = 0;
    for (uint8_t v : std::vector<uint8_t>(got.begin(), got.begin() + 2900)) {
        while (at < tune.size() && tune[at] != v) ++at;
        ASSERT_LT(at, tune.size());
        ++at;
    }

    // What the WAV library could not read, and what plays nothing, say so in the tool's words.
    write("s16.voc", VocBuilder().newVoice(44100, 16, 1, 4, pattern(1000)).terminator().bytes());
    const Ran none = run("record rec2.voc --from s16.voc");
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("parvane-voc: s16.voc: the card plays nothing of it to record\n"),
              std::string::npos)
        << none.err;
    EXPECT_FALSE(fs::exists(path("rec2.voc")));
}

TEST_F(VocCli, PlayTakesSecondsAndBreakLoop) {
    write("long.voc", VocBuilder().voice(131, 0, pattern(8000 * 20)).terminator().bytes());
    Ran r = run("play long.voc --seconds 0.2");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("played 0.2"), std::string::npos) << r.out;
    write("loop.voc", VocBuilder()
                          .repeatStart(0xFFFF)
                          .voice(131, 0, pattern(800))
                          .repeatEnd()
                          .terminator()
                          .bytes());
    r = run("play loop.voc --break-loop 0.15:1");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("played 0.1"), std::string::npos) << r.out;
}

// On a terminal, render, record and play show how far they are, with the total where it is
// known; a pipe, or --quiet, gets no such line.
TEST_F(VocCli, ProgressShowsOnATerminalOnly) {
    if (!installed("script")) GTEST_SKIP() << "script (util-linux) is not installed";
    write("a.voc", VocBuilder().voice(131, 0, pattern(16000)).terminator().bytes());
    auto onTerminal = [&](const std::string& args) {
        const std::string inner =
            "PARVANE_WIN_INI='" + path("win.ini") +
            "' PARVANE_CARD= PULSE_SERVER=unix:/nonexistent '" PARVANE_VOC_PATH "' " + args;
        const std::string command =
            "cd '" + dir_.string() + "' && script -qec \"" + inner + "\" /dev/null > tty.txt";
        EXPECT_EQ(std::system(command.c_str()), 0) << args;
        return readText("tty.txt");
    };
    struct Row {
        const char* args;
        const char* verb;
        const char* total;
    };
    for (const Row row :
         {Row{"render a.voc a.wav", "\rrendering ", " s of 2.0 s"},
          Row{"record r.voc --from tone --seconds 0.3", "\rrecording ", " s of 0.3 s"},
          Row{"play a.voc --seconds 0.3", "\rplaying ", " s of 0.3 s"}}) {
        const std::string seen = onTerminal(row.args);
        const size_t at = seen.find(row.verb);
        ASSERT_NE(at, std::string::npos) << row.args << ": " << seen;
        EXPECT_NE(seen.find(row.total, at), std::string::npos) << row.args << ": " << seen;
    }
    EXPECT_EQ(onTerminal("render a.voc a.wav --quiet").find('\r'), std::string::npos);
    const Ran piped = run("render a.voc a.wav");
    EXPECT_EQ(piped.err.find('\r'), std::string::npos);
    EXPECT_EQ(piped.out.find('\r'), std::string::npos);
}

} // namespace
