// Fuzz target: the Open/Save dialog's names and patterns. The input is what a user does in the
// dialog, on a folder tree of the host made once for the process: text typed into the name
// field, OK, Cancel, the two type buttons, clicks and double clicks on the list. The dialog runs
// as the program runs it (runFileDialog with the default extension ".voc" and the list's
// attributes), and each action is a message of its own in the dialog's modal loop, so that an
// action that closes it is the last one the dialog sees.
//
// Input: byte 0 is the mode (bit 0: open) and the pattern it starts from (bits 1 and 2); then
// actions, each a byte whose low 3 bits say what it is and whose high 5 bits (k) pick among its
// kind:
//   0 type a text: its length in the next byte (times 32, the text repeated, when k has bit 4),
//     its bytes after it; a text starting with '/' starts at the tree's root instead
//   1 OK   2 Cancel   3 the ".VOC" button   4 the ".SND" button
//   5 click list entry k   6 double-click list entry k   7 type a text (as 0), then OK
// Missing bytes read as 0. Actions that would list or look outside the tree (a '..' above its
// root) are left out: the tree is what the dialog may see.
//
// What must hold, after every action and at the end:
// - The list shows what an independent lister finds (dir_reference.h) in the working directory
//   for the current pattern, and the directory text names the working directory, once a listing
//   has been made; the pattern fits its field; the names stay as they were while the dialog is
//   open. The dialog shows no message box, changes nothing in the tree, and always closes.
// - OK (result 1): the working directory is back where it was; the directory ends in '/' and is
//   the shown one with the typed directory part (or that part alone from the root); the name is
//   bare. In open mode it names a regular file there as the file system spells it, equal but for
//   case to the typed name or to it with ".voc"; in save mode that file, or the typed name as
//   typed when there is none. The type is the checked button's; `fileExists` says whether the
//   file was found.
// - Cancel (result 0): the working directory is back; the name is what it was.
#include "dir_reference.h"
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "platform/win/messagebox.h"
#include "platform/win/user/dir_listing.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "program/program.h"
#include "resources/openfile_template.h"
#include "voice/file_dialog.h"
#include "voice/text_field.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fuzz {

