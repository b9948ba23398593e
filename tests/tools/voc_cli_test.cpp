// parvane-voc as a user runs it: exit statuses, the one-line errors, and the files it writes.
#include <gtest/gtest.h>

#include "tool_runner.h"

namespace {

using namespace tooltest;

TEST_F(VocCli, HelpVersionAndCommandLineErrors) {
    const Ran help = run("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: parvane-voc"), std::string::npos);
    const Ran version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(isVersionLine(version.out)) << version.out;

    struct Row { const char* args; int status; const char* error; };
    for (const Row row : {Row{"", 2, "no command given"}, Row{"dance", 2, "unknown command dance"},
                          Row{"info", 2, "info takes one FILE"}, Row{"render a.voc", 2, "render takes FILE and OUT"},
                          Row{"info --frobnicate a.voc", 2, "unknown option --frobnicate"},
                          Row{"render a.voc b.u8 --seconds", 2, "--seconds needs a value"},
                          Row{"render a.voc b.u8 --break-loop x", 2, "--break-loop takes"},
                          Row{"probe --card port=0x999", 2, "--card:"},
                          Row{"info missing.voc", 1, "cannot read missing.voc"}}) {
        const Ran r = run(row.args);
        EXPECT_EQ(r.status, row.status) << row.args;
        EXPECT_NE(r.err.find(row.error), std::string::npos) << row.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << row.args << ": " << r.err;
    }
}

TEST_F(VocCli, InfoListsEveryBlockAndThePlayingTime) {
    write("a.voc", VocFile().text("tune").voice(131, 0, pattern(4000)).marker(3).silence(3999, 131)
                       .repeatStart(1).continuation(pattern(800)).repeatEnd().terminator().bytes());
    const Ran r = run("info a.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* expected : {"version 1.10", "\"tune\"", "8000 Hz (time constant 131), 8 bits unpacked, 4000 bytes",
                                 "value 3", "4000 periods at 8000 Hz", "count 1 (2 passes)", "terminator",
                                 "rates: 8000 Hz\n", "playing time: 1.200 s, 9600 samples"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
}

TEST_F(VocCli, RenderWritesWhatTheCardPlayedAndNothingForARefusedFile) {
    const auto a = pattern(6000, 1), b = pattern(500, 2);
    write("one.voc", VocFile().voice(166, 0, a).terminator().bytes());
    write("two.voc", VocFile().voice(131, 0, b).voice(156, 0, b).terminator().bytes());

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

    // Two rates: the raw bytes as played, the WAV at 48000 Hz. A name without either extension
    // gets both.
    r = run("render two.voc both");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("both.u8"), b + b);
    const std::vector<uint8_t> wav2 = read("both.wav");
    ASSERT_GE(wav2.size(), 44u);
    EXPECT_EQ(wav2[24] | wav2[25] << 8 | wav2[26] << 16, 48000);
    // 500 samples at 8000 Hz and 500 at 10000 Hz last 0.1125 s: 5400 frames at 48 kHz.
    EXPECT_NEAR(double(wav2.size() - 44), 5400.0, 60.0);

    auto bad = VocFile().voice(131, 0, a).bytes();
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
    write("long.voc", VocFile().voice(0, 0, samples).terminator().bytes());
    const Ran r = run("render long.voc long.u8");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("note:"), std::string::npos) << r.out;
    EXPECT_EQ(read("long.u8"), samples);
}

