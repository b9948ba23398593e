// What parvane-voc info says of a file, run as a user runs it: rates and times where the card
// cannot keep the written rate, text blocks, SoX's 16-bit files, --json, and input that is no
// voice file at all.
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

using namespace tooltest;

// A line of standard error for each note, as the tool writes them.
std::string notes(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& l : lines) out += "parvane-voc: " + l + "\n";
    return out;
}

class VocInfoCli : public VocCli {
protected:
    // Runs a shell command in the test's folder; its exit status.
    int shell(const std::string& command) const {
        const int raw = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

// From time constant 213 up the card's 8-bit output and its silence run at 23255 Hz (a period of
// 43 us), and its ADPCM output at its own ceilings: info gives the card's rate and time, and a
// note for each kind.
TEST_F(VocInfoCli, RatesTheCardCannotReachPlayAtItsCeiling) {
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::string> out;
        std::string err;
    };
    const Row rows[] = {
        {"an 8-bit block at time constant 255",
         VocBuilder().voice(255, 0, pattern(800)).terminator().bytes(),
         {"      26    1 voice data           802  1000000 Hz (time constant 255), 8 bits "
          "unpacked, 800 bytes, 800 samples; the card plays it at 23255 Hz\n",
          "rates: 23255 Hz\n", "playing time: 0.034 s, 800 samples\n"},
         notes({"note: the voice block at offset 26 is written for 1000000 Hz (time constant "
                "255); the card's 8-bit output keeps 23255 Hz at most, so it plays at that rate "
                "and lasts 0.034 s, not 0.001 s"})},
        {"a silence at time constant 254",
         VocBuilder().silence(65535, 254).terminator().bytes(),
         {"      26    3 silence                3  65536 periods at 500000 Hz; the card times it "
          "at 23255 Hz\n",
          "playing time: 2.818 s, 65536 samples\n"},
         notes({"note: the silence block at offset 26 is written for 500000 Hz (time constant "
                "254); the card times a silence at 23255 Hz at most, so it lasts 2.818 s, not "
                "0.131 s"})},
        {"time constant 212 is still played as written",
         VocBuilder().voice(212, 0, pattern(4400)).terminator().bytes(),
         {"22727 Hz (time constant 212), 8 bits unpacked, 4400 bytes, 4400 samples\n",
          "rates: 22727 Hz\n", "playing time: 0.194 s, 4400 samples\n"},
         ""},
        {"4-bit ADPCM above 12048 Hz, and its continuation, one note for both blocks",
         VocBuilder()
             .voice(200, 1, pattern(501))
             .continuation(pattern(100))
             .voice(180, 1, pattern(101))
             .terminator()
             .bytes(),
         {"17857 Hz (time constant 200), 4 bits packed, 501 bytes, 1001 samples; the card "
          "plays it at 12048 Hz\n",
          "100 bytes, 200 samples as the voice block before; the card plays it at 12048 Hz\n",
          "rates: 12048 Hz\n", "playing time: 0.116 s, 1402 samples\n"},
         notes({"note: the voice block at offset 26 is written for 17857 Hz (time constant 200); "
                "the card's output of 4 bits packed keeps 12048 Hz at most, so it plays at that "
                "rate and lasts 0.083 s, not 0.056 s (and 1 more voice block the card plays "
                "below its rate)"})},
    };
    for (const Row& row : rows) {
        write("x.voc", row.file);
        const Ran r = run("info x.voc");
        ASSERT_EQ(r.status, 0) << row.name << ": " << r.err;
        for (const std::string& said : row.out)
            EXPECT_NE(r.out.find(said), std::string::npos) << row.name << ": " << said << "\n"
                                                           << r.out;
        EXPECT_EQ(r.err, row.err) << row.name;
    }
}

// A text block shows up to its terminating zero, whole or cut with a mark, and every byte that is
// not printable ASCII in a form that stays on one line.
TEST_F(VocInfoCli, TextBlocksShowWholeOrMarkTheirCut) {
    const std::string long1024(1024, 'a');
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        std::string shown;
    };
    const Row rows[] = {
        {"a line longer than the old 60 characters",
         VocBuilder()
             .text("A tune through every kind of block: markers 1 to 3, a silence, a loop and "
                   "a continuation.")
             .bytes(),
         "  \"A tune through every kind of block: markers 1 to 3, a silence, a loop and a "
         "continuation.\"\n"},
        {"quotes, backslashes, line ends and bytes outside ASCII",
         VocBuilder()
             .block(5, {'s', 'a', 'y', ' ', '"', 'h', 'i', '"', '\\', '\n', '\t', '\r', 0x01, 0x7F,
                        0x82, 0xE9, 0})
             .bytes(),
         "  \"say \\\"hi\\\"\\\\\\n\\t\\r\\x01\\x7f\\x82\\xe9\"\n"},
        {"1024 bytes are shown whole", VocBuilder().text(long1024).bytes(),
         "  \"" + long1024 + "\"\n"},
        {"beyond 1024 bytes the cut is marked", VocBuilder().text(long1024 + "bcd").bytes(),
         "  \"" + long1024 + "\" ... cut here: 3 more bytes (--json shows them)\n"},
        {"a text without its terminating zero", VocBuilder().block(5, {'o', 'k'}).bytes(),
         "  \"ok\" (no terminating zero)\n"},
        {"what follows the terminating zero is not text",
         VocBuilder().block(5, {'o', 'k', 0, 'x', 'y'}).bytes(), "  \"ok\"\n"},
    };
    for (const Row& row : rows) {
        write("t.voc", row.file);
        const Ran r = run("info t.voc");
        ASSERT_EQ(r.status, 0) << row.name << ": " << r.err;
        EXPECT_NE(r.out.find(row.shown), std::string::npos) << row.name << "\n" << r.out;
    }
}

