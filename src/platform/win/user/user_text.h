// Text helpers of USER (and KEYBOARD's OemToAnsi) for the program's strings; wsprintf is the
// KERNEL stand-in's (platform/win/wsprintf.h).
//
// Strings are bytes in the host's character set, UTF-8. A character is one byte or one UTF-8
// sequence, so stepping back with AnsiPrev never lands inside a character, as the platform's
// stepping never lands inside a double-byte character. The OEM and ANSI sets are the same set
// here, so OemToAnsi and AnsiToOem copy.
#pragma once

#include "platform/win/win_types.h"

#include <string>

namespace win {

LPSTR AnsiPrev(LPCSTR start, LPCSTR current); // start itself when current is start
LPSTR AnsiNext(LPCSTR current);               // current itself at the terminating zero
void OemToAnsi(LPCSTR oem, LPSTR ansi);       // may be the same buffer
void AnsiToOem(LPCSTR ansi, LPSTR oem);

// Copies `text` into `buffer` of `size` bytes with its zero, cut at a character boundary when it
// does not fit; returns the bytes copied without the zero (0, writing nothing, when size < 1).
int copyTextBounded(const std::string& text, char* buffer, int size);

} // namespace win
