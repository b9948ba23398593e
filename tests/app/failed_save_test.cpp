// Saves through the main window's File > Save As that cannot take place, and saves through a
// symbolic link: onto a full disk, into a folder that cannot be written, over a file that cannot
// be written. Each must keep the old file byte for byte and the data unsaved, and say what went
// wrong; through a link, the link stays a link and the file it points at is replaced.
//
// A full disk is a small tmpfs where the test may mount one, else the process's file-size limit.
// A folder or file that cannot be written is a read-only bind mount where the test may mount (as
// root, permissions do not bind), else, for a user whom they bind, its permission bits; where
// neither can be had the case is skipped.
#include "../platform/win/temp_folder.h"
#include "resources/openfile_template.h"
#include "voice_image.h"
#include "window_rig.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace win;
using apptest::Bytes;
using apptest::readFile;
using apptest::writeFile;
namespace fs = std::filesystem;

app::AppState& state() {
    return app::appState;
}

Bytes pattern(size_t n, int seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(1 + (i * 7 + size_t(seed)) % 251);
    return b;
}

// A mount for as long as it lives, taken away (lazily, should something still use it) after.
class Mount {
public:
    // A tmpfs of `size` bytes at `where`.
    static std::unique_ptr<Mount> tmpfs(const fs::path& where, size_t size) {
        const std::string options = "size=" + std::to_string(size) + ",mode=0755";
        if (::mount("tmpfs", where.c_str(), "tmpfs", 0, options.c_str()) != 0) return nullptr;
        return std::unique_ptr<Mount>(new Mount(where));
    }
    // `what` (a folder or a file) made read-only where it is.
    static std::unique_ptr<Mount> readOnly(const fs::path& what) {
        if (::mount(what.c_str(), what.c_str(), nullptr, MS_BIND, nullptr) != 0) return nullptr;
        auto m = std::unique_ptr<Mount>(new Mount(what));
        if (::mount(nullptr, what.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            return nullptr;
        return m;
    }
    ~Mount() { ::umount2(where_.c_str(), MNT_DETACH); }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;

private:
    explicit Mount(fs::path where) : where_(std::move(where)) {}
    fs::path where_;
};

// Whether this user's writes are refused by permission bits.
bool permissionsBind(const fs::path& scratch) {
    const fs::path probe = scratch / "probe";
    fs::create_directory(probe);
    ::chmod(probe.c_str(), 0555);
    const bool bind = ::access(probe.c_str(), W_OK) != 0;
    ::chmod(probe.c_str(), 0755);
    fs::remove(probe);
    return bind;
}

// The main window holding 100000 samples named "a.voc", unsaved, as after an edit.
class FailedSave : public ::testing::Test {
public:
    void SetUp() override {
        main = rig.open(640, 480);
        ASSERT_TRUE(apptest::loadImage(
            apptest::VocBuilder().voice(131, 0, pattern(100000, 1)).terminator().bytes(), true,
            "a.voc"));
        std::strncpy(state().lastFileName.data(), "a.voc", state().lastFileName.size() - 1);
        state().isSaved = 0;
        image.resize(state().imageLength);
        rig.machine().memory().copyOut(image.data(), state().imageStart, uint32_t(image.size()));
    }
    void TearDown() override { setDialogHook(resources::kOpenFileTemplate, nullptr); }

    // File > Save As with `path` typed into the dialog as a .VOC file, and YES to any
    // overwrite question.
    void saveAs(const fs::path& path) {
        setDialogHook(resources::kOpenFileTemplate, [path](HWND dialog) {
            SendMessage(dialog, WM_COMMAND, resources::kOpenFileVocButton, 0L);
            SetDlgItemText(dialog, resources::kOpenFileName, path.c_str());
            SendMessage(dialog, WM_COMMAND, IDOK, 0L);
            PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        rig.boxes().clear();
        rig.boxes().queue(IDYES);
        SendMessage(main, WM_COMMAND, app::kCmdSaveAs, 0L);
    }
    // The boxes after the overwrite question.
    std::vector<std::string> errors() {
        std::vector<std::string> texts;
        for (const MessageBoxRecord& b : rig.boxes().boxes())
            if (b.caption == "Parvane Error") texts.push_back(b.text);
        return texts;
    }
    // Nothing but `names` in `folder`: no temporary file was left behind.
    static std::vector<std::string> listing(const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void expectRefused(const fs::path& target, const Bytes& kept, const std::string& message) {
        EXPECT_EQ(readFile(target), kept) << "the old file, byte for byte";
        EXPECT_EQ(errors(), std::vector<std::string>{message});
        ASSERT_FALSE(rig.boxes().boxes().empty());
        EXPECT_EQ(rig.boxes().boxes().back().style, MB_ICONHAND);
        EXPECT_EQ(state().isSaved, 0) << "the data stay unsaved";
        EXPECT_EQ(state().cancelled, 1);
        EXPECT_STREQ(state().fileName.data(), "a.voc") << "the name the data had";
        EXPECT_EQ(state().hasVoiceData, 1);
        Bytes held(state().imageLength);
        rig.machine().memory().copyOut(held.data(), state().imageStart, uint32_t(held.size()));
        EXPECT_EQ(held, image) << "the data themselves untouched";
    }

    wintest::TempFolder scratch;
    apptest::MainWindowRig rig;
    HWND main = 0;
    Bytes image;
    const Bytes old = pattern(5000, 9);
};

TEST_F(FailedSave, OntoAFullDiskKeepsTheOldFile) {
    const fs::path disk = fs::path(scratch.path()) / "disk";
    fs::create_directory(disk);
    // Room for the old file and a little more, not for the new one.
    const std::unique_ptr<Mount> small = Mount::tmpfs(disk, 64 * 1024);
    const fs::path target = disk / "take.voc";
    writeFile(target, old);
    {
        std::optional<wintest::FileSizeLimit> limit;
        if (!small) {
            limit.emplace(40000); // the disk fills up in the second piece
            ASSERT_TRUE(limit->applied());
        }
        saveAs(target);
    }
    expectRefused(target, old, "Error writing file take.voc! The old file is kept as it was.");
    EXPECT_EQ(listing(disk), std::vector<std::string>{"take.voc"});
}

TEST_F(FailedSave, IntoAFolderOrOverAFileThatCannotBeWrittenIsRefused) {
    const bool bind = permissionsBind(scratch.path());
    struct Case {
        const char* name;
        bool lockFolder; // else the file alone
    };
    for (const Case c : {Case{"a read-only folder", true}, Case{"a read-only file", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path folder = fs::path(scratch.path()) / (c.lockFolder ? "folder" : "file");
        fs::create_directory(folder);
        const fs::path target = folder / "take.voc";
        writeFile(target, old);
        const fs::path locked = c.lockFolder ? folder : target;
        std::unique_ptr<Mount> readOnly = Mount::readOnly(locked);
        if (!readOnly) {
            if (!bind)
                GTEST_SKIP()
                    << "neither a read-only mount nor permission bits can refuse this user a write";
            ::chmod(locked.c_str(), c.lockFolder ? 0555 : 0444);
        }
        saveAs(target);
        expectRefused(target, old, "Error opening file take.voc");
        readOnly.reset();
        ::chmod(locked.c_str(), c.lockFolder ? 0755 : 0644);
        EXPECT_EQ(listing(folder), std::vector<std::string>{"take.voc"});
    }
}

TEST_F(FailedSave, ThroughALinkTheLinkStaysAndWhatItPointsAtIsReplaced) {
    struct Case {
        const char* name;
        bool targetExists;
        bool relative;
    };
    for (const Case c :
         {Case{"to a file in another folder", true, false}, Case{"by a relative path", true, true},
          Case{"to a file not there yet", false, false}}) {
        SCOPED_TRACE(c.name);
        const fs::path base = fs::path(scratch.path()) / (std::string(c.relative ? "rel" : "abs") +
                                                          (c.targetExists ? "" : "-new"));
        const fs::path links = base / "links", real = base / "real";
        fs::create_directories(links);
        fs::create_directories(real);
        const fs::path target = real / "take.voc", link = links / "link.voc";
        if (c.targetExists) {
            writeFile(target, old);
            ::chmod(target.c_str(), 0640);
        }
        fs::create_symlink(c.relative ? fs::path("../real/take.voc") : target, link);
        saveAs(link);
        EXPECT_TRUE(errors().empty()) << errors().front();
        EXPECT_EQ(state().isSaved, 1);
        EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
        EXPECT_EQ(fs::read_symlink(link), c.relative ? fs::path("../real/take.voc") : target);
        EXPECT_EQ(readFile(target), image) << "the file it points at holds the data";
        EXPECT_EQ(listing(links), std::vector<std::string>{"link.voc"});
        EXPECT_EQ(listing(real), std::vector<std::string>{"take.voc"});
        if (c.targetExists) {
            struct stat st {};
            ::stat(target.c_str(), &st);
            EXPECT_EQ(st.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";
        }
        state().isSaved = 0;
    }
}

TEST_F(FailedSave, ALoopOfLinksNamesNoFileAndIsLeftAlone) {
    const fs::path folder = fs::path(scratch.path()) / "loop";
    fs::create_directory(folder);
    fs::create_symlink(folder / "b.voc", folder / "a.voc");
    fs::create_symlink(folder / "a.voc", folder / "b.voc");
    saveAs(folder / "a.voc");
    EXPECT_EQ(errors(), std::vector<std::string>{"Error opening file a.voc"});
    EXPECT_EQ(state().isSaved, 0);
    EXPECT_EQ(fs::read_symlink(folder / "a.voc"), folder / "b.voc");
    EXPECT_EQ(fs::read_symlink(folder / "b.voc"), folder / "a.voc");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"a.voc", "b.voc"}));
}

} // namespace