// SoX writes a type-9 block's length 8 bytes short of what it holds; the file seems to hold
// 8 bytes of another block before its terminator, which runs beyond the end. info shows the
// block as meant, and the other commands say that this card cannot play it.
TEST_F(VocInfoCli, SoxSixteenBitFilesAreNamedAsSuch) {
    const auto data = pattern(400);
    write("s16.voc", VocBuilder().newVoiceAsSoxWrites(22050, 16, 1, 4, data).terminator().bytes());
    Ran r = run("info s16.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "s16.voc: voice file, 443 bytes\n"
                     "header: 26 bytes, version 1.10, check word 0x1129 (valid)\n"
                     "  offset  type                 length  contents\n"
                     "      26    9 new voice data       404  16-bit signed PCM, 22050 Hz, 1 "
                     "channel, 400 bytes: not played; its length says 404, 8 bytes short of the "
                     "412 it holds, as SoX writes type 9\n"
                     "     442    0 terminator     \n"
                     "playing time: 0.000 s, 0 samples\n");
    EXPECT_EQ(r.err, notes({"note: the block of type 9 at offset 26 holds 16-bit signed PCM, "
                            "22050 Hz, 1 channel, and its length says 404 bytes, 8 short of the "
                            "412 it holds, as SoX writes type 9: the program refuses the file "
                            "(\"Bad file data block! A block runs beyond the end of the "
                            "file.\"), and this 8-bit mono card cannot play it"}));

    const std::string cannot = "s16.voc: the block of type 9 at offset 26 holds 16-bit signed "
                               "PCM, 22050 Hz, 1 channel (its length written 8 bytes short, as "
                               "SoX writes it): this 8-bit mono card cannot play it";
    expectErrors({{"render s16.voc o.wav", 1, cannot.c_str()},
                  {"play s16.voc", 1, cannot.c_str()},
                  {"convert s16.voc o.snd", 1, cannot.c_str()},
                  {"record r.voc --from s16.voc", 1, cannot.c_str()}});
    EXPECT_FALSE(fs::exists(path("o.wav")));

    // Stereo, and data whose bytes at the written end happen to be a terminator (silence): the
    // program would read that one and take the file; info still reads the block as meant.
    auto quiet = pattern(400);
    quiet[392] = 0;
    write("q.voc", VocBuilder().newVoiceAsSoxWrites(44100, 16, 2, 4, quiet).terminator().bytes());
    r = run("info q.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("16-bit signed PCM, 44100 Hz, 2 channels, 400 bytes: not played; its "
                         "length says 404, 8 bytes short of the 412 it holds"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("     442    0 terminator"), std::string::npos) << r.out;

    // 8-bit mono data is what the card plays: it is the driver that passes over type 9.
    write("u8.voc", VocBuilder().newVoiceAsSoxWrites(8000, 8, 1, 0, data).terminator().bytes());
    expectErrors({{"play u8.voc", 1,
                   "u8.voc: the block of type 9 at offset 26 holds 8-bit unsigned PCM, 8000 Hz, 1 "
                   "channel (its length written 8 bytes short, as SoX writes it): this driver for "
                   "an 8-bit mono card does not play type 9"}});

    // What looks alike but is not SoX's slip: a type-9 block whose chain ends at the terminator,
    // and one 8 bytes short that is not followed by the file's terminator.
    write("ok.voc",
          VocBuilder().newVoice(22050, 16, 1, 4, data).extended(0, 0, false).terminator().bytes());
    r = run("info ok.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("400 bytes: not played\n"), std::string::npos) << r.out;
    write("cut.voc", VocBuilder().newVoiceAsSoxWrites(22050, 16, 1, 4, data).bytes());
    expectErrors({{"info cut.voc", 1,
                   "cut.voc: Bad file data block! A block runs beyond the end of the file."}});
}

TEST_F(VocInfoCli, SoxsOwnSixteenBitFile) {
    if (!installed("sox")) GTEST_SKIP() << "sox is not installed";
    ASSERT_EQ(shell("sox -n -r 22050 -b 16 -c 1 sox16.voc synth 0.05 sine 440 2>/dev/null"), 0);
    const Ran r = run("info sox16.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("9 new voice data"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("16-bit signed PCM, 22050 Hz, 1 channel"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("8 bytes short"), std::string::npos) << r.out;
    EXPECT_NE(run("render sox16.voc o.wav").err.find("this 8-bit mono card cannot play it"),
              std::string::npos);
}

// --json: every block with its decoded fields, the notes and the exact time, valid JSON whatever
// the bytes of the file's text and the name.
TEST_F(VocInfoCli, JsonHoldsEveryBlockAndTheExactTime) {
    if (!installed("python3")) GTEST_SKIP() << "python3 is not installed";
    const std::vector<uint8_t> text = {'q', '"', '\\', '\n', 0x01, 0x7F, 0x82, 0xE9, 0xFF, 0};
    write("we\"ird\\.voc", VocBuilder()
                               .block(5, text)
                               .voice(255, 0, pattern(800))
                               .marker(7)
                               .silence(99, 156)
                               .repeatStart(2)
                               .continuation(pattern(100))
                               .repeatEnd()
                               .newVoice(8000, 8, 1, 7, pattern(50))
                               .block(0x80, {1, 2})
                               .terminator()
                               .bytes());
    Ran r = run("info --json 'we\"ird\\.voc'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "the notes are in the JSON";
    writeText("info.json", r.out);
    ASSERT_EQ(shell("python3 -m json.tool info.json >/dev/null"), 0) << r.out;

    // 800 samples at 43 us, 100 silence periods at 100 us, the continuation three times at 43 us.
    const std::string check = R"PY(
import json, sys
d = json.load(open("info.json"))
b = d["blocks"]
assert d["file"] == 'we"ird\\.voc', d["file"]
assert d["format"] == "voc" and d["bytes"] > 0
assert d["header"] == {"size": 26, "version": "1.10", "version_word": 266,
                       "check_word": 0x1129, "check_word_valid": True}, d["header"]
assert [x["type"] for x in b] == [5, 1, 4, 3, 6, 2, 7, 9, 0x80], b
assert b[0]["text"].encode("latin-1") == b'q"\\\n\x01\x7f\x82\xe9\xff', b[0]
assert b[0]["terminated"] is True
v = b[1]
assert (v["offset"], v["length"], v["time_constant"], v["rate_hz"], v["pack"],
        v["bytes"], v["samples"], v["period_us"], v["played_rate_hz"], v["time_us"]) == \
       (40, 802, 255, 1000000, 0, 800, 800, 43, 23255, 34400), v
assert b[2]["value"] == 7
assert (b[3]["periods"], b[3]["time_constant"], b[3]["period_us"], b[3]["time_us"]) == \
       (100, 156, 100, 10000), b[3]
assert (b[4]["count"], b[4]["passes"], b[4]["endless"]) == (2, 3, False), b[4]
assert (b[5]["played"], b[5]["samples"], b[5]["period_us"]) == (True, 100, 43), b[5]
assert (b[7]["format_name"], b[7]["rate_hz"], b[7]["played"]) == ("mu-law", 8000, False), b[7]
assert b[8]["bytes"] == 2 and b[8]["kind"] == "stepped over"
assert d["end"]["kind"] == "terminator"
assert d["rates_hz"] == [23255, 10000], d["rates_hz"]
assert d["samples"] == 800 + 100 + 300, d["samples"]
assert d["playing_time_us"] == 34400 + 10000 + 3 * 4300, d["playing_time_us"]
assert d["endless"] is False
assert len(d["notes"]) == 2 and d["notes"][0].startswith("note: the voice block at offset 40")
)PY";
    writeText("check.py", check);
    EXPECT_EQ(shell("python3 check.py"), 0) << r.out;

    // An endless loop has no playing time; raw samples show the block they load as.
    write("loop.voc",
          VocBuilder().repeatStart(0xFFFF).voice(131, 0, pattern(80)).repeatEnd().bytes());
    r = run("info loop.voc --json");
    EXPECT_NE(r.out.find("\"endless\": true,\n  \"playing_time_us\": null,\n"), std::string::npos)
        << r.out;
    write("in.snd", pattern(3000));
    r = run("info in.snd --json");
    writeText("raw.json", r.out);
    writeText("raw.py",
              "import json\nd = json.load(open('raw.json'))\n"
              "assert d['format'] == 'raw' and d['header'] is None and d['bytes'] == 3000\n"
              "assert d['blocks'][0]['samples'] == 3000 and d['playing_time_us'] == 375000\n");
    EXPECT_EQ(shell("python3 raw.py"), 0) << r.out;
}

// A header is checked as soon as its 26 bytes are in, for files and standard input alike: a
// device that never ends is refused at once, not read to the end of memory.
TEST_F(VocInfoCli, InputThatIsNoVoiceFileIsRefusedAsSoonAsItsHeaderIsIn) {
    expectErrors({{"info /dev/zero", 1,
                   "parvane-voc: /dev/zero: Bad file header block! (raw samples need a .snd, .raw "
                   "or .u8 name, or --input-type snd)\n"},
                  {"render /dev/zero o.wav", 1, "/dev/zero: Bad file header block!"},
                  {"convert /dev/zero o.snd", 1, "/dev/zero: Bad file header block!"}});
    Ran r = run("info -", "/dev/zero");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "parvane-voc: standard input: Bad file header block! (raw samples on standard "
                     "input need --input-type snd)\n");
    // Raw samples are read no further than a voice block can carry.
    r = run("info - --input-type snd", "/dev/zero");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "parvane-voc: standard input: File too long! A raw file can hold at most "
                     "16777213 sample bytes.\n");

    auto cut = VocBuilder().voice(131, 0, pattern(10)).bytes();
    cut.resize(20);
    write("cut.voc", cut);
    r = run("info -", "cut.voc");
    EXPECT_EQ(r.err, "parvane-voc: standard input: Bad file header block! The file ends inside its "
                     "header. (raw samples on standard input need --input-type snd)\n");
    expectErrors({{"info cut.voc", 1,
                   "cut.voc: Bad file header block! The file ends inside its "
                   "header."}});
}

} // namespace
