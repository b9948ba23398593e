// The File menu's commands, Open (12), Save (13), Save As (14) and Exit (15), and the prompt that
// comes before the held image is thrown away.
//
// The commands are handlers of the main window's command table (app::CommandHandler, the window
// and the command's lParam). They work on app::appState and reach each other, and Stop (2), by
// sending WM_COMMAND to the main window synchronously with 0 in lParam; a nested command reports
// back through `cancelled`: 1 when the user cancelled or the save did not take place.
//
// Open, Save and Save As send Stop first, so that the image is read, written or released only
// while the driver neither plays from it nor records into it. Exit does not: a playback goes on
// while its question is shown, and the prompt stops it only when it releases the image.
//
// Names: Save writes under `fileName` without asking when that is the name of the last load or
// save (compared over the length of `fileName`, a to z in either case); otherwise it runs Save
// As. A Save As that saves nothing (the dialog cancelled, Cancel or No at the overwrite question,
// a failed write) puts `fileName` and `fileDirectory` back as they were, so that a later Save
// never writes to a place the user did not accept.
//
// Messages go to `mainWindow`: questions with the caption "Parvane" and the question icon.
#pragma once

#include "platform/win/win_types.h"

#include <string_view>

namespace voice {

inline constexpr char kSaveNowQuestion[] = "File %s not saved. Save now?";
inline constexpr char kOverwriteQuestion[] = "File exists. Overwrite?";

// Asks whether unsaved data is to be saved (Yes runs Save), then releases the held image, sending
// Stop before. `cancelled` is 1 afterwards when the image is still held and the caller must stop:
// the user cancelled, or the save did not take place.
void confirmDiscard();

// Whether the main window may close: the question of confirmDiscard when the close comes from
// the caption's close box (Exit has asked before it sends the close, and is not asked twice).
// False, with `cancelled` 1, when the user keeps the window.
bool confirmClose();

// The one place that shows and hides the rate scroll bar and the rate display, together: shown
// while an image is held whose first block is voice data, hidden otherwise (no image, a
// recording armed or under way, data that the window says cannot be edited, which have no rate
// to show or change). Open, Record and Stop's end of a recording call it.
void showRateControlsForImage();

void onOpen(win::HWND window, win::LPARAM lParam);
// Open with a file named by the desktop instead of the dialog (the command line, a file dropped
// on the window or handed over by a later copy): Stop, the question, and the file at `path`
// read as loadNamedFile reads it, with Open's messages and the state Open leaves.
void openNamedFile(win::HWND window, std::string_view path);

// WM_DROPFILES: the first of the dropped files (or the file a later copy handed over) opened as
// openNamedFile opens it; the drop's handle is given back.
void onDropFiles(win::HWND window, win::WPARAM wParam, win::LPARAM lParam);

void onSave(win::HWND window, win::LPARAM lParam);
void onSaveAs(win::HWND window, win::LPARAM lParam);
void onExit(win::HWND window, win::LPARAM lParam);

} // namespace voice
