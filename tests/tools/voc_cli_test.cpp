// parvane-voc as a user runs it: the command line, its one-line errors and exit statuses, the
// help, and what info says about a file.
#include "tool_runner.h"

#include <gtest/gtest.h>

namespace {

using namespace tooltest;

// Adds two good inputs to the scratch folder for the tests of refused command lines: a.voc, a
// voice file, and in.snd, the same kind of samples with no header. Since both exist and can be
// read, a row that names them has to fail for the reason it states and not for a missing file.
class VocCommandLine : public VocCli {
protected:
    // The base SetUp comes first because it makes the folder and sets dir_, which write() puts in
    // front of the name. With dir_ still empty, the files would land in the directory the test
    // program was started from.
    void SetUp() override {
        VocCli::SetUp();
        // Time constant 131 stands for 1000000 / (256 - 131) = 8000 Hz, so the 400 samples last
        // 0.05 s.
        write("a.voc", VocBuilder().voice(131, 0, pattern(400)).terminator().bytes());
        write("in.snd", pattern(400));
    }
};

// Status 2 means that the command line itself was refused, as against 1 for a file that cannot be
// read. The expected text need only be part of the error, so a row may leave out its end, but
// expectErrors also demands exactly one newline on standard error and an empty standard output.
TEST_F(VocCommandLine, WhatCannotBeUnderstoodExitsWith2AndOneLine) {
    // Each string is pasted into a shell command, so it splits at spaces, and the empty one runs
    // the tool with no argument. Some rows sit just past a limit: --port 0x400 is 1024, above 999.
    // In "--irq -1" the -1 has to be read as the value of --irq, since the error expected is about
    // its range and not about an unknown option.
    expectErrors(
        {{"", 2, "no command given (see --help)"},
         {"dance", 2, "unknown command dance (see --help)"},
         // What scripts/run.sh hands on for a file that is not there.
         {"samples/nosuch.voc", 2, "samples/nosuch.voc: no such file, and no command of that name"},
         {"a.voc", 2, "a.voc is not a command; to play it: parvane-voc play a.voc"},
         {"info", 2, "info takes one FILE"},
         {"render a.voc", 2, "render takes FILE and OUT"},
         {"probe extra", 2, "probe takes no operands"},
         {"info --frobnicate a.voc", 2, "unknown option --frobnicate (see --help)"},
         {"info -x a.voc", 2, "unknown option -x"},
         {"render a.voc b.u8 --seconds", 2, "--seconds needs a value"},
         {"render a.voc b.u8 --seconds=-1", 2, "--seconds takes a number of seconds"},
         {"render a.voc b.u8 --break-loop x", 2, "--break-loop takes SECONDS or SECONDS:MODE"},
         {"play a.voc --quiet=yes", 2, "--quiet takes no value"},
         {"probe --card port=0x999", 2, "--card:"},
         {"probe --irq 99", 2, "--irq takes a line number, 0 to 7"},
         {"probe --irq abc", 2, "--irq takes a line number, 0 to 7"},
         {"probe --irq -1", 2, "--irq takes a line number, 0 to 7"},
         {"probe --port 0x400", 2, "--port takes a port number, as 0x220 or 544, up to 999"},
         {"record r.voc --rate fast", 2, "--rate takes a rate in Hz"},
         {"render a.voc o.wav --type mp3", 2, "--type takes voc, snd, wav or flac"},
         {"info a.voc --input-type wav", 2, "--input-type takes voc or snd"},
         {"render a.voc o.wav --trace -", 2, "--trace takes a file name"},
         {"record r.voc --from -", 2, "--from takes a file name or \"tone\""}});
}

// Options a command has no use for are refused, not ignored.
TEST_F(VocCommandLine, EveryCommandRefusesAnOptionItDoesNotUse) {
    // Neither in.wav nor in.flac exists in the folder, yet their rows expect status 2 and not the
    // 1 of an unreadable file. The refusal must therefore come from the names and options, before
    // the input is opened. A new row needs the same care: if it has a second mistake, the error
    // that comes out may be the other one.
    expectErrors(
        {{"info a.voc --seconds 3", 2,
          "info does not take --seconds (see parvane-voc info --help)"},
         {"info a.voc --trace t.txt", 2, "info does not take --trace"},
         {"info a.voc --card none", 2, "info does not take --card"},
         {"info a.voc --quiet", 2, "info does not take --quiet"},
         {"play a.voc --from tone", 2, "play does not take --from"},
         {"play a.voc --type wav", 2, "play does not take --type"},
         {"record r.voc --break-loop 1", 2, "record does not take --break-loop"},
         {"record r.voc --input-type snd", 2, "record does not take --input-type"},
         {"probe --rate 8000", 2, "probe does not take --rate"},
         {"probe --quiet", 2, "probe does not take --quiet"},
         {"probe --json", 2, "probe does not take --json"},
         {"render a.voc o.wav --json", 2, "render does not take --json"},
         {"info a.voc --scan", 2, "info does not take --scan"},
         {"convert a.voc b.snd --break-loop 1", 2, "convert does not take --break-loop"},
         // --rate is the rate of raw samples; a voice file has its own.
         {"info a.voc --rate 8000", 2,
          "--rate sets the rate of raw samples; a.voc is a voice file"},
         {"play a.voc --rate 11025", 2, "--rate sets the rate of raw samples"},
         {"convert a.voc b.snd --rate 8000", 2, "--rate sets the rate of raw samples"},
         {"convert in.snd b.voc --card none", 2,
          "convert between voice files and raw samples does not use --card"},
         {"convert a.voc b.voc --seconds 1", 2,
          "convert between voice files and raw samples does not use --seconds"},
         {"convert a.voc b.snd --stored --trace t.txt", 2, "convert --stored does not use --trace"},
         {"convert a.voc b.voc --stored", 2, "convert to a voice file does not use --stored"},
         {"convert a.voc b.flac --stored", 2, "convert to .flac does not use --stored"},
         {"convert in.wav b.snd --stored", 2, "convert from .wav does not use --stored"},
         {"play a.voc --stored", 2, "play does not take --stored"},
         {"convert in.wav out.wav", 2, "convert from .wav writes a voice file or raw samples"},
         {"convert in.flac out.flac", 2, "convert from .flac writes a voice file or raw samples"}});
}

// The format of what is written comes from the name or from --type, never from a guess.
TEST_F(VocCommandLine, AnOutputOfAnotherFormatIsRefusedBeforeAnythingRuns) {
    // The inputs here are good, a.voc or the tone, so the output name is what is left to refuse.
    // The name "take" has no extension and "-" is standard output; neither tells the format, which
    // is why their errors ask for --type.
    expectErrors(
        {{"convert a.voc e.mp3", 2,
          "convert writes .voc, .wav, .flac, or raw .snd, .raw or .u8 files, not .mp3"},
         {"convert a.voc take", 2, "not a name without an extension (or give --type)"},
         {"convert a.voc -", 2, "convert to standard output needs --type voc, snd, wav or flac"},
         {"render a.voc e.mp3", 2,
          "render writes .wav or .flac files or raw .u8, .raw or .snd samples, not .mp3"},
         {"render a.voc e.voc", 2,
          "render writes what the card played, as .wav, .flac or raw samples"},
         {"record r.wav --from tone", 2, "record writes a voice file or raw samples, not .wav"},
         {"record r.flac --from tone", 2,
          "record writes a voice file or raw samples, not .flac (render makes .wav and .flac "
          "files)"},
         {"record take --from tone", 2,
          "record writes .voc files or raw .snd, .raw or .u8 samples"}});
    // These are the output names of the rows above, apart from "-". The tool runs inside the
    // scratch folder, so a file it had opened before refusing would show up here, even an empty
    // one.
    for (const char* name : {"e.mp3", "take", "e.voc", "r.wav", "r.flac"})
        EXPECT_FALSE(fs::exists(path(name))) << name;

    // With --type the name may be anything.
    const Ran r = run("convert a.voc e.bin --type snd");
    // An ASSERT, because without a successful run there is no e.bin worth comparing.
    ASSERT_EQ(r.status, 0) << r.err;
    // Raw output has no header, so the file must be exactly the 400 samples that went into a.voc,
    // with nothing before or after them.
    EXPECT_EQ(read("e.bin"), pattern(400));
}

// These command lines are well formed and the fault lies in the file, so the status is 1, and the
// error ends with the system's own words for the cause.
TEST_F(VocCommandLine, FilesThatCannotBeReadAreSaidSo) {
    // A directory with a voice file's name passes a check of the extension. On Linux it can even
    // be opened for reading and fails only at the first read, so the tool has to notice a failed
    // read as well as a failed open.
    fs::create_directory(path("folder.voc"));
    expectErrors({{"info missing.voc", 1, "cannot read missing.voc: No such file or directory"},
                  {"info folder.voc", 1, "cannot read folder.voc: Is a directory"},
                  {"render folder.voc o.wav", 1, "cannot read folder.voc: Is a directory"},
                  {"convert folder.voc o.snd", 1, "cannot read folder.voc: Is a directory"}});
    // An input that cannot be read must not leave an output file behind.
    EXPECT_FALSE(fs::exists(path("o.wav")));
}

// Uses the plain fixture, since help and version need no input file.
TEST_F(VocCli, HelpForTheToolAndForEachCommand) {
    const Ran help = run("--help");
    EXPECT_EQ(help.status, 0);
    // Most of these may stand anywhere in the text, but the last three include their leading
    // spaces and the newline, so they fix the layout of the table too. They also tie the exit
    // status to the result of Initialise: status is 10 plus the result, as 12 for result 2.
    for (const char* said :
         {"usage: parvane-voc COMMAND", "info FILE", "render FILE OUT",
          "exit status:", "130  stopped by Ctrl-C", "2    the command line was not understood",
          "\"IRQ for DMA fails!\"", "parvane-voc COMMAND --help",
          "  11   probe: Initialise said \"Voice card fails!\" (its result 1)\n",
          "  12   probe: Initialise said \"I/O read-write fails!\" (its result 2)\n",
          "  13   probe: Initialise said \"IRQ for DMA fails!\" (its result 3)\n"})
        EXPECT_NE(help.out.find(said), std::string::npos) << said << "\n" << help.out;
    const Ran version = run("--version");
    EXPECT_EQ(version.status, 0);
    // The whole output is checked, not just its start: after the prefix only digits and two dots
    // may come before the final newline, so a second line would fail.
    EXPECT_TRUE(isVersionLine(version.out)) << version.out;

    // One command with texts its help must contain and texts it must not. They are plain
    // substrings, so a phrase of the description serves as well as an option.
    struct Row {
        const char* command;
        std::vector<const char*> takes;
        // The underscore is needed because "not" is an operator word in C++ and cannot name a
        // member.
        std::vector<const char*> not_;
    };
    // Keep this table in step with the refusals in EveryCommandRefusesAnOptionItDoesNotUse: an
    // option refused there should not be offered here. Where a row gives the value too, as
    // "--break-loop S" for convert, the help may still mention the bare name in its prose.
    const Row rows[] = {
        {"info", {"--rate R", "--input-type T", "--json"}, {"--seconds", "--card", "--scan"}},
        {"play",
         {"--seconds S", "--break-loop", "--quiet, -q", "--trace FILE"},
         {"--from", "--type"}},
        {"render", {"--type T", "--seconds S", "--break-loop"}, {"--from"}},
        {"record", {"--from IN", "--rate R", "--type T"}, {"--break-loop", "--input-type"}},
        {"convert",
         {"--type T", "--input-type T", "--rate R", "--stored", "what the card plays of its whole"},
         {"--break-loop S", "--from IN"}},
        {"probe",
         {"--card SETTING", "--irq N", "--port P", "--scan"},
         {"--rate", "--quiet", "--json"}},
    };
    for (const Row& row : rows) {
        // The second form adds stray operands, which would be an error for a command such as info.
        // Help is expected to win over them and still exit with 0.
        for (const std::string& form :
             {std::string(row.command) + " --help", std::string(row.command) + " -h x y"}) {
            const Ran r = run(form);
            EXPECT_EQ(r.status, 0) << form;
            // rfind with position 0 can match only at the start, so this asks that the help begin
            // with the command's own usage line.
            EXPECT_EQ(r.out.rfind(std::string("usage: parvane-voc ") + row.command, 0), 0u)
                << r.out;
            for (const char* option : row.takes)
                EXPECT_NE(r.out.find(option), std::string::npos) << form << ": " << option;
            for (const char* option : row.not_)
                EXPECT_EQ(r.out.find(option), std::string::npos) << form << ": " << option;
        }
    }
}

TEST_F(VocCli, InfoListsEveryBlockAndThePlayingTime) {
    // The playing time adds up as 4000 samples of voice, 4000 of silence (the block stores the
    // length less one, 3999) and 800 continued samples played twice (a repeat count of 1 means one
    // more pass). That is 4000 + 4000 + 1600 = 9600 samples, and 9600 / 8000 Hz = 1.200 s. The
    // text and the marker add no time.
    write("a.voc", VocBuilder()
                       .text("tune")
                       .voice(131, 0, pattern(4000))
                       .marker(3)
                       .silence(3999, 131)
                       .repeatStart(1)
                       .continuation(pattern(800))
                       .repeatEnd()
                       .terminator()
                       .bytes());
    const Ran r = run("info a.voc");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* expected :
         {"version 1.10, check word 0x1129 (valid)", "\"tune\"",
          "8000 Hz (time constant 131), 8 bits unpacked, 4000 bytes", "value 3",
          "4000 periods at 8000 Hz", "count 1 (2 passes)", "terminator", "rates: 8000 Hz\n",
          "playing time: 1.200 s, 9600 samples"})
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    // Each block here plays as meant, so there must be no note at all.
    EXPECT_EQ(r.err, "");
}

