// The Open/Save dialog on a folder tree of the host, driven as a user drives it: typing into the
// name field, clicking OK, Cancel and the type buttons, clicking and double-clicking the list.
#include "file_session.h"
#include "voice/file_dialog.h"

#include <filesystem>

namespace voice::test {
namespace {

namespace fs = std::filesystem;

// Each test queues a step with then() and afterwards calls chooseVoiceFile(), which runs the step
// while the dialog is up. Expectations inside the step therefore see the open dialog, and those
// after the call see its return value and what it left in appState. A step has to end by closing
// the dialog, since the call returns only then.
class FileDialog : public FileSession {
protected:
    // Creates the parent directories first, so that a name such as "Sub/Take.VOC" works in an
    // empty folder. The content is a lone "x", not voice data, because these tests choose files
    // without loading them.
    void touch(const std::string& name) {
        fs::create_directories(fs::path(path(name)).parent_path());
        wintest::writeAll(path(name), "x");
    }
    void makeDirectory(const std::string& name) { fs::create_directories(path(name)); }
    // Has no '/' at its end, whereas folderPath() has one; comparisons for the folder itself must
    // therefore append it.
    std::string here() const { return fs::current_path().string(); }
};

TEST_F(FileDialog, APatternTypedListsItsFilesAndTheDialogStaysOpen) {
    for (const char* name : {"a.snd", "B.SND", "c.voc", "d.txt"}) touch(name);
    makeDirectory("sub");
    then([&](HWND d) {
        EXPECT_EQ(textOfControl(d, resources::kOpenFileLabel), "Open File Name:");
        EXPECT_EQ(entries(d), (std::vector<std::string>{"c.voc", "[..]", "[sub]"}));
        EXPECT_EQ(textOfControl(d, resources::kOpenFileName), "*.VOC");
        EXPECT_TRUE(IsDlgButtonChecked(d, resources::kOpenFileVocButton));

        typeAndOk(d, "*.snd");
        // Files come before directories and are sorted without regard to case: by bytes 'B' (66)
        // would precede 'a' (97). The pattern typed in lower case also matches "B.SND".
        EXPECT_EQ(entries(d), (std::vector<std::string>{"a.snd", "B.SND", "[..]", "[sub]"}));
        EXPECT_EQ(textOfControl(d, resources::kOpenFileName), "*.SND");
        EXPECT_EQ(text(appState.pathSpec), "*.SND");
        EXPECT_TRUE(IsDlgButtonChecked(d, resources::kOpenFileVocButton)) << "the buttons stay";
        EXPECT_FALSE(IsDlgButtonChecked(d, resources::kOpenFileSndButton));
        EXPECT_TRUE(presenter.beeps().empty());

        typeAndOk(d, "nowhere/*.voc"); // a pattern that cannot be listed
        EXPECT_EQ(presenter.beeps(), (std::vector<UINT>{0}));
        // The refused pattern leaves the previous list in place instead of emptying it.
        EXPECT_EQ(entries(d), (std::vector<std::string>{"a.snd", "B.SND", "[..]", "[sub]"}));

        typeAndOk(d, "c"); // still open, and takes a name
    });
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileName), "c.voc");
    // The stored directory ends in '/', so that fileDirectory and fileName join into a path as
    // they stand.
    EXPECT_EQ(text(appState.fileDirectory), folderPath());
    EXPECT_EQ(appState.fileExists, 1);
    EXPECT_EQ(appState.isVocType, 1);
}

TEST_F(FileDialog, ADirectoryEndingInSlashIsListedAndKeepsItsCase) {
    touch("Sub/Take.VOC");
    touch("Sub/other.snd");
    makeDirectory("Sub/Inner");
    touch("top.voc");
    then([&](HWND d) {
        // The '/' at the end is what makes this a directory to list; without it the text would be
        // looked up as a file name.
        typeAndOk(d, "Sub/");
        // The directory control shows the path without the final '/', while appState.fileDirectory
        // keeps it, as checked after the dialog closes.
        EXPECT_EQ(textOfControl(d, resources::kOpenFileDirectory), folderPath() + "Sub");
        EXPECT_EQ(entries(d), (std::vector<std::string>{"Take.VOC", "[..]", "[Inner]"}));
        EXPECT_EQ(textOfControl(d, resources::kOpenFileName), "*.VOC");
        EXPECT_EQ(here(), folderPath() + "Sub") << "the dialog follows into the directory";
        typeAndOk(d, "take");
    });
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileDirectory), folderPath() + "Sub/");
    EXPECT_EQ(text(appState.fileName), "Take.VOC");
    EXPECT_EQ(here() + "/", folderPath()) << "OK puts the working directory back";
}

