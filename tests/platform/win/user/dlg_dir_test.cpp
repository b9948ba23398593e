// DlgDirList and DlgDirSelect in a dialog on a temporary folder tree.
#include "user_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace usertest;

// Exercises directory listing and selection against a real folder tree that is rebuilt for each
// test. SetUp makes that tree the working directory and registers a dialog template; a test then
// hands a body to inDialog, which runs it while the modal dialog is open and closes the dialog
// afterwards. The bodies call the listing functions and read list box 18 and static 17 back
// through lines and text. The working directory belongs to the whole process and a listing can
// change it, so TearDown restores it before deleting the tree.
class DlgDir : public UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        before_ = fs::current_path();
        // The process id and the test name keep the folders of tests running side by side apart.
        root_ = fs::temp_directory_path() /
                ("parvane_dlgdir_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left over under the same name would add lines to the listings, which are
        // compared exactly.
        fs::remove_all(root_);
        fs::create_directories(root_ / "Takes");
        // The names cover the awkward cases: "tone.VOC" must match a lower-case pattern, "raw.snd"
        // must not, and "[brackets]" is a file that looks like a directory line.
        for (const char* name : {"hello.voc", "tone.VOC", "raw.snd", "[brackets]"})
            std::ofstream(root_ / name) << "x";
        std::ofstream(root_ / "Takes" / "one.voc") << "x";
        fs::current_path(root_);

        DialogTemplate t;
        t.caption = "Open/Save Voice File";
        t.cx = 202;
        t.cy = 124;
        t.style = WS_CAPTION | DS_MODALFRAME;
        // The tests reach these controls by id: 17 shows the current directory and 18 receives the
        // listing.
        t.controls = {dlg::editText(16, 2, 18, 144, 12, WS_BORDER | WS_TABSTOP),
                      dlg::leftText("", 17, 44, 40, 98, 12),
                      dlg::listBox(18, 2, 54, 70, 58, WS_BORDER | WS_VSCROLL | LBS_NOTIFY)};
        registerDialogTemplate("OPENFILE", t);
        main = makeWindow();
    }
    void TearDown() override {
        clearDialogHooks();
        // The process has to leave the tree before it is removed, or it would be left in a working
        // directory that no longer exists.
        fs::current_path(before_);
        fs::remove_all(root_);
        UserTest::TearDown();
    }
    // Runs `body` inside the open dialog.
    void inDialog(std::function<void(HWND)> body) {
        // The body is copied into the hook. A fatal assertion inside it returns only from the
        // body, so EndDialog still runs and the modal call can return.
        setDialogHook("OPENFILE", [body](HWND dialog) {
            body(dialog);
            EndDialog(dialog, 1);
        });
        // The 1 is what the hook passes to EndDialog, so this also fails if the dialog does not
        // open or ends some other way.
        ASSERT_EQ(DialogBox(1, "OPENFILE", main, loggingDialogProc), 1);
    }
    static std::vector<std::string> lines(HWND dialog) {
        std::vector<std::string> out;
        const int n = int(SendDlgItemMessage(dialog, 18, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // LB_GETTEXT is told no buffer size, so 256 has to cover the longest line and its
            // terminator.
            char line[256];
            SendDlgItemMessage(dialog, 18, LB_GETTEXT, WPARAM(i), line);
            out.push_back(line);
        }
        return out;
    }
    static std::string text(HWND dialog, int id) {
        char buffer[4096];
        GetDlgItemText(dialog, id, buffer, sizeof buffer);
        return buffer;
    }

    fs::path before_, root_;
    HWND main = 0;
};

