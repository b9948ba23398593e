// The File menu's commands on the program's own main window: its command table sends them to
// their handlers, its paint shows what Open loaded, and Exit ends in the window's close.
#include "dialog_driver.h"
#include "platform/win/user/hand_over.h"
#include "temp_folder.h"
#include "voc_files.h"
#include "voice/file_commands.h"
#include "window_rig.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QLocalSocket>
#include <QMimeData>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace voice::test {
namespace {

namespace fs = std::filesystem;
using app::appState;

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeVoc(const std::string& path, size_t samples = 3000) {
    const std::vector<uint8_t> file =
        tooltest::VocBuilder().voice(156, 0, tooltest::pattern(samples)).terminator().bytes();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// Runs `then` just before each message box is answered, as the user sees the window behind it.
class LookingPresenter : public ScriptedPresenter {
public:
    std::function<void()> atBox;
    int present(HWND owner, const std::string& text, const std::string& caption,
                UINT style) override {
        if (atBox) atBox();
        return ScriptedPresenter::present(owner, text, caption, style);
    }
};

// Whether the client area shows nothing but its background: no name, no rate, no waveform.
bool showsOnlyBackground(HWND window) {
    const QImage* image = backingImage(window);
    if (!image || image->isNull()) return false;
    const QRgb background = image->pixel(0, 0);
    for (int y = 0; y < image->height(); ++y)
        for (int x = 0; x < image->width(); ++x)
            if (image->pixel(x, y) != background) return false;
    return true;
}

// A drag of `data` onto the window's frame, entered and dropped as the desktop does it; whether
// the window took the drag and the drop.
std::pair<bool, bool> dragAndDrop(HWND window, const QMimeData& data) {
    QWidget* frame = hostFrame(window);
    const QPoint at(frame->width() / 2, frame->height() / 2);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

QMimeData* filesData(const std::vector<std::string>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& p : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data->setUrls(urls);
    return data;
}

TEST(FileMenu, OpenSaveAsAndExitThroughTheMainWindow) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    DialogSteps dialogs;
    wintest::TempFolder folder;
    const fs::path before = fs::current_path();
    fs::current_path(folder.path());

    const std::vector<uint8_t> file =
        tooltest::VocBuilder().voice(156, 0, tooltest::pattern(3000)).terminator().bytes();
    std::ofstream(folder.file("take.voc"), std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));

    EXPECT_FALSE(IsWindowVisible(appState.rateScrollBar)) << "no image yet";
    DrawingRecorder drawn;
    recordDrawing(main, &drawn);
    dialogs.then([](HWND d) { typeAndOk(d, "take"); });
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdOpen), 0);
    pumpMessages();
    ASSERT_EQ(appState.hasVoiceData, 1);
    EXPECT_EQ(appState.sampleRate, 10000);
    EXPECT_TRUE(IsWindowVisible(appState.rateScrollBar));
    EXPECT_TRUE(IsWindowVisible(appState.rateText));
    const std::vector<std::string> texts = drawn.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "take.voc"), texts.end())
        << "the paint names the file";
    recordDrawing(main, nullptr);

    // Save As to a new name writes the image as it was read.
    dialogs.then([](HWND d) { typeAndOk(d, "copy.voc"); });
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdSaveAs), 0);
    EXPECT_EQ(readAll(folder.file("copy.voc")), readAll(folder.file("take.voc")));
    EXPECT_EQ(std::string(appState.lastFileName.data()), "copy.voc");

    // Unsaved data, and Exit: NO throws it away and the window closes.
    appState.isSaved = 0;
    rig.boxes().queue(IDNO);
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdExit), 0);
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "File copy.voc not saved. Save now?");
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(appState.hasVoiceData, 0);
    fs::current_path(before);
}

// While the message of a refused Open is up, the window behind it is in the state the program is
// in: the old image is gone, so neither its name, its rate nor its waveform is shown.
TEST(FileMenu, BehindARefusedOpensMessageTheWindowHoldsNoImage) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    DialogSteps dialogs;
    wintest::TempFolder folder;
    writeVoc(folder.file("take.voc"));
    std::ofstream(folder.file("bad.voc")) << std::string(40, 'z');
    dialogs.then([&](HWND d) { typeAndOk(d, folder.file("take.voc")); });
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdOpen), 0);
    pumpMessages();
    ASSERT_EQ(appState.hasVoiceData, 1);
    ASSERT_FALSE(showsOnlyBackground(main)) << "the file's name and waveform are shown";

    LookingPresenter looking;
    MessageBoxPresenter* before = setMessageBoxPresenter(&looking);
    bool blank = false, rateHidden = false, noImage = false;
    looking.atBox = [&] {
        blank = showsOnlyBackground(main);
        rateHidden =
            !IsWindowVisible(appState.rateScrollBar) && !IsWindowVisible(appState.rateText);
        noImage = appState.hasVoiceData == 0;
    };
    dialogs.then([&](HWND d) { typeAndOk(d, folder.file("bad.voc")); });
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdOpen), 0);
    setMessageBoxPresenter(before);
    ASSERT_EQ(looking.boxes().size(), 1u);
    EXPECT_EQ(looking.boxes()[0].text, "Bad file header block!");
    EXPECT_TRUE(noImage);
    EXPECT_TRUE(rateHidden);
    EXPECT_TRUE(blank) << "no old name or waveform behind the message";
}