TEST_F(FileDialog, OpenModeFindsTheFileAsTheFileSystemSpellsIt) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        std::string typed;
        std::string directory; // below the case's folder
        std::string found;
    };
    // For "Hello", completed to "Hello.voc", neither file is an exact match and both match without
    // regard to case; 'H' (72) sorts before 'h' (104), so "HELLO.VOC" wins. The cases with two
    // spellings need a host file system that tells case apart, or the two files would be one.
    const std::vector<Case> cases = {
        {"default extension appended", {"HELLO.VOC"}, "HELLO", "", "HELLO.VOC"},
        {"case of name and extension ignored", {"HELLO.VOC"}, "hello", "", "HELLO.VOC"},
        {"exact spelling preferred", {"hello.voc", "HELLO.VOC"}, "hello.voc", "", "hello.voc"},
        {"else the first in byte order", {"hello.voc", "HELLO.VOC"}, "Hello", "", "HELLO.VOC"},
        {"the name as typed comes first", {"take", "take.voc"}, "take", "", "take"},
        {"a typed directory part", {"sub/deep.voc"}, "sub/DEEP", "sub/", "deep.voc"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder per case keeps the files of one case from satisfying the lookup of another.
        const std::string caseFolder = "case" + std::to_string(index++);
        for (const std::string& f : c.files) touch(caseFolder + "/" + f);
        fs::current_path(path(caseFolder));
        then([&](HWND d) { typeAndOk(d, c.typed); });
        EXPECT_EQ(chooseVoiceFile(1), 1);
        EXPECT_EQ(text(appState.fileName), c.found);
        // In the last case this is the folder, then "case5/", then "sub/": the typed directory
        // part moves out of the name and into fileDirectory.
        EXPECT_EQ(text(appState.fileDirectory), folderPath() + caseFolder + "/" + c.directory);
        EXPECT_EQ(appState.fileExists, 1);
    }

    // A typed path from the root stands on its own.
    touch("abs/far.voc");
    // The working directory is still that of the last case, so finding the file shows that a
    // rooted path is not joined to it.
    then([&](HWND d) { typeAndOk(d, folderPath() + "abs/FAR"); });
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileDirectory), folderPath() + "abs/");
    EXPECT_EQ(text(appState.fileName), "far.voc");
    EXPECT_TRUE(presenter.beeps().empty());
}

TEST_F(FileDialog, OpenModeRefusesANameItCannotFind) {
    touch("real.voc");
    // Once ".voc" is added, "clip" matches this entry exactly, so only a check for a regular file
    // can refuse it.
    makeDirectory("clip.voc");
    then([&](HWND d) {
        typeAndOk(d, "missing");
        typeAndOk(d, "clip"); // only a directory of that name
        // One beep for each refusal. The dialog stays open after both, which lets the same step go
        // on to a name that exists.
        EXPECT_EQ(presenter.beeps(), (std::vector<UINT>{0, 0}));
        typeAndOk(d, "real");
    });
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileName), "real.voc");
}

TEST_F(FileDialog, SaveModeTakesANewNameAsTypedAndTellsAnExistingOne) {
    touch("old.voc");
    makeDirectory("sub");
    struct Case {
        std::string typed;
        std::string directory;
        std::string name;
        app::Flag exists;
    };
    // In save mode a name without a match is kept as typed, with no extension added: "NEW" stays
    // "NEW". "old" still finds "old.voc" through the default extension, takes that spelling and
    // sets fileExists.
    for (const Case& c : {Case{"NEW", "", "NEW", 0}, Case{"old", "", "old.voc", 1},
                          Case{"sub/fresh", "sub/", "fresh", 0}}) {
        SCOPED_TRACE(c.typed);
        then([&](HWND d) {
            EXPECT_EQ(textOfControl(d, resources::kOpenFileLabel), "Save File Name:");
            typeAndOk(d, c.typed);
        });
        EXPECT_EQ(chooseVoiceFile(0), 1);
        EXPECT_EQ(text(appState.fileName), c.name);
        EXPECT_EQ(text(appState.fileDirectory), folderPath() + c.directory);
        EXPECT_EQ(appState.fileExists, c.exists);
    }
    EXPECT_TRUE(presenter.beeps().empty());
}

TEST_F(FileDialog, TheTypeButtonsDecideTheTypeNotTheName) {
    touch("take.voc");
    touch("noise.snd");
    then([&](HWND d) {
        click(d, resources::kOpenFileSndButton);
        EXPECT_TRUE(IsDlgButtonChecked(d, resources::kOpenFileSndButton));
        EXPECT_FALSE(IsDlgButtonChecked(d, resources::kOpenFileVocButton));
        EXPECT_EQ(text(appState.pathSpec), "*.SND");
        EXPECT_EQ(textOfControl(d, resources::kOpenFileName), "*.SND");
        EXPECT_EQ(entries(d), (std::vector<std::string>{"noise.snd", "[..]"}));
        typeAndOk(d, "take"); // still completed with ".voc"
    });
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileName), "take.voc");
    // The file is a .voc, yet the flag is 0: it follows the button clicked in the dialog, not the
    // extension of the name.
    EXPECT_EQ(appState.isVocType, 0);

    // The opposite pairing: a .snd name comes back with isVocType at 1.
    then(choose("noise.snd", true));
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileName), "noise.snd");
    EXPECT_EQ(appState.isVocType, 1);
}

