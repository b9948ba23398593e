// The Open/Save dialog: one modal dialog on the "OPENFILE" template that chooses a file to open
// or a name to save under, on the host's file system.
//
// Contract. The caller sets `isOpenDialog` (1 open, 0 save) in app::appState and calls
// runFileDialog. The dialog shows a name field, the directory it is in, the matching files with
// the subdirectories, and the two type buttons. Moving through directories changes the process's
// working directory; OK and Cancel both put it back where it was when the dialog opened.
// - OK (result 1): `fileDirectory` holds the chosen file's directory ending in '/', `fileName` the
//   bare name, `isVocType` 1 when ".VOC" is checked (the button decides, not the name), and
//   `fileExists` whether the file was found. Open mode accepts only a name that exists as typed or
//   with the default extension appended; save mode accepts any name and keeps it as typed.
// - Cancel (result 0): `fileName` is what it was when the dialog opened; `fileDirectory`,
//   `isVocType` and `fileExists` keep their values (`fileExists` is 0 from the start).
//
// Host rules. Paths use '/', and a '/' at the end of the name field names a directory. The
// directory is kept as the file system spells it (no upper-casing). Patterns, and the search that
// completes a name with the default extension, match without regard to the case of a to z; a
// found file's name is taken as the file system spells it, an exact spelling being preferred. A
// typed name with a directory part gives that directory (from the shown one, unless it starts
// with '/'). Texts are sized for host paths; a name, pattern or directory that would not fit its
// field, an empty name and a name that cannot be found in open mode are refused the same way:
// a beep, and the dialog stays open. The dialog shows no message boxes.
#pragma once

#include "platform/win/user/styles.h"
#include "platform/win/win_types.h"
#include "program/app_state.h"

#include <string_view>

namespace voice {

// What both callers list: normal files, subdirectories and drives.
inline constexpr win::UINT kFileListAttributes = win::DDL_DRIVES | win::DDL_DIRECTORY;

// Copies `startSpec` into `pathSpec`, `fileName` into `previousFileName`, clears `fileExists`,
// runs the dialog, then copies `fileDirectory` and `fileName` into the two outputs (the callers
// pass those fields themselves). `startSpec` must fit `pathSpec`. Returns 1 for OK, 0 for Cancel
// (and for a dialog that could not be made).
int runFileDialog(win::HINSTANCE instance, win::HWND owner, std::string_view startSpec,
                  std::string_view defaultExtension, win::UINT listAttributes,
                  app::PathText& directory, app::NameText& name);

inline constexpr char kDefaultExtension[] = ".voc";

// The dialog as Open (isOpenDialog 1) and Save As (0) run it: starting from "*.voc" in the
// working directory, with the default extension and attributes above, filling `fileDirectory` and
// `fileName`. Returns runFileDialog's result.
int chooseVoiceFile(app::Flag isOpenDialog);

// The dialog procedure. TRUE for WM_INITDIALOG and the commands it acts on (1, 2, 16, 18, 20,
// 21), FALSE otherwise.
win::BOOL FILEOPENDLGPROC(win::HWND dialog, win::UINT message, win::WPARAM wParam,
                          win::LPARAM lParam);

} // namespace voice