// What info says of blocks that play nothing, and of files the card plays otherwise than meant:
// a note on standard error, one line for each kind.
TEST_F(VocCli, InfoSaysWhyABlockPlaysNothingOrNotAsMeant) {
    // One file, the parts its listing must contain, and the complete set of notes in the order
    // they appear. An empty notes list means that standard error must be empty.
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<const char*> out;
        std::vector<const char*> notes;
    };
    // 800 bytes are 0.1 s at 8000 Hz, which makes the playing times below easy to check.
    const auto s = pattern(800);
    // The offsets in the notes follow from the file layout. The header takes 26 bytes, so the
    // first block is at 26. A type-8 block has 4 bytes of header and 4 of data, so a voice block
    // behind it is at 34. Its time constant is 65536 - 256000000 / (channels * rate): stereo at
    // 8000 Hz gives 65536 - 16000 = 49536. For 44100 Hz the division truncates to 5804, and
    // 256000000 / 5804 gives back 44107.
    const Row rows[] = {
        {"an empty continuation after a voice block",
         VocBuilder().voice(131, 0, s).continuation({}).terminator().bytes(),
         {"2 continuation           0  nothing to play"},
         {}},
        {"a continuation with no voice block before it",
         VocBuilder().continuation(s).voice(131, 0, s).terminator().bytes(),
         {"800 bytes, stepped over (no voice block played before it)"},
         {}},
        {"16-bit stereo data, as FFmpeg writes it",
         VocBuilder().newVoice(22050, 16, 2, 4, s).continuation(s).terminator().bytes(),
         {"16-bit signed PCM, 22050 Hz, 2 channels, 800 bytes: not played",
          "stepped over (it follows a block of type 9 or above)",
          "playing time: 0.000 s, 0 samples"},
         {"note: the block of type 9 at offset 26 holds 16-bit signed PCM, 22050 Hz, 2 channels: "
          "this driver for an "
          "8-bit mono card does not play type 9 and steps over it in silence"}},
        {"mu-law and 8-bit data in type-9 blocks, one note for all three",
         VocBuilder()
             .newVoice(8000, 8, 1, 7, s)
             .newVoice(8000, 8, 1, 0, s)
             .newVoice(8000, 8, 1, 0, s)
             .terminator()
             .bytes(),
         {"mu-law, 8000 Hz, 1 channel", "8-bit unsigned PCM, 8000 Hz, 1 channel"},
         {"note: the block of type 9 at offset 26 holds mu-law, 8000 Hz, 1 channel: this driver "
          "for an 8-bit mono "
          "card does not play type 9 and steps over it in silence (and 2 more blocks of type 9)"}},
        {"stereo 8-bit data after a type-8 block, as SoX writes it",
         VocBuilder()
             .extended(uint16_t(65536 - 256000000 / (2 * 8000)), 0, true)
             .voice(131, 0, s)
             .terminator()
             .bytes(),
         {"8 extended               4  stereo, 8000 Hz, 8 bits unpacked: for the voice block after "
          "it",
          "playing time: 0.100 s, 800 samples"},
         {"note: the voice block at offset 34 holds stereo data at 8000 Hz (a type-8 block before "
          "it): an 8-bit mono "
          "card plays it as mono, both channels in turn at 8000 Hz, twice as long as meant"}},
        // 44100 Hz as a 16-bit time constant reads back as 44107 Hz.
        {"a type-8 block's rate that the voice block does not have",
         VocBuilder()
             .extended(uint16_t(65536 - 256000000 / 44100), 0, false)
             .voice(131, 0, s)
             .terminator()
             .bytes(),
         {"mono, 44107 Hz"},
         {"note: the voice block at offset 34 is meant for 44107 Hz (a type-8 block before it): "
          "this driver plays it "
          "at its own time constant, 8000 Hz"}},
        {"a continuation after a type-8 block plays",
         VocBuilder().voice(131, 0, s).extended(0, 0, false).continuation(s).terminator().bytes(),
         {"800 samples as the voice block before", "playing time: 0.200 s, 1600 samples"},
         {}},
    };
    for (const Row& row : rows) {
        // Each row overwrites the same file, so nothing of the row before is left in it.
        write("x.voc", row.file);
        const Ran r = run("info x.voc");
        ASSERT_EQ(r.status, 0) << row.name << ": " << r.err;
        for (const char* said : row.out)
            EXPECT_NE(r.out.find(said), std::string::npos) << row.name << ": " << said << "\n"
                                                           << r.out;
        // The expected text is built whole and compared for equality, not searched for. A note too
        // many fails as surely as a missing one, which is how the row with three type-9 blocks
        // proves that they share one note.
        std::string expectedErr;
        for (const char* n : row.notes) expectedErr += std::string("parvane-voc: ") + n + "\n";
        EXPECT_EQ(r.err, expectedErr) << row.name;
    }
}

