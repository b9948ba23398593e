// WIN.INI: GetProfileString and WriteProfileString over a file of the user's.
//
// The file is $PARVANE_WIN_INI when that is set, else $XDG_CONFIG_HOME/parvane/win.ini, else
// ~/.config/parvane/win.ini. Its text is lines: "[section]" headers, "key=value" entries, and
// anything else (comments starting with ';', blank lines), which is kept as it stands.
//
// Reading, with the platform's semantics: section and key names are compared without regard to
// the case of ASCII letters and without the spaces around them; the value is the text after the
// first '=' without its surrounding spaces; the first matching section and entry count. The result
// is cut to the buffer size including its terminator; the return value is the number of characters
// stored without the terminator. An absent section or key gives the default (empty for null).
// A null key lists the section's key names, each terminated, with one more terminator at the end.
// A missing or unreadable file reads as empty.
//
// Writing changes only the line of the entry (or adds one at the end of its section, or a new
// section at the end of the file) and keeps every other line byte for byte; a null value removes
// the entry, a null key the whole section. The file is replaced as a whole (temporary file and
// rename), so it is never left half-written; missing folders are created. A write fails (FALSE,
// nothing changed) for names or values that would break the file's structure (line breaks, a ']'
// in a section name, a '=' in a key), and for a file that exists but cannot be read, since writing
// it would lose its other lines.
#pragma once

#include "win_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace win {

std::string profilePath();

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, int size);
BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value);

// The same rules on a text in memory.
std::optional<std::string> profileValue(std::string_view text, std::string_view section,
                                        std::string_view key);
// Key names of a section, in file order, each followed by '\0'.
std::optional<std::string> profileKeys(std::string_view text, std::string_view section);
// The text after setting (or, for a null value, removing) an entry, or after removing a section
// (null key); nullopt when a name or value cannot be written.
std::optional<std::string> profileUpdate(std::string_view text, std::string_view section,
                                         const char* key, const char* value);

} // namespace win
