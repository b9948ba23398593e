// Directory listings as the file dialog must show them, worked out independently, for the file
// dialog target to judge DlgDirList and its pattern matching against.
//
// A pattern matches without regard to the case of a to z. With a dot in it, the part before its
// last dot matches the name's part before the name's last dot and the part after it the name's
// extension (empty for a name without a dot); without one, it matches the whole name. In a part,
// '*' matches any run of characters and '?' one character, or nothing where the name's part has
// ended. A listing holds the matching regular files, then "[..]" (except at the root) and every
// subdirectory as "[name]", each group sorted by its upper-cased name and then by its bytes;
// names starting with '.' are left out, links are followed, anything else is not listed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

bool dosPatternMatches(std::string_view pattern, std::string_view name);

// The list box lines of `directory` for `pattern`; empty when it cannot be read.
std::vector<std::string> expectedListing(const std::filesystem::path& directory,
                                         std::string_view pattern);

// The same upper-casing of a to z that the listing sorts by.
std::string upperAscii(std::string_view text);

} // namespace fuzz
