/*
 * Splits a WIN.INI text into lines, sections and entries, and answers lookups on the result.
 * readIni builds the whole structure once; the lookups only read it, folding both the wanted and
 * the stored names at each comparison. iniView asks iniSection which sections can be reached, so
 * the map and the single lookups agree.
 */
#include "ini_text.h"

namespace fuzz {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::string iniTrim(std::string_view s) {
    size_t first = 0, last = s.size();
    while (first < last && isBlank(s[first])) ++first;
    while (last > first && isBlank(s[last - 1])) --last;
    return std::string(s.substr(first, last - first));
}

std::string iniFold(std::string_view name) {
    std::string out = iniTrim(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + ('a' - 'A'));
    return out;
}

IniText readIni(std::string_view text) {
    IniText ini;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        // Worked out before end is clamped. For "a\nb" the first pass gives end 1 and next 2, the
        // second next 3; a final '\n' adds no empty line.
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(at, end - at));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ini.lines.push_back(line);
        at = next;
    }
    for (size_t i = 0; i < ini.lines.size(); ++i) {
        const std::string body = iniTrim(ini.lines[i]);
        if (body.empty() || body[0] == ';') continue;
        if (body[0] == '[') {
            const size_t close = body.find(']');
            // For "[ab]" close is 3, so 2 characters are taken from index 1; without a ']' the
            // name runs to the line's end.
            ini.sections.push_back(
                {iniTrim(
                     body.substr(1, close == std::string::npos ? std::string::npos : close - 1)),
                 i,
                 {}});
            continue;
        }
        const size_t eq = body.find('=');
        // Entries ahead of the first header belong to no section and are dropped.
        if (eq == std::string::npos || ini.sections.empty()) continue;
        ini.sections.back().entries.push_back(
            {iniTrim(body.substr(0, eq)), iniTrim(body.substr(eq + 1)), i});
    }
    return ini;
}

// The pointer leads into ini and is good only while ini lives unchanged.
const IniSection* iniSection(const IniText& ini, std::string_view section) {
    const std::string wanted = iniFold(section);
    for (const IniSection& s : ini.sections)
        if (iniFold(s.name) == wanted) return &s;
    return nullptr;
}

std::optional<std::string> iniValue(const IniText& ini, std::string_view section,
                                    std::string_view key) {
    const IniSection* s = iniSection(ini, section);
    if (!s) return std::nullopt;
    const std::string wanted = iniFold(key);
    for (const IniEntry& e : s->entries)
        if (iniFold(e.key) == wanted) return e.value;
    return std::nullopt;
}

std::optional<std::string> iniKeys(const IniText& ini, std::string_view section) {
    const IniSection* s = iniSection(ini, section);
    if (!s) return std::nullopt;
    // A section without entries gives an empty string, a missing one nullopt.
    std::string keys;
    for (const IniEntry& e : s->entries) {
        keys += e.key;
        keys += '\0';
    }
    return keys;
}

IniView iniView(const IniText& ini) {
    IniView view;
    for (const IniSection& s : ini.sections) {
        const std::string name = iniFold(s.name);
        if (iniSection(ini, name) != &s) continue; // a later section of a name is never seen
        // emplace leaves an existing key alone, so the first of duplicate entries keeps its value.
        for (const IniEntry& e : s.entries) view.emplace(std::pair{name, iniFold(e.key)}, e.value);
    }
    return view;
}

} // namespace fuzz