namespace {

namespace fs = std::filesystem;
using app::appState;
using voice::textOf;

constexpr size_t kMaxInput = 16384;
constexpr size_t kMostActions = 48;
constexpr win::HINSTANCE kInstance = 1;
constexpr char kPreviousName[] = "before.voc";
constexpr win::UINT kStep = win::WM_USER + 0x46;

enum Action : uint8_t {
    kType,
    kOk,
    kCancel,
    kVocButton,
    kSndButton,
    kClick,
    kDoubleClick,
    kTypeAndOk
};

// The folder tree: names that differ only in case, with several dots, none, brackets, blanks,
// wildcards and UTF-8 in them, hidden ones, a name as long as a name can be, a directory named
// like a file, links to a file and to nothing, and a fifo.
struct Tree {
    fs::path root;
    std::vector<std::string> names; // every name in the tree, for the pattern check
    std::vector<std::string> snapshot;
};

std::vector<std::string> snapshotOf(const fs::path& root) {
    std::vector<std::string> entries;
    for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const fs::file_status s = it->symlink_status();
        entries.push_back(it->path().lexically_relative(root).string() + " " +
                          std::to_string(int(s.type())));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

Tree makeTree() {
    const char* base = fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string folder = std::string(base) + "/parvane-fuzz-dialog-XXXXXX";
    require(::mkdtemp(folder.data()) != nullptr, "a folder for the dialog's tree");
    Tree tree;
    tree.root = fs::canonical(folder);
    const std::string longName = std::string(251, 'n') + ".voc";
    const std::vector<std::string> files = {"take.voc",
                                            "Take.VOC",
                                            "TAKE.voc",
                                            "a.snd",
                                            "B.SND",
                                            "noext",
                                            "two.dots.voc",
                                            ".hidden.voc",
                                            "sp ace.voc",
                                            "[br].voc",
                                            "[dir]",
                                            "star*.voc",
                                            "q?.snd",
                                            "\xC3\xBC.voc",
                                            "x.vocx",
                                            "x.vo",
                                            "voc",
                                            ".voc",
                                            "end.",
                                            longName,
                                            "sub/inner.voc",
                                            "sub/INNER.snd",
                                            "sub/deeper/last.voc",
                                            "Sub2/take.voc",
                                            "dir.voc/file.snd",
                                            ".hiddendir/h.voc"};
    for (const std::string& f : files) {
        const fs::path p = tree.root / f;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    fs::create_directories(tree.root / "empty");
    fs::create_symlink("take.voc", tree.root / "link.voc");
    fs::create_symlink("nowhere.voc", tree.root / "dangling.voc");
    fs::create_directory_symlink("sub/deeper", tree.root / "deeplink");
    require(::mkfifo((tree.root / "fifo.voc").c_str(), 0600) == 0, "a fifo in the tree");
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(tree.root))
        tree.names.push_back(e.path().filename().string());
    tree.snapshot = snapshotOf(tree.root);
    return tree;
}

class Session {
public:
    Session() : tree_(makeTree()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!std::getenv("XDG_RUNTIME_DIR")) {
            fs::create_directories(tree_.root.string() + "-runtime");
            fs::permissions(tree_.root.string() + "-runtime", fs::perms::owner_all);
            ::setenv("XDG_RUNTIME_DIR", (tree_.root.string() + "-runtime").c_str(), 1);
        }
        win::ensureApplication();
        previousPresenter_ = win::setMessageBoxPresenter(&presenter_);
        resources::registerOpenFileTemplate();
        win::WNDCLASS wc{};
        wc.lpfnWndProc = stepWindowProc;
        wc.hInstance = kInstance;
        wc.lpszClassName = "FuzzDialogSteps";
        win::RegisterClass(&wc);
        stepWindow_ =
            win::CreateWindow("FuzzDialogSteps", "", 0, 0, 0, 0, 0, 0, 0, kInstance, nullptr);
        require(stepWindow_ != 0, "a window for the dialog's steps");
    }
    ~Session() {
        std::error_code ignored;
        fs::current_path(startedIn_, ignored);
        fs::remove_all(tree_.root, ignored);
        fs::remove_all(tree_.root.string() + "-runtime", ignored);
    }

    void run(std::span<const uint8_t> input);

private:
    struct Step {
        Action action = kOk;
        uint8_t k = 0;
        std::string text;
    };

    static win::LRESULT stepWindowProc(win::HWND, win::UINT, win::WPARAM, win::LPARAM);
    void nextStep(win::WPARAM generation);
    void perform(const Step& step);
    void ok();
    bool staysInTree(std::string_view text) const;
    void checkOpenDialog();
    void checkClosed(int result) const;
    std::string controlText(int id) const;
    std::vector<std::string> listLines() const;

    Tree tree_;
    fs::path startedIn_ = fs::current_path();
    win::ScriptedPresenter presenter_;
    win::MessageBoxPresenter* previousPresenter_ = nullptr;
    win::HWND stepWindow_ = 0;

    // The run at hand.
    std::vector<Step> steps_;
    size_t next_ = 0;
    win::WPARAM generation_ = 0;
    win::HWND dialog_ = 0;
    bool openMode_ = false;
    // What the last OK sent saw, to judge the dialog's result by.
    bool okSent_ = false;
    std::string okText_, okDirectory_;
    bool okVoc_ = false;
    struct Listing {
        fs::path directory;
        std::string pattern;
        std::vector<std::string> lines;
    } judged_;
};

Session* session = nullptr;

win::LRESULT Session::stepWindowProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                                     win::LPARAM lParam) {
    if (message == kStep && session) {
        session->nextStep(wParam);
        return 0;
    }
    return win::DefWindowProc(window, message, wParam, lParam);
}