TEST_F(VocCli, InfoOfRawSamplesShowsTheBlockTheyLoadAs) {
    write("in.snd", pattern(3000));
    Ran r = run("info in.snd");
    ASSERT_EQ(r.status, 0) << r.err;
    // The complete output is compared, so this also fixes the wording and the line break. With no
    // --rate the samples count as 8000 Hz, and 3000 / 8000 = 0.375 s.
    EXPECT_EQ(r.out, "in.snd: raw samples, 3000 bytes, played as one voice data block at 8000 Hz "
                     "(time constant 131), "
                     "8 bits unpacked\nplaying time: 0.375 s, 3000 samples\n");

    // --rate gives raw samples the time constant the record format dialog would, whose rate is
    // said once: 11111 Hz for 11025, although 10989 Hz lies nearer.
    r = run("info in.snd --rate 11025");
    ASSERT_EQ(r.status, 0) << r.err;
    // Time constant 166 gives 1000000 / 90 = 11111 Hz and 165 gives 1000000 / 91 = 10989 Hz. The
    // second is only 36 Hz from 11025 and the first 86 Hz, so a change to rounding to the nearest
    // rate would fail here.
    EXPECT_NE(r.out.find("at 11111 Hz (time constant 166)"), std::string::npos) << r.out;
    EXPECT_EQ(r.err,
              "parvane-voc: note: raw samples play at 11111 Hz, the card's rate for 11025 Hz\n");
    r = run("info in.snd --rate 44100");
    // A request of 44100 Hz comes out at half that: time constant 211 gives 1000000 / 45 = 22222
    // Hz.
    EXPECT_NE(r.out.find("at 22222 Hz (time constant 211)"), std::string::npos) << r.out;

    // Standard input is a voice file unless --input-type says otherwise.
    r = run("info - --input-type snd", "in.snd");
    // The second argument of run() becomes standard input. The shell opens it after the cd, so the
    // bare name in.snd is found in the scratch folder.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("standard input: raw samples, 3000 bytes", 0), 0u) << r.out;
    r = run("info -", "in.snd");
    // The same bytes without --input-type are taken for a voice file, and their lack of a valid
    // header is an error of the file, status 1. The message must also tell the way out.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "parvane-voc: standard input: Bad file header block! (raw samples on standard "
                     "input need --input-type snd)\n");
}

