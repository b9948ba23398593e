// The "OPENFILE" dialog template: the Open/Save dialog's controls as data, with the ids its
// dialog procedure addresses them by.
//
// Positions and sizes are dialog units, as the stand-in's templates take them. The two type
// buttons are plain radio buttons: the procedure checks them itself. They are a group of their
// own, reached with Tab at ".VOC" and then with the arrow keys; the list is a tab stop too, so
// that the keyboard reaches every file.
#pragma once

#include "platform/win/user/resources.h"

namespace resources {

inline constexpr char kOpenFileTemplate[] = "OPENFILE";

// Control ids of the template; the first static with id -1 is the label that save mode rewrites.
enum OpenFileControl : int {
    kOpenFileLabel = -1,
    kOpenFileName = 16,      // the name field
    kOpenFileDirectory = 17, // the directory the list shows
    kOpenFileList = 18,      // files, subdirectories and drives
    kOpenFileTypeGroup = 19,
    kOpenFileVocButton = 20,
    kOpenFileSndButton = 21,
};

win::DialogTemplate openFileTemplate();
void registerOpenFileTemplate();

} // namespace resources