TEST_F(DlgDir, ListsMatchesAndDirectoriesAndHandsThePatternBackInUpperCase) {
    inDialog([&](HWND dialog) {
        // The buffer goes both ways: it carries the pattern in and brings it back in upper case,
        // so it must be writable.
        char pathText[256] = "*.voc";
        EXPECT_NE(DlgDirList(dialog, pathText, 18, 17, DDL_DRIVES | DDL_DIRECTORY), 0);
        EXPECT_STREQ(pathText, "*.VOC");
        // Matching files come first and directories after them in brackets. Directories are listed
        // although they do not match the pattern, while "raw.snd" and "[brackets]" are left out.
        EXPECT_EQ(lines(dialog),
                  (std::vector<std::string>{"hello.voc", "tone.VOC", "[..]", "[Takes]"}));
        // The temporary folder may be reached through a symbolic link, so the shown path is
        // compared with the canonical one.
        EXPECT_EQ(fs::path(text(dialog, 17)), fs::canonical(root_));
    });
}

TEST_F(DlgDir, ADirectoryPartChangesTheWorkingDirectory) {
    inDialog([&](HWND dialog) {
        // This passes a std::array where the other tests pass a plain char array, so both forms of
        // the call are used.
        std::array<char, 256> pathText{};
        std::strcpy(pathText.data(), "Takes\\*.voc");
        EXPECT_NE(DlgDirList(dialog, pathText, 18, 17, DDL_DIRECTORY), 0);
        // The directory part has been used up by the change of directory: "Takes\*.voc" comes back
        // as the bare pattern, and the backslash counts as a separator.
        EXPECT_STREQ(pathText.data(), "*.VOC");
        EXPECT_EQ(fs::current_path(), fs::canonical(root_ / "Takes"));
        EXPECT_EQ(lines(dialog), (std::vector<std::string>{"one.voc", "[..]"}));
        EXPECT_EQ(fs::path(text(dialog, 17)), fs::canonical(root_ / "Takes"));
    });
}

TEST_F(DlgDir, APlainNameCannotBeListedAndChangesNothing) {
    inDialog([&](HWND dialog) {
        char pathText[256] = "*.snd";
        // A listing that works comes first, so that there is known content for the refused calls
        // to leave alone.
        DlgDirList(dialog, pathText, 18, 17, DDL_DIRECTORY);
        const auto before = lines(dialog);
        const std::string shown = text(dialog, 17);
        // Three ways to be refused: a name without a wildcard, an existing file without a
        // wildcard, and a wildcard in a directory that does not exist.
        for (const char* name : {"hello", "hello.voc", "missing/*.voc"}) {
            char typed[256];
            std::strcpy(typed, name);
            EXPECT_EQ(DlgDirList(dialog, typed, 18, 17, DDL_DIRECTORY), 0) << name;
            EXPECT_STREQ(typed, name);
            EXPECT_EQ(lines(dialog), before) << name;
            EXPECT_EQ(text(dialog, 17), shown) << name;
            EXPECT_EQ(fs::current_path(), fs::canonical(root_)) << name;
        }
    });
}