// The test writes no WIN.INI, so the driver tries its defaults, port 0x220 and IRQ 3, unless
// --port or --irq says otherwise.
TEST_F(VocCli, ProbeReportsEachFaultOfTheCardInTheProgramsWords) {
    struct Row {
        const char* options;
        int status;
        const char* said;
    };
    for (const Row row :
         {Row{"", 0, "the card answered at port 0x220, IRQ 3\n"},
          Row{"--card none", 12, "I/O read-write fails! (result 2, port 0x220, IRQ 3)\n"},
          Row{"--card ident=bad", 12, "I/O read-write fails! (result 2, port 0x220, IRQ 3)\n"},
          Row{"--card dsp=1.02", 11, "Voice card fails! (result 1, port 0x220, IRQ 3)\n"},
          Row{"--card irq=5", 13, "IRQ for DMA fails! (result 3, port 0x220, IRQ 3)\n"},
          Row{"--card irq=none", 13, "IRQ for DMA fails! (result 3, port 0x220, IRQ 3)\n"},
          Row{"--card irq=5 --irq 5", 0, "the card answered at port 0x220, IRQ 5\n"},
          Row{"--card port=0x240 --port 0x240", 0, "the card answered at port 0x240, IRQ 3\n"},
          Row{"--card port=0x240", 12, "I/O read-write fails! (result 2, port 0x220, IRQ 3)\n"}}) {
        const Ran r = run(std::string("probe ") + row.options);
        EXPECT_EQ(r.status, row.status) << row.options;
        // Equality, so the version line and one line of result are all that probe may print.
        EXPECT_EQ(r.out, std::string("CT-VOICE for Protected Mode, version 2.00\n") + row.said)
            << row.options;
        EXPECT_EQ(r.err, "") << row.options;
    }
}

