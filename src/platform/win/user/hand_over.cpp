/*
 * Hands a file path from one copy of the program to another that is already running, over a local
 * socket. The sender, handOver, writes a length and the path, then waits for a one-byte verdict.
 * On the other side a connection goes through accept, serve, read and answer, and the path reaches
 * the window as a posted file drop. The server works from Qt signals, so its thread must run an
 * event loop, while handOver blocks its caller.
 */
#include "platform/win/user/hand_over.h"

#include "platform/win/user/drop_files.h"
#include "platform/win/user/user_internal.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

constexpr int kLengthBytes = 4;
constexpr int kMostConnections = 8; // at once; more are closed unread
constexpr int kRetryMs = 100;       // between tries to reach a copy that is still starting

// Uses lstat, so a symbolic link at the path does not count, even if it leads to a socket.
bool isOwnSocket(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

// The user id comes from the kernel's record of the connection, not from anything the peer sends.
bool peerIsSameUser(const QLocalSocket& socket) {
    struct ucred peer {};
    socklen_t size = sizeof peer;
    const int fd = int(socket.socketDescriptor());
    return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::geteuid();
}

// The lowest byte comes first: 05 01 00 00 is 5 + 256 = 261. The cast to uint8_t keeps bytes above
// 0x7F from being sign-extended.
uint32_t lengthOf(const QByteArray& bytes) {
    uint32_t length = 0;
    for (int i = kLengthBytes - 1; i >= 0; --i) length = (length << 8) | uint8_t(bytes[i]);
    return length;
}

QByteArray message(std::string_view file) {
    QByteArray bytes(kLengthBytes, '\0');
    const auto length = uint32_t(file.size());
    for (int i = 0; i < kLengthBytes; ++i) bytes[i] = char((length >> (8 * i)) & 0xFF);
    bytes.append(file.data(), qsizetype(file.size()));
    return bytes;
}

// A path the running copy will post: whole, without zero bytes; empty asks only for the front.
bool isAcceptablePath(const QByteArray& path) {
    return path.isEmpty() || (path.startsWith('/') && !path.contains('\0'));
}

// The main window, and any modal dialog or message box over it, in front of the others.
void bringToFront(HWND window) {
    const detail::WindowRecord* record = detail::findWindow(window);
    if (!record || !record->frame) return;
    QWidget* frame = record->frame.data();
    if (frame->isMinimized()) frame->showNormal();
    frame->raise();
    frame->activateWindow();
    // Raised after the frame, so that it ends up above it and takes the activation.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

// At least 1, so an expired deadline still allows one short wait, and a negative value, which Qt
// reads as no time limit, is not passed on.
int msLeft(const QDeadlineTimer& deadline) {
    return int(std::max<qint64>(deadline.remainingTime(), 1));
}

} // namespace

struct HandOverServer::Impl {
    QLocalServer server;
    HWND window = 0;

    void accept() {
        while (QLocalSocket* socket = server.nextPendingConnection()) {
            // Accepted sockets are children of the server, so this count includes the new one:
            // with eight still present, a ninth is closed.
            if (server.findChildren<QLocalSocket*>().size() > kMostConnections ||
                !peerIsSameUser(*socket)) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            serve(socket);
        }
    }

    void serve(QLocalSocket* socket) {
        // A peer that says nothing, or too little, is dropped.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        // The timer belongs to the socket and goes with it. It is not restarted when data arrives,
        // so the limit covers the whole connection.
        timer->start(kHandOverWaitMs);
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket,
                         [this, socket] { read(socket); });
        // Bytes may have arrived before readyRead was connected, and no further signal need follow
        // for them.
        read(socket);
    }

    void read(QLocalSocket* socket) {
        if (socket->property("answered").toBool()) {
            socket->readAll(); // nothing more is listened to
            return;
        }
        if (socket->bytesAvailable() < kLengthBytes) return;
        // Peeked, not read, because the path may still be on its way: with a length of 10, nothing
        // is consumed until 14 bytes are there.
        const uint32_t length = lengthOf(socket->peek(kLengthBytes));
        if (length > kHandOverPathLimit) return answer(socket, false);
        if (socket->bytesAvailable() < kLengthBytes + qint64(length)) return;
        socket->read(kLengthBytes);
        const QByteArray path = socket->read(length);
        // Exactly one message is allowed per connection, so surplus bytes refuse it as well.
        if (socket->bytesAvailable() > 0 || !isAcceptablePath(path)) return answer(socket, false);
        // An empty path needs only an existing window. Otherwise the post must also succeed, which
        // it does not for a window that takes no files.
        bool taken = IsWindow(window);
        if (taken && !path.isEmpty())
            taken = postDroppedFiles(window, {std::string(path.constData(), size_t(path.size()))});
        if (taken) bringToFront(window);
        answer(socket, taken);
    }

    static void answer(QLocalSocket* socket, bool taken) {
        // Set first, so that read discards whatever arrives while the connection is closing.
        socket->setProperty("answered", true);
        const char byte = taken ? kTaken : kRefused;
        socket->write(&byte, 1);
        socket->flush();
        socket->disconnectFromServer();
    }
};

HandOverServer::HandOverServer() : impl_(std::make_unique<Impl>()) {
    impl_->server.setSocketOptions(QLocalServer::UserAccessOption);
    impl_->server.setMaxPendingConnections(kMostConnections);
    QObject::connect(&impl_->server, &QLocalServer::newConnection, [this] { impl_->accept(); });
}

HandOverServer::~HandOverServer() {
    impl_->server.close(); // removes the socket
}

bool HandOverServer::listen(const std::string& path, HWND window) {
    ensureApplication();
    impl_->window = window;
    // Only a socket of our own, which a copy that ended left behind, is replaced.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // Anything else at the path is left alone, and listening fails.
        if (!isOwnSocket(path)) return false;
        QLocalServer::removeServer(QString::fromLocal8Bit(path));
    }
    return impl_->server.listen(QString::fromLocal8Bit(path));
}

bool HandOverServer::isListening() const {
    return impl_->server.isListening();
}

HandOverResult handOver(const std::string& path, std::string_view file) {
    if (file.size() > kHandOverPathLimit) return HandOverResult::Refused;
    QLocalSocket socket;
    const QDeadlineTimer reach(kHandOverWaitMs);
    for (;;) {
        // Checked anew on each round, since the other copy may create its socket only after this
        // one has started trying.
        if (isOwnSocket(path)) {
            socket.connectToServer(QString::fromLocal8Bit(path));
            if (socket.waitForConnected(msLeft(reach))) break;
            socket.abort();
        }
        if (reach.hasExpired()) return HandOverResult::NoAnswer;
        QThread::msleep(kRetryMs);
    }
    // A fresh limit for the exchange, so the whole call can take about twice kHandOverWaitMs.
    const QDeadlineTimer answer(kHandOverWaitMs);
    socket.write(message(file));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(msLeft(answer))) return HandOverResult::NoAnswer;
    while (socket.bytesAvailable() < 1)
        if (!socket.waitForReadyRead(msLeft(answer))) return HandOverResult::NoAnswer;
    // Starts as a refusal, so a failed read is not mistaken for acceptance.
    char byte = kRefused;
    socket.read(&byte, 1);
    return byte == kTaken ? HandOverResult::Taken : HandOverResult::Refused;
}

} // namespace win