TEST(FileMenu, AFileDroppedOnTheWindowOpensAsOpenOpensIt) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    wintest::TempFolder folder;
    writeVoc(folder.file("first.voc"));
    writeVoc(folder.file("second.voc"), 500);

    // Of several files the first is opened; the drop arrives as a posted WM_DROPFILES.
    const std::unique_ptr<QMimeData> two(
        filesData({folder.file("first.voc"), folder.file("second.voc")}));
    EXPECT_EQ(dragAndDrop(main, *two), std::make_pair(true, true));
    EXPECT_EQ(appState.hasVoiceData, 0) << "handled from the message loop";
    pumpMessages();
    ASSERT_EQ(appState.hasVoiceData, 1);
    EXPECT_STREQ(appState.fileName.data(), "first.voc");
    EXPECT_TRUE(IsWindowVisible(appState.rateScrollBar));

    // Unsaved data: Open's question first; Cancel keeps them.
    appState.isSaved = 0;
    rig.boxes().queue(IDCANCEL);
    const std::unique_ptr<QMimeData> one(filesData({folder.file("second.voc")}));
    dragAndDrop(main, *one);
    pumpMessages();
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "File first.voc not saved. Save now?");
    EXPECT_STREQ(appState.fileName.data(), "first.voc");

    // Text, and links to files that are not local, are not taken; nor is a drop on a window
    // kept from input.
    QMimeData text;
    text.setText("second.voc");
    EXPECT_EQ(dragAndDrop(main, text), std::make_pair(false, false));
    QMimeData remote;
    remote.setUrls({QUrl("http://example.org/second.voc")});
    EXPECT_EQ(dragAndDrop(main, remote), std::make_pair(false, false));
    EnableWindow(main, FALSE);
    EXPECT_EQ(dragAndDrop(main, *one), std::make_pair(false, false));
    EnableWindow(main, TRUE);
    pumpMessages();
    EXPECT_STREQ(appState.fileName.data(), "first.voc");

    // A drop that came while a dialog was open waits until the dialog has gone.
    appState.isSaved = 1;
    setDialogHook("AboutBox", [&](HWND about) {
        postDroppedFiles(main, {folder.file("second.voc")});
        PostMessage(about, WM_COMMAND, IDOK, 0);
    });
    SendMessage(main, WM_COMMAND, WPARAM(app::kCmdAbout), 0);
    setDialogHook("AboutBox", nullptr);
    EXPECT_STREQ(appState.fileName.data(), "first.voc") << "nothing opened under the dialog";
    pumpMessages();
    EXPECT_STREQ(appState.fileName.data(), "second.voc");
}

// A later copy's hand-over: the path is opened as a drop; anything but a whole path is refused.
TEST(FileMenu, AFileHandedOverByALaterCopyOpensInTheWindow) {
    apptest::MainWindowRig rig;
    const HWND main = rig.open();
    wintest::TempFolder folder;
    writeVoc(folder.file("handed.voc"));
    const std::string channel = folder.file("parvane.socket");
    HandOverServer server;
    ASSERT_TRUE(server.listen(channel, main));
    EXPECT_EQ(fs::status(channel).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none)
        << "the channel is the user's alone";

    // The later copy blocks while it waits for the answer; the window's loop runs meanwhile.
    auto handOverNow = [&](const std::string& file) {
        std::atomic<bool> done = false;
        HandOverResult result = HandOverResult::NoAnswer;
        std::thread later([&] {
            result = handOver(channel, file);
            done = true;
        });
        while (!done) QApplication::processEvents(QEventLoop::AllEvents, 10);
        later.join();
        return result;
    };
    EXPECT_EQ(handOverNow(folder.file("handed.voc")), HandOverResult::Taken);
    pumpMessages();
    ASSERT_EQ(appState.hasVoiceData, 1);
    EXPECT_STREQ(appState.fileName.data(), "handed.voc");

    EXPECT_EQ(handOverNow(""), HandOverResult::Taken) << "only to the front";
    EXPECT_EQ(handOverNow("handed.voc"), HandOverResult::Refused) << "not a whole path";
    EXPECT_EQ(handOverNow("/" + std::string(kHandOverPathLimit, 'a')), HandOverResult::Refused);
    EXPECT_EQ(handOverNow(folder.file("gone")), HandOverResult::Taken);
    pumpMessages();
    EXPECT_EQ(rig.boxes().boxes().back().text, "Error opening file gone");

    // A peer that claims more than a path can hold is answered no and dropped unread.
    std::atomic<bool> done = false;
    char answer = 'x';
    std::thread liar([&] {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(channel));
        if (socket.waitForConnected(kHandOverWaitMs)) {
            const char length[4] = {0, 0, 0, 0x7F};
            socket.write(length, 4);
            socket.waitForBytesWritten(kHandOverWaitMs);
            if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(kHandOverWaitMs))
                socket.read(&answer, 1);
        }
        done = true;
    });
    while (!done) QApplication::processEvents(QEventLoop::AllEvents, 10);
    liar.join();
    EXPECT_EQ(answer, kRefused);

    // Nobody listening: no answer, after trying for a while.
    EXPECT_EQ(handOver(folder.file("nobody.socket"), folder.file("handed.voc")),
              HandOverResult::NoAnswer);
}

} // namespace
} // namespace voice::test