// --scan tries Initialise at every line and port the Hardware settings dialog offers, each as
// --irq and --port would, and says where the card answers; WIN.INI is only read.
TEST_F(VocCli, ProbeScanFindsTheCardsJumpers) {
    // These settings, IRQ 3 and 544 (0x220), differ from the card's below, so the scan cannot
    // succeed just by trying what WIN.INI holds. The comment line is there to show if the file
    // were rewritten.
    const std::string ini = "; the user's own\n[Parvane]\nIRQ=3\nIOAddr=544\n";
    writeText("win.ini", ini);
    Ran r = run("probe --scan --card port=0x240,irq=7");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The report is rebuilt line by line as the scan should give it: the version, 6 ports times 4
    // lines = 24 tries, then the verdict.
    std::string expected = "CT-VOICE for Protected Mode, version 2.00\n";
    // The nesting is the order of the output: all four lines at one port before the next port.
    for (const char* port : {"0x210", "0x220", "0x230", "0x240", "0x250", "0x260"})
        for (const char* line : {"2", "3", "5", "7"}) {
            const std::string at = std::string("port ") + port + ", IRQ " + line + ": ";
            if (std::string(port) != "0x240")
                expected += at + "I/O read-write fails! (result 2)\n";
            else if (std::string(line) != "7")
                expected += at + "IRQ for DMA fails! (result 3)\n";
            else
                expected += at + "the card answered\n";
        }
    // WIN.INI holds the port in decimal, so 0x240 is given as 576.
    expected += "the card answers at port 0x240, IRQ 7: in WIN.INI's [Parvane] section, IRQ=7 and "
                "IOAddr=576\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(readText("win.ini"), ini);

    // Found nowhere: the code of the try that got furthest.
    struct Row {
        const char* card;
        int status;
        const char* tried;
    };
    // The status does not follow the largest or the last result. With dsp=1.02 the try at port
    // 0x220 gives result 1 and the other ports give 2, and the scan exits with 11, so result 1
    // counts as further than 2. With irq=none, result 3 at the card's own port likewise beats the
    // 2 of the other ports.
    for (const Row row : {Row{"none", 12, "port 0x220, IRQ 3: I/O read-write fails! (result 2)\n"},
                          Row{"dsp=1.02", 11, "port 0x220, IRQ 3: Voice card fails! (result 1)\n"},
                          Row{"irq=none", 13, "port 0x220, IRQ 3: IRQ for DMA fails! (result 3)\n"},
                          Row{"dma=3", 13, "port 0x220, IRQ 3: IRQ for DMA fails! (result 3)\n"}}) {
        r = run(std::string("probe --scan --card ") + row.card);
        EXPECT_EQ(r.status, row.status) << row.card;
        EXPECT_NE(r.out.find(row.tried), std::string::npos) << row.card << "\n" << r.out;
        EXPECT_NE(r.out.find("\nthe card answered at no line and port\n"), std::string::npos)
            << r.out;
    }
    // Failed scans must leave the file alone as well, so it is compared again after all four.
    EXPECT_EQ(readText("win.ini"), ini);
    fs::remove(path("win.ini"));
    // With the file gone, the scan must still find the default card, and the next check makes sure
    // that it did not create a WIN.INI to do so.
    EXPECT_EQ(run("probe --scan").status, 0);
    EXPECT_FALSE(fs::exists(path("win.ini")));

    expectErrors({{"probe --scan --irq 5", 2,
                   "probe --scan tries every line and port: it takes no --irq, --port or --trace"},
                  {"probe --scan --trace t.txt", 2, "it takes no --irq, --port or --trace"}});
}