TEST_F(VocCli, RenderOfAnEndlessLoopStopsWithANoteOrAtBreakLoop) {
    const auto b = pattern(800, 3);
    write("loop.voc", VocFile().repeatStart(0xFFFF).voice(131, 0, b).repeatEnd().voice(131, 0, pattern(8, 9)).terminator().bytes());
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

TEST_F(VocCli, ProbeReportsEachFaultOfTheCardInTheProgramsWords) {
    struct Row { const char* options; int status; const char* said; };
    for (const Row row : {Row{"", 0, "the card answered at port 0x220, IRQ 3"},
                          Row{"--card none", 2, "I/O read-write fails!"},
                          Row{"--card ident=bad", 2, "I/O read-write fails!"},
                          Row{"--card dsp=1.02", 1, "Voice card fails!"},
                          Row{"--card irq=5", 3, "IRQ for DMA fails!"},
                          Row{"--card irq=none", 3, "IRQ for DMA fails!"},
                          Row{"--card irq=5 --irq 5", 0, "the card answered at port 0x220, IRQ 5"},
                          Row{"--card port=0x240 --port 0x240", 0, "the card answered at port 0x240, IRQ 3"},
                          Row{"--card port=0x240", 2, "I/O read-write fails!"}}) {
        const Ran r = run(std::string("probe ") + row.options);
        EXPECT_EQ(r.status, row.status) << row.options;
        EXPECT_NE(r.out.find("CT-VOICE for Protected Mode, version 2.00"), std::string::npos) << row.options;
        EXPECT_NE(r.out.find(row.said), std::string::npos) << row.options << ": " << r.out;
    }
}

TEST_F(VocCli, DriverSettingsComeFromWinIniAsTheProgramReadsThem) {
    std::ofstream(path("win.ini")) << "[Parvane]\nIRQ=57\nIOAddr=5760\n";
    const Ran r = run("probe --card irq=5,port=0x240");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("port 0x240, IRQ 5"), std::string::npos) << r.out;
}

TEST_F(VocCli, TraceHasOneLinePerPortAccessAndInterrupt) {
    write("t.voc", VocFile().voice(131, 0, pattern(5000)).terminator().bytes());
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
    write("tune.voc", VocFile().voice(131, 0, tune).terminator().bytes());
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

TEST_F(VocCli, ConvertBetweenVocSndAndWav) {
    const auto samples = pattern(3000, 6);
    write("in.snd", samples);
    Ran r = run("convert in.snd out.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> voc = read("out.voc");
    EXPECT_EQ(voc, VocFile().voice(131, 0, samples).terminator().bytes());

    write("two.voc", VocFile().marker(1).voice(156, 0, samples).terminator().bytes());
    r = run("convert two.voc two.snd");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the first block holds no voice data"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(path("two.snd")));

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
    struct Peer { const char* name; std::string toVoc; std::string fromVoc; };
    const Peer peers[] = {
        {"sox", "sox -t raw -r 8000 -e unsigned -b 8 -c 1 in.snd peer.voc",
         "sox ours.voc -t raw -e unsigned -b 8 back.raw"},
        {"ffmpeg", "ffmpeg -nostdin -loglevel error -y -f u8 -ar 8000 -ac 1 -i in.snd -c:a pcm_u8 peer.voc",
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

TEST_F(VocCli, CtrlCStopsAPlayThroughTheDriver) {
    write("long.voc", VocFile().voice(131, 0, pattern(8000 * 20)).terminator().bytes());
    const std::string command = "cd '" + dir_.string() + "' && (PARVANE_WIN_INI='" + path("win.ini") +
                                "' PARVANE_CARD= PULSE_SERVER=unix:/nonexistent '" PARVANE_VOC_PATH
                                "' play long.voc --trace trace.txt >out.txt 2>err.txt & pid=$!; sleep 0.5;"
                                " kill -INT $pid; wait $pid; echo $? > status.txt)";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream status(path("status.txt"));
    int code = -1;
    status >> code;
    EXPECT_EQ(code, 0);
    const std::vector<uint8_t> out = read("out.txt");
    const std::string said(out.begin(), out.end());
    EXPECT_NE(said.find("(stopped)"), std::string::npos) << said;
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

TEST_F(VocCli, PlayRunsInRealTimeAndEnds) {
    write("short.voc", VocFile().voice(131, 0, pattern(800)).terminator().bytes());
    const Ran r = run("play short.voc");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("played 0.1"), std::string::npos) << r.out;
}

} // namespace
