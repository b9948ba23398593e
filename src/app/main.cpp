// parvane: the windowed program.
//
// Without a display the host's window system cannot start, and Qt ends the process with a fatal
// message of its own, after a warning or two from its platform plugins, and an abort. The program
// says so in one line of its own instead, with the reason the plugin gave first, points to the
// tool that plays files without a window, and exits with 1. The plugins' warnings are held back
// only for that line; other messages go where Qt sends them.
#include "app/startup.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

QtMessageHandler qtHandler = nullptr;
QByteArray firstPlatformWarning;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool fromPlatform = context.category && std::strncmp(context.category, "qt.qpa", 6) == 0;
    if (type != QtFatalMsg && type != QtDebugMsg && fromPlatform) {
        if (firstPlatformWarning.isEmpty())
            firstPlatformWarning = text.section('\n', 0, 0).toLocal8Bit();
        return;
    }
    if (type != QtFatalMsg) {
        if (qtHandler) qtHandler(type, context, text);
        return;
    }
    const bool noDisplayNamed = !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
    const QByteArray firstLine = noDisplayNamed ? QByteArray("DISPLAY is not set")
                                 : firstPlatformWarning.isEmpty()
                                     ? text.section('\n', 0, 0).toLocal8Bit()
                                     : firstPlatformWarning;
    std::fprintf(stderr,
                 "parvane: cannot open a window (%s); without a display, parvane-voc plays, "
                 "records and converts voice files\n",
                 firstLine.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

} // namespace

int main() {
    qtHandler = qInstallMessageHandler(onQtMessage);
    return app::runParvane();
}
