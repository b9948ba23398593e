// The main window's switchboard. A routine group adds its messages and commands here, one row a
// line, with the include of its handlers' header.
#include "app/about_box.h"
#include "app/main_window.h"
#include "app/transport.h"
#include "platform/win/user/drop_files.h"
#include "platform/win/user/messages.h"
#include "settings/hardware_settings.h"
#include "settings/record_format.h"
#include "voice/file_commands.h"

#include <vector>

namespace app {

// Pairs a message with its handler and with what follows it: a zero result or the platform's
// default processing. The choice matters: default processing of WM_CLOSE would destroy the window,
// so that row returns zero and leaves the decision to closeMainWindow.
std::span<const MessageRow> messageTable() {
    static const std::vector<MessageRow> rows = {
        {win::WM_CREATE, createMainWindow, Afterwards::ReturnZero},
        {win::WM_DESTROY, destroyMainWindow, Afterwards::ReturnZero},
        {win::WM_PAINT, paintMainWindow, Afterwards::DefaultProcessing},
        {win::WM_COMMAND, dispatchCommand, Afterwards::DefaultProcessing},
        {win::WM_TIMER, transportTick, Afterwards::DefaultProcessing},
        {win::WM_HSCROLL, rateScroll, Afterwards::ReturnZero},
        {win::WM_CLOSE, closeMainWindow, Afterwards::ReturnZero},
        {win::WM_DROPFILES, voice::onDropFiles, Afterwards::ReturnZero},
        {win::WM_GETMINMAXINFO, limitMainWindowSize, Afterwards::ReturnZero},
    };
    // The span points into the static vector, built on the first call and kept until the program
    // ends; a plain local would leave it dangling.
    return rows;
}

// Pairs a command id with its handler. Handlers here get the window and lParam but not the id, so
// the one shared by Undo, Cut, Copy and Paste acts alike for all four.
std::span<const CommandRow> commandTable() {
    static const std::vector<CommandRow> rows = {
        {kCmdPlay, playCommand},
        {kCmdStop, stopCommand},
        {kCmdRecord, recordCommand},
        {kCmdPause, pauseCommand},
        {kCmdStart, startCommand},
        {kCmdOpen, voice::onOpen},
        {kCmdSave, voice::onSave},
        {kCmdSaveAs, voice::onSaveAs},
        {kCmdExit, voice::onExit},
        {kCmdHardware, settings::onHardwareSettings},
        {kCmdDataFile, settings::onDataFileSettings},
        {kCmdUndo, unavailableCommand},
        {kCmdCut, unavailableCommand},
        {kCmdCopy, unavailableCommand},
        {kCmdPaste, unavailableCommand},
        {kCmdAbout, aboutCommand},
    };
    return rows;
}

} // namespace app
