// WIN.INI texts as an independent reader sees them, for the WIN.INI target to judge the
// platform's profile functions and the program's reading of its keys against.
//
// A text is lines, each ending at '\n' (the text's last line needs no break); a '\r' at the end
// of a line is not part of it. With blanks meaning spaces and tabs: a line whose first non-blank
// character is '[' is a section header, its name the text up to the first ']' (or the line's
// end), without blanks around it; any other line whose first non-blank character is not ';' and
// that holds a '=' is an entry, its key the text before the first '=' and its value the text
// after it, each without blanks around it. Names match when they are equal but for the case of
// A to Z and blanks around them. What a lookup sees is the first section of a name and, in it (up
// to the next header), the first entry of a key.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

struct IniEntry {
    std::string key;
    std::string value;
    size_t line = 0;
};

struct IniSection {
    std::string name;
    size_t header = 0; // line of the header
    std::vector<IniEntry> entries;
};

struct IniText {
    std::vector<std::string> lines; // without their line breaks
    std::vector<IniSection> sections;
};

IniText readIni(std::string_view text);

std::string iniTrim(std::string_view s);
// The form names are matched in: trimmed, A to Z in lower case.
std::string iniFold(std::string_view name);

const IniSection* iniSection(const IniText& ini, std::string_view section);
std::optional<std::string> iniValue(const IniText& ini, std::string_view section,
                                    std::string_view key);
// The keys of a section's entries in file order, each followed by '\0'.
std::optional<std::string> iniKeys(const IniText& ini, std::string_view section);

// Everything a lookup can see: folded section name and folded key to the value.
using IniView = std::map<std::pair<std::string, std::string>, std::string>;
IniView iniView(const IniText& ini);

} // namespace fuzz