std::string Session::controlText(int id) const {
    const win::LRESULT length = win::SendDlgItemMessage(dialog_, id, win::WM_GETTEXTLENGTH, 0, 0);
    std::string text(size_t(std::max<win::LRESULT>(length, 0)) + 1, '\0');
    win::GetDlgItemText(dialog_, id, text.data(), int(text.size()));
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::vector<std::string> Session::listLines() const {
    const win::HWND list = win::GetDlgItem(dialog_, resources::kOpenFileList);
    const win::LRESULT count = win::SendMessage(list, win::LB_GETCOUNT, 0, 0);
    std::vector<std::string> lines;
    for (win::LRESULT i = 0; i < count; ++i) {
        const win::LRESULT length = win::SendMessage(list, win::LB_GETTEXTLEN, win::WPARAM(i), 0);
        std::string line(size_t(std::max<win::LRESULT>(length, 0)) + 1, '\0');
        win::SendMessage(list, win::LB_GETTEXT, win::WPARAM(i), static_cast<void*>(line.data()));
        line.resize(size_t(std::max<win::LRESULT>(length, 0)));
        lines.push_back(line);
    }
    return lines;
}

// Whether what listing or finding `text` reaches lies inside the tree, taking '\' as the lister
// does and '..' as written.
bool Session::staysInTree(std::string_view text) const {
    std::string t(text);
    std::replace(t.begin(), t.end(), '\\', '/');
    const fs::path here = fs::current_path();
    const fs::path whole = (t.starts_with('/') ? fs::path(t) : here / t).lexically_normal();
    const size_t slash = t.rfind('/');
    const std::string part = slash == std::string::npos ? "" : t.substr(0, slash + 1);
    const fs::path directory =
        (part.starts_with('/') ? fs::path(part) : here / part).lexically_normal();
    const auto inside = [&](const fs::path& p) {
        const auto [r, _] = std::mismatch(tree_.root.begin(), tree_.root.end(), p.begin(), p.end());
        return r == tree_.root.end();
    };
    return inside(whole) && inside(directory);
}

void Session::checkOpenDialog() {
    require(presenter_.boxes().empty(), "the dialog shows no message box");
    require(textOf(appState.pathSpec).size() < app::kPathTextSize, "the pattern fits its field");
    require(textOf(appState.fileName) == kPreviousName, "the name stays while the dialog is open");
    const std::string shown = controlText(resources::kOpenFileDirectory);
    if (shown.empty()) return; // nothing has been listed yet
    const fs::path here = fs::current_path();
    require(shown == here.string(), "the directory text names the working directory");
    const std::vector<std::string> lines = listLines();
    const std::string pattern(textOf(appState.pathSpec));
    // The list only changes with a listing: one judged right already needs no second look.
    if (lines == judged_.lines && here == judged_.directory && pattern == judged_.pattern) return;
    const std::vector<std::string> expected = expectedListing(here, pattern);
    if (lines != expected) {
        std::fprintf(stderr, "pattern '%s' in %s\nlisted:", appState.pathSpec.data(), here.c_str());
        for (const std::string& l : lines) std::fprintf(stderr, " '%s'", l.c_str());
        std::fprintf(stderr, "\nexpected:");
        for (const std::string& l : expected) std::fprintf(stderr, " '%s'", l.c_str());
        std::fprintf(stderr, "\n");
        fail("the list holds the working directory's entries for the pattern");
    }
    judged_ = {here, pattern, lines};
}

void Session::ok() {
    const win::HWND button = win::GetDlgItem(dialog_, win::IDOK);
    if (!win::IsWindowEnabled(button)) return; // a user cannot press it
    const std::string text = controlText(resources::kOpenFileName);
    if (!staysInTree(text) ||
        (text.ends_with('/') && !staysInTree(text + std::string(textOf(appState.pathSpec)))))
        return;
    okSent_ = true;
    okText_ = text;
    okDirectory_ = controlText(resources::kOpenFileDirectory);
    okVoc_ = win::IsDlgButtonChecked(dialog_, resources::kOpenFileVocButton) != 0;
    win::SendMessage(dialog_, win::WM_COMMAND, win::IDOK, 0);
}

void Session::perform(const Step& step) {
    const win::HWND list = win::GetDlgItem(dialog_, resources::kOpenFileList);
    const auto listCommand = [&](win::WORD notification) {
        return win::MAKELONG(win::WORD(list), notification);
    };
    switch (step.action) {
    case kType:
    case kTypeAndOk:
        win::SetDlgItemText(dialog_, resources::kOpenFileName, step.text.c_str());
        if (step.action == kTypeAndOk) ok();
        break;
    case kOk:
        ok();
        break;
    case kCancel:
        win::SendMessage(dialog_, win::WM_COMMAND, win::IDCANCEL, 0);
        break;
    case kVocButton:
    case kSndButton: {
        const int id = step.action == kVocButton ? resources::kOpenFileVocButton
                                                 : resources::kOpenFileSndButton;
        win::SendMessage(dialog_, win::WM_COMMAND, win::WPARAM(id),
                         win::MAKELONG(win::WORD(win::GetDlgItem(dialog_, id)), win::BN_CLICKED));
        break;
    }
    case kClick:
    case kDoubleClick: {
        const win::LRESULT count = win::SendMessage(list, win::LB_GETCOUNT, 0, 0);
        if (count <= 0) break;
        win::SendMessage(list, win::LB_SETCURSEL, win::WPARAM(step.k % count), 0);
        // What the entry is, as the dialog itself will learn it.
        app::PathText entry{};
        const bool isDirectory = win::DlgDirSelect(dialog_, entry, resources::kOpenFileList) != 0;
        // A double click opens a directory with the pattern, or accepts a file as OK does.
        if (step.action == kDoubleClick) {
            const std::string selected(textOf(entry));
            if (!staysInTree(isDirectory ? selected + std::string(textOf(appState.pathSpec))
                                         : selected))
                break;
            if (!isDirectory) {
                okSent_ = true;
                okText_ = selected;
                okDirectory_ = controlText(resources::kOpenFileDirectory);
                okVoc_ = win::IsDlgButtonChecked(dialog_, resources::kOpenFileVocButton) != 0;
            }
        }
        win::SendMessage(dialog_, win::WM_COMMAND, win::WPARAM(resources::kOpenFileList),
                         listCommand(step.action == kClick ? win::LBN_SELCHANGE : win::LBN_DBLCLK));
        break;
    }
    }
}

// Steps come as messages of the dialog's modal loop, which ends as soon as the dialog is ended:
// so the dialog is open here, whatever the step before did.
void Session::nextStep(win::WPARAM generation) {
    if (generation != generation_ || !win::IsWindow(dialog_)) return; // a run that has ended
    checkOpenDialog();
    if (next_ >= steps_.size()) {
        okSent_ = false;
        win::SendMessage(dialog_, win::WM_COMMAND, win::IDCANCEL, 0);
        return;
    }
    const Step step = steps_[next_++];
    okSent_ = false;
    perform(step);
    win::PostMessage(stepWindow_, kStep, generation_, 0);
}

void Session::checkClosed(int result) const {
    require(fs::current_path() == tree_.root, "the dialog puts the working directory back");
    require(presenter_.boxes().empty(), "the dialog shows no message box");
    require(snapshotOf(tree_.root) == tree_.snapshot, "the dialog changes nothing in the tree");
    const std::string_view name = textOf(appState.fileName);
    const std::string_view directory = textOf(appState.fileDirectory);
    if (result != 1) {
        require(name == kPreviousName, "Cancel leaves the name as it was");
        require(appState.fileExists == 0, "Cancel finds no file");
        return;
    }
    require(okSent_, "the dialog closes with 1 only on OK");
    require(!name.empty() && name.find('/') == std::string_view::npos, "the name is bare");
    require(directory.ends_with('/'), "the directory ends in '/'");
    const size_t slash = okText_.rfind('/');
    const std::string typedPart = slash == std::string::npos ? "" : okText_.substr(0, slash + 1);
    const std::string typedName = slash == std::string::npos ? okText_ : okText_.substr(slash + 1);
    const std::string shown = okDirectory_.ends_with('/') ? okDirectory_ : okDirectory_ + "/";
    require(directory == (typedPart.starts_with('/') ? typedPart : shown + typedPart),
            "the directory is the shown one with the typed part");
    require(appState.isVocType == (okVoc_ ? 1 : 0), "the type is the checked button's");

    const fs::path chosen = fs::path(std::string(directory)) / std::string(name);
    std::error_code ec;
    const bool isFile = fs::is_regular_file(chosen, ec);
    bool spelled = false;
    for (fs::directory_iterator it(chosen.parent_path(), ec), end; !ec && it != end;
         it.increment(ec))
        spelled = spelled || it->path().filename() == std::string(name);
    if (appState.fileExists) {
        require(isFile && spelled, "a found file is a regular file, as the file system spells it");
        const std::string upper = upperAscii(name);
        require(upper == upperAscii(typedName) || upper == upperAscii(typedName + ".voc"),
                "a found file is the typed name, or with the default extension, but for case");
    } else {
        require(!openMode_, "open mode takes only a file that is there");
        require(name == typedName, "save mode keeps a new name as typed");
    }
}

void Session::run(std::span<const uint8_t> input) {
    size_t at = 0;
    const auto byte = [&]() -> uint8_t { return at < input.size() ? input[at++] : 0; };
    const uint8_t mode = byte();
    openMode_ = (mode & 1) != 0;
    const std::string root = tree_.root.string();
    const std::string starts[] = {root + "/*.voc", "*.voc", root + "/sub/*.SND", root + "/"};
    const std::string& start = starts[(mode >> 1) & 3];

    steps_.clear();
    while (at < input.size() && steps_.size() < kMostActions) {
        const uint8_t op = byte();
        Step step{Action(op & 7), uint8_t(op >> 3), {}};
        if (step.action == kType || step.action == kTypeAndOk) {
            size_t length = byte();
            const size_t from = std::min(at, input.size());
            const size_t given = std::min(length, input.size() - from);
            std::string text(reinterpret_cast<const char*>(input.data() + from), given);
            at = from + given;
            if ((step.k & 16) && !text.empty()) {
                std::string repeated;
                for (length *= 32; repeated.size() < length;) repeated += text;
                text = repeated.substr(0, length);
            }
            text = text.substr(0, text.find('\0')); // what a C string holds
            if (text.starts_with('/')) text = root + text;
            step.text = text;
        }
        steps_.push_back(step);
    }

    // The dialog runs in the tree; the process goes back where it was (libFuzzer reads its
    // corpus by relative paths).
    fs::current_path(tree_.root);
    appState = app::AppState{};
    voice::assignText(appState.fileName, kPreviousName);
    appState.isOpenDialog = openMode_ ? 1 : 0;
    presenter_.clear();
    next_ = 0;
    ++generation_;
    okSent_ = false;
    win::setDialogHook(resources::kOpenFileTemplate, [this](win::HWND dialog) {
        dialog_ = dialog;
        checkOpenDialog();
        win::PostMessage(stepWindow_, kStep, generation_, 0);
    });
    const int result =
        voice::runFileDialog(kInstance, 0, start, voice::kDefaultExtension,
                             voice::kFileListAttributes, appState.fileDirectory, appState.fileName);
    win::setDialogHook(resources::kOpenFileTemplate, nullptr);
    dialog_ = 0;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    checkClosed(result);
    fs::current_path(startedIn_);

    // The patterns typed, against the independent matcher, on every name of the tree.
    for (const Step& step : steps_)
        if (!step.text.empty() && step.text.size() < 64)
            for (const std::string& name : tree_.names)
                require(win::matchesDosPattern(step.text, name) ==
                            dosPatternMatches(step.text, name),
                        "a pattern matches as the DOS rule says");
}

std::vector<uint8_t> script(uint8_t mode, std::initializer_list<std::string_view> texts) {
    // Each text is typed and OK'd; "@k" clicks entry k, "#k" double-clicks it, "!" presses Cancel,
    // "V" and "S" the type buttons.
    std::vector<uint8_t> bytes{mode};
    for (std::string_view t : texts) {
        if (t.size() >= 2 && (t[0] == '@' || t[0] == '#')) {
            bytes.push_back(uint8_t((t[0] == '@' ? kClick : kDoubleClick) | (t[1] - '0') << 3));
        } else if (t == "!") {
            bytes.push_back(kCancel);
        } else if (t == "V" || t == "S") {
            bytes.push_back(t == "V" ? kVocButton : kSndButton);
        } else {
            bytes.push_back(kTypeAndOk);
            bytes.push_back(uint8_t(t.size()));
            bytes.insert(bytes.end(), t.begin(), t.end());
        }
    }
    return bytes;
}

std::vector<SeedCase> dialogSeeds() {
    return {
        {"open-by-name", script(1, {"take"})},
        {"open-exact-spelling", script(1, {"Take.VOC"})},
        {"open-missing", script(1, {"missing", "!"})},
        {"save-new-name", script(0, {"new name"})},
        {"save-existing", script(0, {"TAKE"})},
        {"pattern-then-name", script(1, {"*.snd", "a"})},
        {"directory-with-slash", script(1, {"sub/", "inner"})},
        {"directory-bare", script(1, {"sub", "@1", "#0"})},
        {"typed-directory-part", script(1, {"sub/deeper/last"})},
        {"from-the-root", script(1, {"/Sub2/take"})},
        {"backslashes", script(1, {"sub\\*.*", "INNER.snd"})},
        {"type-buttons", script(1, {"S", "V", "@2", "#2"})},
        {"up-and-back", script(5, {"deeper/", "#3", "#0"})},
        {"brackets", script(1, {"[br]", "[dir]"})},
        {"wildcards-in-names", script(0, {"star*", "q?.snd"})},
        {"hidden-and-odd", script(1, {".hidden", "end.", "voc", "fifo", "dangling", "link"})},
        {"long-name", script(0, {std::string(251, 'n'), std::string(300, 'm')})},
        {"link-to-a-directory", script(3, {"deeplink/", "last"})},
        {"start-from-a-directory", script(6, {"#1"})},
    };
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"file_dialog", dialogSeeds, nullptr, kMaxInput, 600};
    return target;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size > kMaxInput) return 0;
    static Session s;
    session = &s;
    s.run({data, size});
    return 0;
}