TEST_F(FileDialog, DoubleClicksOpenADirectoryAndAcceptAFile) {
    touch("one.voc");
    touch("inner/two.voc");
    then([&](HWND d) {
        doubleClickEntry(d, "[inner]");
        EXPECT_EQ(textOfControl(d, resources::kOpenFileDirectory), folderPath() + "inner");
        EXPECT_EQ(entries(d), (std::vector<std::string>{"two.voc", "[..]"}));
        EXPECT_EQ(textOfControl(d, resources::kOpenFileName), "*.VOC");

        // One click puts the entry into the name field, a directory with the pattern.
        auto* list =
            qobject_cast<QListWidget*>(hostWidget(GetDlgItem(d, resources::kOpenFileList)));
        // The click goes to the viewport because visualItemRect() gives viewport coordinates. Item
        // 1 is "[..]", after "two.voc".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(1)).center());
        EXPECT_EQ(textOfControl(d, resources::kOpenFileName), "../*.VOC");

        // The single click changed only the name field, so the dialog is still in "inner" and the
        // file is still listed. Double-clicking it accepts without OK.
        doubleClickEntry(d, "two.voc");
    });
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileName), "two.voc");
    EXPECT_EQ(text(appState.fileDirectory), folderPath() + "inner/");
}

TEST_F(FileDialog, OkIsDisabledWhileTheNameFieldIsEmpty) {
    touch("a.voc");
    then([&](HWND d) {
        const HWND ok = GetDlgItem(d, IDOK);
        // Enabled from the start, since the field opens with the pattern in it.
        EXPECT_TRUE(IsWindowEnabled(ok));
        type(d, "");
        EXPECT_FALSE(IsWindowEnabled(ok));
        QTest::keyClick(hostWidget(GetDlgItem(d, resources::kOpenFileName)), Qt::Key_Return);
        SendMessage(d, WM_COMMAND, WPARAM(IDOK), 0); // even if OK arrives, an empty name is no name
        // One beep comes from the Return key and one from the command sent directly.
        EXPECT_EQ(presenter.beeps(), (std::vector<UINT>{0, 0}));
        QTest::keyClicks(hostWidget(GetDlgItem(d, resources::kOpenFileName)), "a");
        EXPECT_TRUE(IsWindowEnabled(ok));
        click(d, IDOK);
    });
    EXPECT_EQ(chooseVoiceFile(1), 1);
    EXPECT_EQ(text(appState.fileName), "a.voc");
}

TEST_F(FileDialog, CancelRestoresTheNameAndTheWorkingDirectory) {
    makeDirectory("sub");
    touch("sub/x.voc");
    // These values differ from anything the dialog would store here, so a field that was not
    // restored would show.
    assignText(appState.fileName, "before.voc");
    assignText(appState.fileDirectory, "/somewhere/");
    appState.isVocType = 1;
    then([&](HWND d) {
        typeAndOk(d, "sub/");
        // The listing starts from the working directory, not from the "/somewhere/" in
        // fileDirectory. Having moved to "sub" gives Cancel something to undo.
        EXPECT_EQ(here(), folderPath() + "sub");
        type(d, "x");
        click(d, IDCANCEL);
    });
    EXPECT_EQ(chooseVoiceFile(1), 0);
    EXPECT_EQ(text(appState.fileName), "before.voc");
    EXPECT_EQ(text(appState.previousFileName), "before.voc");
    EXPECT_EQ(text(appState.fileDirectory), "/somewhere/");
    EXPECT_EQ(appState.isVocType, 1);
    EXPECT_EQ(appState.fileExists, 0);
    EXPECT_EQ(here() + "/", folderPath());
}

TEST_F(FileDialog, NamesThatDoNotFitAreRefusedNeverCut) {
    makeDirectory("sub");
    // The loop stops at kPathTextSize - 18 or - 17 characters, so with the "x" the path fits by
    // itself and becomes too long only when the directory is put in front.
    std::string deep;
    while (deep.size() + 2 < app::kPathTextSize - 16) deep += "a/";
    // The last entry has kPathTextSize - 2 characters; adding the five of "*.VOC" makes
    // kPathTextSize + 3.
    const std::vector<std::string> refused = {
        std::string(app::kNameTextSize, 'n'),           // a name beyond a host name
        deep + "x",                                     // with the shown directory, too long a path
        std::string(app::kPathTextSize - 3, 'p') + "/", // no room for the pattern
    };
    assignText(appState.fileName, "kept.voc");
    then([&](HWND d) {
        for (const std::string& name : refused) typeAndOk(d, name);
        EXPECT_EQ(presenter.beeps(), std::vector<UINT>(refused.size(), 0));
        // Checked while the dialog is open: a refusal must not leave part of a name in appState.
        EXPECT_EQ(text(appState.fileName), "kept.voc");
        typeAndOk(d, "sub/short");
    });
    // Save mode, so "short" needs no existing file and is kept without an extension.
    EXPECT_EQ(chooseVoiceFile(0), 1);
    EXPECT_EQ(text(appState.fileName), "short");
    EXPECT_EQ(text(appState.fileDirectory), folderPath() + "sub/");
}

} // namespace
} // namespace voice::test
