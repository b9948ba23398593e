// The logic behind DlgDirList and DlgDirSelect, on the host's file system and without a window.
//
// A listing text is an optional directory part and a pattern: "sounds/*.voc", "*.SND", "sub/",
// "sub". Both '/' and '\' separate directories, so texts the program composes the platform's way
// work too. A last part without '*' or '?' names a directory (listed with "*.*") or is refused:
// a plain file name cannot be listed, which is how the caller tells a name from a pattern. On
// success the working directory has changed to the directory part and the pattern comes back in
// upper case (a to z only), as the platform hands it back; on failure nothing has changed.
//
// Patterns follow DOS's rule, without regard to case: a pattern with a dot matches the name's
// part before its last dot and the extension after it separately, so "*.*" matches every name,
// "*.VOC" matches "take.1.voc" but not "take.vocx"; '?' matches one character, or none at the end
// of a part. A pattern without a dot is matched against the whole name ("*" lists everything),
// where DOS would only match names without an extension.
//
// Entries: matching files (names starting with '.' only with DDL_HIDDEN; none with
// DDL_EXCLUSIVE), then with DDL_DIRECTORY "[..]" (not at the root) and every subdirectory as
// "[name]", each group sorted without regard to case. There are no drive letters on this host, so
// DDL_DRIVES adds nothing.
#pragma once

#include "platform/win/win_types.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

bool matchesDosPattern(std::string_view pattern, std::string_view name);

enum class DirEntryKind : uint8_t { File, Directory, Drive };

struct DirEntry {
    DirEntryKind kind = DirEntryKind::File;
    std::string name; // bare name, ".." for the parent, a letter for a drive

    std::string displayText() const; // "name", "[name]", "[-x-]"
    // What DlgDirSelect hands back: the name, "name/" for a directory, "x:" for a drive.
    std::string selectionText() const;
};

// Reads a list box line back, for lines that DlgDirList did not write itself.
DirEntry parseDirEntry(std::string_view displayText);

struct DirListing {
    bool ok = false;
    std::string directory; // the working directory after the change, as the host spells it
    std::string pattern;   // the pattern part, upper-cased
    std::vector<DirEntry> entries;
};

// Lists `text` (see above) with the DDL_ attributes; changes the working directory on success.
DirListing listDirectory(std::string_view text, UINT attributes);

// Upper-cases a to z in place, leaving other bytes (UTF-8 included) alone.
std::string asciiUpper(std::string_view text);

} // namespace win