// The driver's settings are read by the program's own start-up: only the first character of
// "IRQ" and the first three of "IOAddr"; --irq and --port stand for one key each, the other
// still coming from WIN.INI; and WIN.INI itself is left as it was.
TEST_F(VocCli, DriverSettingsComeFromWinIniAsTheProgramReadsThem) {
    // The values are longer than what is read, so the cut shows: IRQ=57 is taken as 5, and
    // IOAddr=5760 as 576, which is port 0x240.
    const std::string ini = "; the user's own\n[Parvane]\nIRQ=57\nIOAddr=5760\n";
    writeText("win.ini", ini);
    struct Row {
        const char* args;
        int status;
        const char* said;
    };
    // The first row takes both settings from WIN.INI. In the second --irq replaces the 5 and the
    // port stays 0x240; in the third --port 544 (0x220) replaces the port and the line stays 5.
    // The last puts the card at 0x220 with no --port, so the driver still tries 0x240 and gets
    // result 2, status 12.
    for (const Row row : {Row{"probe --card irq=5,port=0x240", 0, "port 0x240, IRQ 5"},
                          Row{"probe --card irq=3,port=0x240 --irq 3", 0, "port 0x240, IRQ 3"},
                          Row{"probe --card irq=5,port=0x220 --port 544", 0, "port 0x220, IRQ 5"},
                          Row{"probe --card irq=5,port=0x220", 12,
                              "I/O read-write fails! (result 2, port 0x240"}}) {
        const Ran r = run(row.args);
        EXPECT_EQ(r.status, row.status) << row.args << r.out << r.err;
        EXPECT_NE(r.out.find(row.said), std::string::npos) << row.args << ": " << r.out;
    }
    // The options hold for one run: neither --irq nor --port may have been written back.
    EXPECT_EQ(readText("win.ini"), ini);
}

} // namespace