TEST_F(DlgDir, SelectionTellsFilesFromDirectories) {
    inDialog([&](HWND dialog) {
        char pathText[256] = "*.*";
        DlgDirList(dialog, pathText, 18, 17, DDL_DIRECTORY);
        const auto listed = lines(dialog);
        // The index comes from the snapshot in listed, so this picks the right line only while the
        // list box still shows that listing.
        auto select = [&](const std::string& line) {
            const auto at = std::find(listed.begin(), listed.end(), line);
            SendDlgItemMessage(dialog, 18, LB_SETCURSEL, WPARAM(at - listed.begin()), 0);
        };
        // A directory loses its brackets and gains a slash, so that a pattern can be appended
        // directly; a file name comes back as it is.
        struct Case {
            const char* line;
            const char* text;
            BOOL isDirectory;
        } cases[] = {
            {"hello.voc", "hello.voc", FALSE},
            {"[Takes]", "Takes/", TRUE},
            {"[..]", "../", TRUE},
            {"[brackets]", "[brackets]", FALSE}, // a file, whatever its name looks like
        };
        for (const Case& c : cases) {
            select(c.line);
            char name[256] = "unchanged";
            EXPECT_EQ(DlgDirSelect(dialog, name, 18), c.isDirectory) << c.line;
            EXPECT_STREQ(name, c.text) << c.line;
        }
        select("hello.voc");
        // "hello.voc" needs 10 characters with its terminator and only 6 are there. FALSE is also
        // the answer for a file, so the emptied buffer is what shows the refusal.
        char small[6] = "xxxxx";
        EXPECT_FALSE(DlgDirSelect(dialog, small, 18)); // does not fit: refused, not cut
        EXPECT_STREQ(small, "");

        // A selected directory with the pattern after it lists that directory.
        select("[Takes]");
        char joined[256];
        EXPECT_TRUE(DlgDirSelect(dialog, joined, 18));
        std::strcat(joined, "*.VOC");
        EXPECT_NE(DlgDirList(dialog, joined, 18, 17, DDL_DIRECTORY), 0);
        EXPECT_EQ(lines(dialog), (std::vector<std::string>{"one.voc", "[..]"}));

        // An index of -1 clears the selection. With nothing selected the buffer keeps its text,
        // unlike the buffer that was too small, which was emptied.
        SendDlgItemMessage(dialog, 18, LB_SETCURSEL, WPARAM(-1), 0);
        char none[16] = "kept";
        EXPECT_FALSE(DlgDirSelect(dialog, none, 18));
        EXPECT_STREQ(none, "kept");
    });
}

// A procedure that follows a directory the user double-clicks, as a file dialog does, and takes a
// double-clicked file as its answer.
TEST_F(DlgDir, ADoubleClickedDirectoryIsEnteredAndADoubleClickedFileChosen) {
    // Static storage lets the procedure below use both buffers without capturing anything. It
    // outlives the test, so both are set again here.
    static char pattern[256];
    static char chosen[256];
    std::strcpy(pattern, "*.VOC");
    chosen[0] = '\0';
    dialogBehaviour() = [](HWND dialog, UINT m, WPARAM w, LPARAM l) -> BOOL {
        if (m == WM_INITDIALOG) {
            DlgDirList(dialog, pattern, 18, 17, DDL_DIRECTORY);
            return TRUE;
        }
        // The control id is in wParam and the notification code in the high word of lParam.
        // Everything but a double-click in list 18 is left unhandled.
        if (m != WM_COMMAND || w != 18 || HIWORD(DWORD(l)) != LBN_DBLCLK) return FALSE;
        char text[256];
        // TRUE means a directory, whose text already ends in a slash; FALSE leads to the branch
        // that takes the text as the chosen file.
        if (DlgDirSelect(dialog, text, 18)) {
            std::strcat(text, pattern);
            DlgDirList(dialog, text, 18, 17, DDL_DIRECTORY);
        } else {
            std::strcpy(chosen, text);
            EndDialog(dialog, 2);
        }
        return TRUE;
    };
    auto doubleClickLine = [](HWND dialog, const char* line) {
        auto* list = static_cast<QListWidget*>(hostWidget(GetDlgItem(dialog, 18)));
        const auto found = list->findItems(line, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << line;
        // An item view takes its mouse events on the viewport, and visualItemRect is in viewport
        // coordinates, so the click has to go there.
        doubleClick(list->viewport(), list->visualItemRect(found.front()).center());
    };
    // This hook does not end the dialog itself. The second double-click does, through the
    // procedure, which is why the result is 2.
    setDialogHook("OPENFILE", [&](HWND dialog) {
        doubleClickLine(dialog, "[Takes]");
        EXPECT_EQ(fs::current_path(), fs::canonical(root_ / "Takes"));
        EXPECT_EQ(fs::path(text(dialog, 17)), fs::canonical(root_ / "Takes"));
        doubleClickLine(dialog, "one.voc");
    });
    EXPECT_EQ(DialogBox(1, "OPENFILE", main, loggingDialogProc), 2);
    EXPECT_STREQ(chosen, "one.voc");
}

} // namespace
