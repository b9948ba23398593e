// parvane: the windowed program.
//
// Usage: parvane [FILE] | --help | --version. FILE is opened as File > Open opens a file (a name
// ending in .snd as raw samples, any other as a .VOC file); a copy started while another runs
// hands FILE to that one. --help and --version print and end with 0; an unknown option, or more
// than one file, prints the usage on standard error and ends with 2. "--" ends the options.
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
#include <string_view>

#ifndef PARVANE_VERSION
#define PARVANE_VERSION "unknown"
#endif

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

constexpr char kUsage[] =
    "Usage: parvane [FILE]\n"
    "Plays and records .VOC voice files through an emulated 8-bit ISA sound card.\n"
    "\n"
    "  FILE       a .VOC file, or raw .SND samples (a name ending in .snd), opened as\n"
    "             File > Open opens it; when a copy already runs, FILE opens in that one\n"
    "  --help     print this and end\n"
    "  --version  print the version and end\n";

constexpr int kUsageError = 2;

int usageError(const char* problem, const char* argument) {
    std::fprintf(stderr, "parvane: %s: %s\n%s", problem, argument, kUsage);
    return kUsageError;
}

} // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!optionsEnded && argument == "--version") {
            std::printf("parvane %s\n", PARVANE_VERSION);
            return 0;
        } else if (!optionsEnded && argument.starts_with('-')) {
            return usageError("unknown option", argv[i]);
        } else if (file) {
            return usageError("one file at a time; also named", argv[i]);
        } else {
            file = argv[i];
        }
    }
    qtHandler = qInstallMessageHandler(onQtMessage);
    return app::runParvane({}, file ? file : "");
}
