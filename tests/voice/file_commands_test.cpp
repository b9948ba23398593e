// The File commands through the test main window's messages: Open, Save, Save As and Exit with
// the prompt, the overwrite question, the files written and read, and the failures a disk can
// bring. Peers that no one here wrote read what Save As writes.
#include "file_session.h"
#include "platform/win/files.h"
#include "process_util.h"
#include "voc_files.h"
#include "voice/file_commands.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"
#include "voice/voice_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace voice::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tooltest::pattern;
using tooltest::VocBuilder;

// Fixture that puts three views of the same take side by side: the bytes on disk (write, read),
// the image in the emulated machine's memory (held, heldSamples) and the flags in appState. A test
// queues dialog steps and message box answers first and sends the command afterwards, because the
// modal dialog and the question run inside the command. Counts and logs add up over a test, so
// tests clear them or compare differences.
class FileCommands : public FileSession {
protected:
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before a command can open it.
    void write(const std::string& name, const Bytes& bytes) {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A file that does not exist reads as an empty vector, so comparing the result with non-empty
    // bytes also proves that the file is there.
    Bytes read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Copies out the whole image, framing included. For a .VOC this is the file byte for byte, so
    // it can be compared directly with read() or voc().
    Bytes held() const {
        Bytes out(appState.imageLength);
        machine.memory().copyOut(out.data(), appState.imageStart, appState.imageLength);
        return out;
    }
    // Takes the sample count from the first block's header, so samples in later blocks are left
    // out. An image must be held, and its first block must be a voice block.
    Bytes heldSamples() const {
        const BlockHeader first = readBlockHeader(machine.memory(), appState.firstBlock);
        Bytes out(voiceSampleCount(first.length));
        machine.memory().copyOut(out.data(), appState.sampleData, uint32_t(out.size()));
        return out;
    }
    // Opens `name` with the type button given, answering no question on the way.
    void open(const std::string& name, bool voc = true) {
        // The step has to be queued before the command is sent: the dialog opens inside command(),
        // and an opening that finds no step queued is simply cancelled.
        then(choose(name, voc));
        command(app::kCmdOpen);
    }
    // The held image changed: its rate moved, as the scroll bar moves it.
    void changeRate(uint8_t timeConstant = 156) {
        // 156 stands for 1000000 / (256 - 156) = 10000 Hz, while voc() writes 131 by default,
        // 1000000 / 125 = 8000 Hz. The changed byte therefore shows whether a file holds the image
        // from before or after the change.
        machine.memory().write8(pc::hugeAdvance(appState.firstBlock, kTimeConstantOffset),
                                timeConstant);
        // Writing the byte straight into memory goes past the program, so the unsaved mark has to
        // be set by hand. Without it Open and Exit would not ask, and Save would do nothing.
        appState.isSaved = 0;
    }
    std::vector<std::string> boxTexts() const {
        std::vector<std::string> out;
        for (const MessageBoxRecord& box : presenter.boxes()) out.push_back(box.text);
        return out;
    }
    // Flag and handle must agree. A load that set only one of them does not count as holding an
    // image.
    bool holdsImage() const { return appState.hasVoiceData == 1 && appState.voiceHandle != 0; }

    // The smallest complete file: header, one voice block, terminator. Around the samples that
    // makes 26 + 6 + 1 = 33 bytes, the size the tests know as kFramingSize.
    static Bytes voc(const Bytes& samples, uint8_t timeConstant = 131) {
        return VocBuilder().voice(timeConstant, 0, samples).terminator().bytes();
    }
};

TEST_F(FileCommands, FilesAreReadWholeInPiecesAcrossThe32KiBAndSegmentBoundaries) {
    // A .VOC file of F bytes is the image; a raw one of R bytes its samples. The pattern's period
    // is prime to 32768, so a piece read to the wrong place shows; a piece asked for with the
    // wrong count comes back short and is refused.
    for (const uint32_t length : {1u, 32767u, 32768u, 32769u, 65536u, 65537u, 98304u}) {
        SCOPED_TRACE(length);
        const Bytes raw = pattern(length);
        write("take.snd", raw);
        // Each load replaces the one before without a question, since a fresh load counts as
        // saved.
        open("take.snd", false);
        ASSERT_TRUE(holdsImage());
        EXPECT_EQ(appState.imageLength, length + kFramingSize);
        EXPECT_EQ(heldSamples(), raw);

        // Only the length 1 is skipped here. It is too short for a framed file, and the unsigned
        // subtraction below would wrap round to a huge count.
        if (length < kFramingSize) continue;
        const Bytes file = voc(pattern(length - kFramingSize, 5));
        ASSERT_EQ(file.size(), length);
        write("take.voc", file);
        open("take.voc");
        ASSERT_TRUE(holdsImage());
        EXPECT_EQ(held(), file);
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(presenter.boxes().empty()) << boxTexts().front();
}

TEST_F(FileCommands, OpenShowsTheRateControlsOnlyWithALoadedImage) {
    write("take.voc", voc(pattern(500)));
    // Forty bytes are longer than the 26-byte file header, so the refusal comes from what they
    // hold and not from a lack of length.
    wintest::writeAll(path("bad.voc"), std::string(40, 'z'));
    open("take.voc");
    EXPECT_TRUE(holdsImage());
    EXPECT_EQ(appState.isSaved, 1);
    EXPECT_EQ(text(appState.lastFileName), "take.voc");
    EXPECT_EQ(appState.sampleRate, 8000);
    EXPECT_TRUE(IsWindowVisible(appState.rateScrollBar));
    EXPECT_TRUE(IsWindowVisible(appState.rateText));
    EXPECT_EQ(commandLog(), (std::vector<WORD>{app::kCmdOpen, app::kCmdStop}));

    // Unsaved: NO to the prompt releases the image, after a Stop; the dialog is then cancelled.
    changeRate();
    commandLog().clear();
    // The answer must wait in the queue before the command, because the question comes up while
    // Open is being handled.
    presenter.queue(IDNO);
    then([](HWND) {}); // left open: cancelled
    command(app::kCmdOpen);
    ASSERT_EQ(presenter.boxes().size(), 1u);
    EXPECT_EQ(presenter.boxes()[0].text, "File take.voc not saved. Save now?");
    EXPECT_EQ(presenter.boxes()[0].caption, "Parvane");
    EXPECT_EQ(presenter.boxes()[0].style, MB_ICONQUESTION | MB_YESNOCANCEL);
    EXPECT_EQ(presenter.boxes()[0].owner, window);
    // One Stop more than in the plain Open above: discarding the held image sends its own.
    EXPECT_EQ(commandLog(), (std::vector<WORD>{app::kCmdOpen, app::kCmdStop, app::kCmdStop}));
    EXPECT_EQ(appState.hasVoiceData, 0);
    EXPECT_EQ(appState.voiceHandle, 0);
    // With the image gone nothing is left to save, so the next Open asks no question.
    EXPECT_EQ(appState.isSaved, 1);
    EXPECT_FALSE(IsWindowVisible(appState.rateScrollBar));
    EXPECT_FALSE(IsWindowVisible(appState.rateText));

    // A refused file leaves them hidden; the next good one shows them.
    open("bad.voc");
    EXPECT_EQ(presenter.boxes().back().text, "Bad file header block!");
    EXPECT_EQ(appState.voiceHandle, 0);
    EXPECT_FALSE(IsWindowVisible(appState.rateScrollBar));
    open("take.voc");
    EXPECT_TRUE(holdsImage());
    EXPECT_TRUE(IsWindowVisible(appState.rateScrollBar));
    EXPECT_TRUE(IsWindowVisible(appState.rateText));

    // CANCEL at the prompt keeps everything and opens no dialog.
    changeRate();
    presenter.queue(IDCANCEL);
    // The dialog counter runs over the whole test, so only the difference across the command tells
    // whether one opened.
    const int opened = dialogsOpened();
    command(app::kCmdOpen);
    EXPECT_EQ(dialogsOpened(), opened);
    EXPECT_TRUE(holdsImage());
    EXPECT_EQ(appState.cancelled, 1);
    EXPECT_TRUE(IsWindowVisible(appState.rateScrollBar));
}

TEST_F(FileCommands, DataWithAnotherBlockFirstOpenWithTheRateHidden) {
    // Such data have no rate to show or change: the window says so, and no scroll bar or rate of
    // the file before stays beside that.
    write("take.voc", voc(pattern(500)));
    write("notes.voc",
          VocBuilder().text("liner notes").voice(131, 0, pattern(50)).terminator().bytes());
    write("quiet.voc", VocBuilder().silence(800, 131).terminator().bytes());
    for (const char* name : {"notes.voc", "quiet.voc"}) {
        SCOPED_TRACE(name);
        // Reloading the plain file each round makes the controls visible again. Otherwise the
        // second name would find them already hidden by the first, and the check would prove
        // nothing.
        open("take.voc");
        ASSERT_TRUE(IsWindowVisible(appState.rateScrollBar));
        open(name);
        EXPECT_TRUE(holdsImage());
        EXPECT_EQ(text(appState.lastFileName), name);
        EXPECT_FALSE(IsWindowVisible(appState.rateScrollBar));
        EXPECT_FALSE(IsWindowVisible(appState.rateText));
    }
}

TEST_F(FileCommands, AFileNamedByTheDesktopOpensAsOpenOpensIt) {
    // Another folder than the working one, a raw file by its name in either case, a name
    // relative to the working folder, and a file that is not there.
    const wintest::TempFolder elsewhere;
    const Bytes image = voc(pattern(700), 156);
    std::ofstream(elsewhere.file("far.voc"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    write("TAKE.SND", pattern(300));
    write("near.voc", voc(pattern(40)));

    openNamedFile(window, elsewhere.file("far.voc"));
    ASSERT_TRUE(holdsImage());
    EXPECT_EQ(held(), image);
    EXPECT_EQ(text(appState.fileName), "far.voc");
    EXPECT_EQ(text(appState.lastFileName), "far.voc");
    // The directory is held resolved and with a trailing slash, so a temporary folder reached
    // through a symbolic link must be compared by its canonical path.
    EXPECT_EQ(text(appState.fileDirectory), fs::canonical(elsewhere.path()).string() + "/");
    EXPECT_EQ(appState.isVocType, 1);
    EXPECT_EQ(appState.isSaved, 1);
    EXPECT_EQ(appState.sampleRate, 10000);
    EXPECT_TRUE(IsWindowVisible(appState.rateScrollBar));
    // No Open command is logged, as the function is called directly and not through the menu
    // message.
    EXPECT_EQ(commandLog(), (std::vector<WORD>{app::kCmdStop})) << "Stop first, as Open sends it";
    EXPECT_EQ(dialogsOpened(), 0);

    openNamedFile(window, "TAKE.SND");
    ASSERT_TRUE(holdsImage());
    // The type follows from the name's ending alone, as no dialog button was clicked; the
    // upper-case .SND must count as raw.
    EXPECT_EQ(appState.isVocType, 0);
    EXPECT_EQ(heldSamples(), pattern(300));
    EXPECT_EQ(text(appState.fileDirectory), folderPath());

    // Unsaved data: the question comes first, and Cancel keeps them.
    changeRate();
    presenter.queue(IDCANCEL);
    openNamedFile(window, "near.voc");
    EXPECT_EQ(boxTexts().back(), "File TAKE.SND not saved. Save now?");
    EXPECT_EQ(text(appState.fileName), "TAKE.SND");
    EXPECT_EQ(appState.isVocType, 0);
    EXPECT_EQ(appState.cancelled, 1);

    // NO releases the held data before the new file is tried, so the failed open leaves no image.
    // The new name stays in fileName, unlike after a Save As that saves nothing, which puts the
    // old name back.
    presenter.queue(IDNO);
    openNamedFile(window, folder.file("missing.voc"));
    EXPECT_EQ(boxTexts().back(), "Error opening file missing.voc");
    EXPECT_EQ(presenter.boxes().back().caption, "Parvane Error");
    EXPECT_EQ(appState.hasVoiceData, 0);
    EXPECT_EQ(text(appState.fileName), "missing.voc");
    EXPECT_FALSE(IsWindowVisible(appState.rateScrollBar));

    // A folder, named with the slash a shell completes it with, is a file that does not open,
    // and the message names it.
    fs::create_directory(folder.file("takes"));
    // The slash must come off before the name is split. Otherwise the file name would be empty and
    // the message would name nothing.
    openNamedFile(window, folder.file("takes") + "/");
    EXPECT_EQ(boxTexts().back(), "Error opening file takes");
    EXPECT_EQ(text(appState.fileName), "takes");
    EXPECT_EQ(text(appState.fileDirectory), folderPath());
    EXPECT_EQ(appState.hasVoiceData, 0);
}

TEST_F(FileCommands, AFileThatCannotBeReadWholeIsReportedAndLeavesNoImage) {
    // The file is chosen, then taken away before it is opened.
    write("gone.voc", voc(pattern(100)));
    // The step still runs inside the dialog, so the file exists when OK accepts the name and is
    // gone by the time Open gets to it. The message shows that "gone" was completed to "gone.voc".
    then([&](HWND d) {
        typeAndOk(d, "gone");
        fs::remove(path("gone.voc"));
    });
    command(app::kCmdOpen);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"Error opening file gone.voc"}));
    EXPECT_EQ(presenter.boxes().back().style, MB_ICONHAND);
    EXPECT_EQ(presenter.boxes().back().caption, "Parvane Error");
    EXPECT_EQ(appState.voiceHandle, 0);

    // A kernel attribute file claims 4096 bytes and gives a few: the read comes back short.
    const std::string attribute = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code ec;
    // When the file is not there, file_size returns its error value, which is not 4096 either, so
    // one comparison covers both cases. The first half of the test has already been checked by
    // then.
    if (fs::file_size(attribute, ec) != 4096) GTEST_SKIP() << "no sysfs attribute to read short";
    // Opened as raw, the file needs no header, so the short read is what stops it. The message
    // gives only the last part of the path.
    then(choose(attribute, false));
    command(app::kCmdOpen);
    EXPECT_EQ(boxTexts().back(), "Error reading file enabled! It ends before its length.");
    EXPECT_EQ(appState.voiceHandle, 0);
    EXPECT_EQ(appState.hasVoiceData, 0);
    EXPECT_TRUE(appState.imageStart.isNull());
    EXPECT_FALSE(IsWindowVisible(appState.rateScrollBar));
}

TEST_F(FileCommands, SaveWithNothingChangedDoesNothing) {
    command(app::kCmdSave); // no data
    const Bytes file = voc(pattern(300));
    write("take.voc", file);
    open("take.voc");
    // The file is aged by an hour so that a rewrite would move its time stamp visibly, even where
    // the file system keeps coarse times. The stamp is read back because the file system may round
    // what was set.
    fs::last_write_time(path("take.voc"), fs::file_time_type::clock::now() - std::chrono::hours(1));
    const auto stamp = fs::last_write_time(path("take.voc"));
    const int opened = dialogsOpened();
    commandLog().clear();
    command(app::kCmdSave);
    // Save stops playing or recording first, even when it then finds nothing to write.
    EXPECT_EQ(commandLog(), (std::vector<WORD>{app::kCmdSave, app::kCmdStop}));
    EXPECT_EQ(dialogsOpened(), opened);
    EXPECT_TRUE(presenter.boxes().empty());
    EXPECT_EQ(fs::last_write_time(path("take.voc")), stamp);
}

TEST_F(FileCommands, SaveAfterARecordingOpensSaveAs) {
    write("take.voc", voc(pattern(300)));
    open("take.voc");
    // What Record and Stop leave: a sealed recording named "Untitled.VOC", unsaved.
    confirmDiscard();
    ASSERT_EQ(createVoiceBuffer(appState, app::driverContext()), 1);
    // Only the block type, the time constant and the samples are written by hand. The saved file
    // is compared with a complete .VOC, so its remaining framing has to come from the two voice
    // buffer calls.
    machine.memory().write8(pc::hugeAdvance(appState.firstBlock, 0), uint8_t(BlockType::VoiceData));
    machine.memory().write8(pc::hugeAdvance(appState.firstBlock, kTimeConstantOffset), 156);
    const Bytes recorded = pattern(1234, 9);
    machine.memory().copyIn(appState.sampleData, recorded.data(), uint32_t(recorded.size()));
    sealRecording(appState, app::driverContext());
    appState.hasVoiceData = 1;
    appState.isSaved = 0;
    // lastFileName is still "take.voc" from the Open above. The two names differ, and that
    // difference sends Save on to Save As.
    assignText(appState.fileName, "Untitled.VOC");

    then([&](HWND d) {
        EXPECT_EQ(textOfControl(d, resources::kOpenFileLabel), "Save File Name:");
        typeAndOk(d, "rec.voc");
    });
    commandLog().clear();
    command(app::kCmdSave);
    // Save stops, sees the other name and sends Save As, which stops once more on its own account.
    EXPECT_EQ(commandLog(),
              (std::vector<WORD>{app::kCmdSave, app::kCmdStop, app::kCmdSaveAs, app::kCmdStop}));
    EXPECT_EQ(read("rec.voc"), voc(recorded, 156));
    EXPECT_EQ(text(appState.lastFileName), "rec.voc");
    EXPECT_EQ(appState.isSaved, 1);
    EXPECT_EQ(appState.cancelled, 0);
}

TEST_F(FileCommands, SaveComparesTheNamesOverTheLengthOfTheCurrentOne) {
    struct Case {
        const char* fileName;
        const char* lastFileName;
        bool savesDirectly;
    };
    write("take.voc", voc(pattern(300)));
    open("take.voc");
    // The comparison ignores case and covers only the length of fileName. "TEST" is checked over 4
    // characters against "TEST.VOC" and matches; "TEST.VOC" over 8 against "TEST" does not, so the
    // dialog opens.
    for (const Case& c : {Case{"TEST.VOC", "test.voc", true}, Case{"TEST", "TEST.VOC", true},
                          Case{"TEST.VOC", "TEST", false}}) {
        SCOPED_TRACE(std::string(c.fileName) + " after " + c.lastFileName);
        changeRate();
        assignText(appState.fileName, c.fileName);
        assignText(appState.lastFileName, c.lastFileName);
        // The third case uses the name that the first one wrote. Without the removal the file
        // would still be there and look like a direct save.
        fs::remove(path(c.fileName));
        const int opened = dialogsOpened();
        command(app::kCmdSave); // a Save As dialog is left open, so cancelled
        EXPECT_EQ(dialogsOpened() - opened, c.savesDirectly ? 0 : 1);
        EXPECT_EQ(fs::exists(path(c.fileName)), c.savesDirectly);
        EXPECT_EQ(appState.isSaved, c.savesDirectly ? 1 : 0);
        EXPECT_EQ(appState.cancelled, c.savesDirectly ? 0 : 1);
        if (c.savesDirectly) {
            EXPECT_EQ(read(c.fileName), held());
        }
    }
}

TEST_F(FileCommands, SaveAsOntoAnExistingFileAsksFirst) {
    write("take.voc", voc(pattern(300)));
    const Bytes old = {'o', 'l', 'd'};
    write("old.voc", old);
    open("take.voc");

    // CANCEL: nothing written, the names back as they were.
    changeRate();
    presenter.queue(IDCANCEL);
    // "old" names the existing old.voc, so the ending is added and the question comes. A name with
    // no file behind it, such as "other" below, is kept as typed.
    then(choose("old", true));
    command(app::kCmdSaveAs);
    EXPECT_EQ(boxTexts(), (std::vector<std::string>{"File exists. Overwrite?"}));
    EXPECT_EQ(presenter.boxes().back().caption, "Parvane");
    EXPECT_EQ(presenter.boxes().back().style, MB_ICONQUESTION | MB_YESNOCANCEL);
    EXPECT_EQ(read("old.voc"), old);
    EXPECT_EQ(text(appState.fileName), "take.voc");
    EXPECT_EQ(appState.cancelled, 1);
    EXPECT_EQ(appState.isSaved, 0);

    // NO: the dialog again, where another name is taken.
    presenter.queue(IDNO);
    // One step for each opening: the first leads to the question answered NO, the second gives a
    // name that does not exist and so brings no question.
    then(choose("old", true));
    then(choose("other", true));
    const int opened = dialogsOpened();
    command(app::kCmdSaveAs);
    EXPECT_EQ(dialogsOpened() - opened, 2);
    EXPECT_EQ(read("old.voc"), old);
    EXPECT_EQ(read("other"), held()) << "a new name is kept as typed, the file as .VOC";
    EXPECT_EQ(text(appState.fileName), "other");
    EXPECT_EQ(text(appState.lastFileName), "other");
    EXPECT_EQ(appState.cancelled, 0);
    EXPECT_EQ(appState.isSaved, 1);

    // YES: overwritten.
    changeRate(100);
    presenter.queue(IDYES);
    then(choose("old", true));
    command(app::kCmdSaveAs);
    EXPECT_EQ(read("old.voc"), held());
    EXPECT_EQ(text(appState.lastFileName), "old.voc");
    EXPECT_EQ(appState.isSaved, 1);
}

TEST_F(FileCommands, ASaveAsThatSavesNothingPutsTheDirectoryBackToo) {
    // Loaded from a/, Save As chooses b/take.voc, which exists, and the user cancels: a later
    // Save writes a/take.voc, never b/take.voc, which the user refused to overwrite.
    fs::create_directories(path("a"));
    fs::create_directories(path("b"));
    write("a/take.voc", voc(pattern(300)));
    const Bytes keep = voc(pattern(10, 3));
    write("b/take.voc", keep);
    open("a/take.voc");
    ASSERT_EQ(text(appState.fileDirectory), folderPath() + "a/");

    changeRate();
    for (const int answer : {IDCANCEL, IDNO}) {
        presenter.queue(answer);
        then(choose("b/take", true));
        command(app::kCmdSaveAs); // after NO, the second dialog is left open: cancelled
        EXPECT_EQ(text(appState.fileDirectory), folderPath() + "a/");
        EXPECT_EQ(text(appState.fileName), "take.voc");
        EXPECT_EQ(appState.cancelled, 1);
    }
    // The names match again, so this Save writes without a dialog or a question. The directory put
    // back is all that keeps it away from b/take.voc.
    command(app::kCmdSave);
    EXPECT_EQ(read("b/take.voc"), keep);
    EXPECT_EQ(read("a/take.voc"), held());
    EXPECT_EQ(appState.isSaved, 1);
}

TEST_F(FileCommands, ExitWithUnsavedDataAsksAndStopsNothingWhileAsking) {
    struct Case {
        const char* name;
        int answer;
        const char* saveFolder; // where the data would be saved on YES
        bool closes;
        bool keepsImage;
    };
    fs::create_directories(path("here"));
    const std::vector<Case> cases = {
        {"cancel", IDCANCEL, "here/", false, true},
        {"no", IDNO, "here/", true, false},
        {"yes, saved", IDYES, "here/", true, false},
        {"yes, not saved", IDYES, "/proc/", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that closes destroys its window, so each case starts with a new one.
        openMainWindow();
        write("here/take.voc", voc(pattern(200)));
        open("here/take.voc");
        changeRate();
        // The directory is swapped after loading to decide where YES saves: /proc/ takes no new
        // files, so that save fails. The comparison goes through std::string because == on two
        // char pointers would compare addresses.
        assignText(appState.fileDirectory, std::string(c.saveFolder == std::string("/proc/")
                                                           ? "/proc/"
                                                           : folderPath() + c.saveFolder));
        // Boxes, their command counts and the log are all emptied, so that index 0 is this case's
        // question and the count before it starts from nothing.
        presenter.clear();
        presenter.commandsBefore.clear();
        commandLog().clear();
        presenter.queue(c.answer);
        command(app::kCmdExit);

        ASSERT_FALSE(presenter.boxes().empty());
        EXPECT_EQ(presenter.boxes()[0].text, "File take.voc not saved. Save now?");
        EXPECT_EQ(presenter.commandsBefore[0], 1u) << "only Exit itself before the question";
        EXPECT_EQ(IsWindow(window), c.closes ? FALSE : TRUE);
        EXPECT_EQ(holdsImage(), c.keepsImage);
        // A save that fails after YES counts as a cancel, so Exit keeps the window and the data.
        EXPECT_EQ(appState.cancelled, c.keepsImage ? 1 : 0);
        if (c.answer == IDYES && c.closes) {
            // The time constant is the fifth byte of a block, behind the type and the three length
            // bytes. In the file that is 26 + 4 = index 30, which held 131 before the change.
            EXPECT_EQ(read("here/take.voc")[kHeaderSize + kTimeConstantOffset], 156) << "saved";
        }
        if (!c.keepsImage) {
            EXPECT_GE(count(app::kCmdStop), 1u) << "a Stop before the release";
        }
        if (IsWindow(window)) DestroyWindow(window);
        // Marked saved and released, the image of a case that kept it cannot bring up a question
        // when the next case loads its file.
        appState.isSaved = 1; // what is left is thrown away before the next case
        releaseVoiceBuffer(appState, app::driverContext());
    }
}

TEST_F(FileCommands, ALoadedSndSavedAsVocIsAVocFileThePeersRead) {
    const Bytes raw = pattern(5000, 11);
    write("raw.snd", raw);
    open("raw.snd", false);
    ASSERT_TRUE(holdsImage());
    appState.isSaved = 0;
    then(choose("conv.voc", true));
    command(app::kCmdSaveAs);
    const Bytes saved = read("conv.voc");
    ASSERT_EQ(saved.size(), raw.size() + 33);
    // A raw file carries no rate, so the image was given 131, that is 8000 Hz, the default in
    // voc().
    EXPECT_EQ(saved, voc(raw));

    const std::string file = path("conv.voc");
    if (audio_test::haveProgram("sox")) {
        EXPECT_EQ(audio_test::trimmed(audio_test::runCapture("sox --i -r '" + file + "'")), "8000");
        // The peer is asked for unsigned 8-bit mono, the form the samples already have, so its
        // output must match byte for byte with no conversion between.
        const std::string samples =
            audio_test::runCapture("sox '" + file + "' -t raw -e unsigned -b 8 -c 1 -");
        EXPECT_EQ(Bytes(samples.begin(), samples.end()), raw) << "SoX";
    }
    if (audio_test::haveProgram("ffmpeg")) {
        const std::string samples =
            audio_test::runCapture("ffmpeg -v error -i '" + file + "' -f u8 -ac 1 -ar 8000 -");
        EXPECT_EQ(Bytes(samples.begin(), samples.end()), raw) << "FFmpeg";
    }
    // A skip here concerns the peers only; the size and the bytes of the saved file have already
    // been checked.
    if (!audio_test::haveProgram("sox") && !audio_test::haveProgram("ffmpeg"))
        GTEST_SKIP() << "neither SoX nor FFmpeg is installed";
}

TEST_F(FileCommands, VocFilesThePeersWroteOpenWithTheSamplesTheyDecode) {
    struct Peer {
        const char* program;
        std::string write; // writes peer.voc: a tenth of a second of 440 Hz, 8-bit at 8000 Hz
        std::string decode;
    };
    const std::string file = path("peer.voc");
    const std::vector<Peer> peers = {
        {"sox", "sox -n -r 8000 -c 1 -b 8 -e unsigned-integer '" + file + "' synth 0.1 sine 440",
         "sox '" + file + "' -t raw -e unsigned -b 8 -c 1 -"},
        {"ffmpeg",
         "ffmpeg -v error -y -f lavfi -i sine=f=440:d=0.1:r=8000 -ac 1 -c:a pcm_u8 '" + file + "'",
         "ffmpeg -v error -i '" + file + "' -f u8 -"},
    };
    int tried = 0;
    for (const Peer& peer : peers) {
        SCOPED_TRACE(peer.program);
        if (!audio_test::haveProgram(peer.program)) continue;
        // Both peers write the same path, so each round loads the file just made. The counter
        // tells a run with no peer installed from one where they agreed.
        ++tried;
        int status = -1;
        audio_test::runCapture(peer.write, &status);
        ASSERT_EQ(status, 0);
        const std::string decoded = audio_test::runCapture(peer.decode);
        ASSERT_FALSE(decoded.empty());
        open("peer.voc");
        ASSERT_TRUE(holdsImage()) << (presenter.boxes().empty() ? "" : boxTexts().back());
        EXPECT_EQ(appState.sampleRate, 8000);
        // The reference is what the peer decodes, not a computed sine, since rounding differs
        // between programs. heldSamples reads the first block alone, so all 800 samples must lie
        // there.
        EXPECT_EQ(heldSamples(), Bytes(decoded.begin(), decoded.end()));
    }
    if (tried == 0) GTEST_SKIP() << "neither SoX nor FFmpeg is installed";
}

TEST_F(FileCommands, AVocSavedAsSndKeepsTheFirstBlocksSamplesOnly) {
    const Bytes first = pattern(700, 1), later = pattern(300, 2);
    write("blocks.voc", VocBuilder()
                            .voice(156, 0, first)
                            .silence(100, 156)
                            .continuation(later)
                            .terminator()
                            .bytes());
    open("blocks.voc");
    appState.isSaved = 0;
    then(choose("first.snd", false));
    command(app::kCmdSaveAs);
    // The raw file gets just the 700 samples of the first block; the silence and the 300 samples
    // of the continuation have no place in it.
    EXPECT_EQ(read("first.snd"), first);
    EXPECT_EQ(appState.isSaved, 1);
}

TEST_F(FileCommands, SavingAsSndWithoutAVoiceBlockFirstIsRefused) {
    write("lead.voc",
          VocBuilder().silence(100, 131).voice(131, 0, pattern(50)).terminator().bytes());
    open("lead.voc");
    ASSERT_TRUE(holdsImage());
    appState.isSaved = 0;
    then(choose("x.snd", false));
    command(app::kCmdSaveAs);
    EXPECT_EQ(boxTexts(),
              (std::vector<std::string>{
                  "Cannot save x.snd as .SND! Its first block is not a voice data block."}));
    EXPECT_FALSE(fs::exists(path("x.snd")));
    // The refusal puts the loaded name back, so a later Save does not aim at x.snd.
    EXPECT_EQ(text(appState.fileName), "lead.voc");
    EXPECT_EQ(appState.cancelled, 1);
    EXPECT_EQ(appState.isSaved, 0);
}

TEST_F(FileCommands, ASaveThatFailsKeepsTheOldFileAndTheDataUnsaved) {
    const Bytes old = pattern(5000, 3);
    write("old.voc", old);
    write("big.snd", pattern(100000, 4));
    open("big.snd", false);
    appState.isSaved = 0;

    {
        // The image is 100033 bytes. The first piece ends at 32768 and the second would reach
        // 65536, so a limit of 40000 lets one through and breaks the next. It applies only within
        // this block.
        const wintest::FileSizeLimit fullDisk(40000); // the disk fills up in the second piece
        ASSERT_TRUE(fullDisk.applied());
        presenter.queue(IDYES);
        then(choose("old", true));
        command(app::kCmdSaveAs);
    }

    EXPECT_EQ(boxTexts().back(), "Error writing file old.voc! The old file is kept as it was.");
    EXPECT_EQ(presenter.boxes().back().style, MB_ICONHAND);
    EXPECT_EQ(read("old.voc"), old);
    EXPECT_EQ(folder.listing(), "big.snd old.voc ") << "no temporary file is left";
    EXPECT_EQ(appState.isSaved, 0);
    EXPECT_EQ(appState.cancelled, 1);
    EXPECT_EQ(text(appState.fileName), "big.snd");

    // A new file that cannot be written whole leaves no file, and no old one is spoken of.
    {
        const wintest::FileSizeLimit fullDisk(40000);
        ASSERT_TRUE(fullDisk.applied());
        // No answer is queued, as new.voc does not exist and nothing is asked.
        then(choose("new.voc", true));
        command(app::kCmdSaveAs);
    }
    EXPECT_EQ(boxTexts().back(), "Error writing file new.voc! Nothing was saved.");
    EXPECT_EQ(folder.listing(), "big.snd old.voc ");
    EXPECT_EQ(appState.isSaved, 0);
    EXPECT_EQ(appState.cancelled, 1);

    // A folder where no file can be made, and (where permissions bind) one the user may not write.
    std::vector<std::string> folders = {"/proc/"};
    fs::create_directories(path("locked"));
    write("locked/old.voc", old);
    ::chmod(path("locked").c_str(), 0500);
    // A user such as root may write in spite of the mode 0500. Then the save would succeed, so the
    // folder joins the list only when access is really refused.
    if (::access(path("locked").c_str(), W_OK) != 0) folders.push_back(folderPath() + "locked/");
    for (const std::string& where : folders) {
        SCOPED_TRACE(where);
        // The overwrite question comes only where old.voc exists: in locked/, whose mode still
        // lets files be looked up, but not in /proc/.
        if (fs::exists(where + "old.voc")) presenter.queue(IDYES);
        then(choose(where + "old.voc", true));
        command(app::kCmdSaveAs);
        // "Opening" and not "writing": here no file can be made at all, whereas above the writing
        // broke off part way.
        EXPECT_EQ(boxTexts().back(), "Error opening file old.voc");
        EXPECT_EQ(appState.isSaved, 0);
        EXPECT_EQ(appState.cancelled, 1);
    }
    EXPECT_EQ(read("locked/old.voc"), old);
}

} // namespace
} // namespace voice::test
