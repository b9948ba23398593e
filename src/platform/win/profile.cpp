/*
 * Reads and edits INI text by cutting it into classified lines and working on their offsets.
 * parse() yields one Line per text line, findSection() and findEntry() pick line indexes from that
 * list, and the profile functions turn those indexes into a value, a key list or an edited copy of
 * the text. GetProfileString() and WriteProfileString() wrap this with the file: each call finds
 * the path and reads the file anew, so nothing is cached between calls. The names and values in a
 * Line are views into the parsed text, which must outlive them.
 */
#include "profile.h"

#include "replacing_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

namespace {

// Strips spaces and tabs only. Line breaks stay, so profileUpdate() can still find and refuse them
// after trimming.
std::string_view trim(std::string_view s) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds A to Z by hand, so the result does not depend on the locale; bytes of non-ASCII characters
// must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

enum class LineKind { Other, Header, Entry };

struct Line {
    size_t begin = 0; // first character
    size_t end = 0;   // one past the last character before the line break
    size_t next = 0;  // start of the following line
    LineKind kind = LineKind::Other;
    std::string_view name;  // section name of a header, key of an entry
    std::string_view value; // value of an entry
};

// The lines cover the text without gaps: each `next` is the following line's `begin`, and the last
// one is the text's size. For "[a]\r\nx=1" the first line has begin 0, end 3, next 5, and the
// second begin 5, end 8, next 8. profileUpdate() relies on this to cut and insert by offset.
std::vector<Line> parse(std::string_view text) {
    std::vector<Line> lines;
    size_t at = 0;
    while (at < text.size()) {
        Line line;
        line.begin = at;
        const size_t lf = text.find('\n', at);
        line.next = lf == std::string_view::npos ? text.size() : lf + 1;
        line.end = lf == std::string_view::npos ? text.size() : lf;
        // The CR counts as part of the line break, so replacing begin to end leaves a CRLF in
        // place.
        if (line.end > line.begin && text[line.end - 1] == '\r') --line.end;
        const std::string_view body = trim(text.substr(line.begin, line.end - line.begin));
        if (!body.empty() && body.front() == '[') {
            line.kind = LineKind::Header;
            // A header without ']' is still a header, named by the rest of its line; anything
            // after a ']' is ignored.
            const size_t close = body.find(']');
            line.name =
                trim(body.substr(1, close == std::string_view::npos ? body.npos : close - 1));
        } else if (!body.empty() && body.front() != ';') {
            // A line without '=' stays Other: it is never found as a key and is kept when the text
            // is edited.
            if (const size_t eq = body.find('='); eq != std::string_view::npos) {
                line.kind = LineKind::Entry;
                line.name = trim(body.substr(0, eq));
                line.value = trim(body.substr(eq + 1));
            }
        }
        lines.push_back(line);
        at = line.next;
    }
    return lines;
}

// The lines of a section: its header and one past its last line.
struct SectionRange {
    size_t header = 0;
    size_t end = 0;
};

// The section runs to the next header of whatever name. A later section of the same name is not
// merged in, so its entries are not seen.
std::optional<SectionRange> findSection(const std::vector<Line>& lines, std::string_view section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != LineKind::Header || !sameName(lines[i].name, section)) continue;
        size_t end = i + 1;
        while (end < lines.size() && lines[end].kind != LineKind::Header) ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> findEntry(const std::vector<Line>& lines, SectionRange range,
                                std::string_view key) {
    for (size_t i = range.header + 1; i < range.end; ++i)
        if (lines[i].kind == LineKind::Entry && sameName(lines[i].name, key)) return i;
    return std::nullopt;
}

bool hasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

// Reads the whole file; nullopt when it exists but cannot be read, "" when it does not exist.
std::optional<std::string> readProfile(const std::string& path) {
    // An empty path means that no location was found; it reads like a file that does not exist.
    if (path.empty()) return std::string{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOTDIR, a path component that is no folder, also means there is no such file. Other errors
    // give nullopt, which keeps WriteProfileString() from replacing content it could not read.
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? std::optional<std::string>{""} : std::nullopt;
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(chunk, size_t(n));
    }
    ::close(fd);
    return text;
}

// Copies `value` into out[0 .. size-1] with a terminator; returns the characters stored.
int copyBounded(std::string_view value, LPSTR out, int size) {
    if (!out || size <= 0) return 0;
    const size_t n = std::min(value.size(), size_t(size - 1));
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return int(n);
}

// Copies a list of terminated names, ending with one more terminator. Cut to `size`, the last
// name that fits in part is cut and terminated, the list still ends with two terminators, and the
// result is size - 2, as on the platform; otherwise it counts every byte but the final terminator.
int copyList(std::string_view list, LPSTR out, int size) {
    if (!out || size <= 0) return 0;
    // The list already holds a terminator after each name, so only the closing one is added.
    // "ab\0cd\0" is 6 bytes and needs a size of 7; with size 6 the code below stores "ab\0c" and
    // two terminators and returns 4.
    if (list.size() + 1 <= size_t(size)) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        return int(list.size());
    }
    if (size == 1) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, list.data(), size_t(size) - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

} // namespace

std::string profilePath() {
    if (const char* p = std::getenv("PARVANE_WIN_INI"); p && *p) return p;
    // A relative XDG_CONFIG_HOME is passed over, as the file would otherwise depend on the current
    // folder.
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && x[0] == '/')
        return std::string(x) + "/parvane/win.ini";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    // Without a home folder the result is empty: reads then give defaults and writes fail.
    if (home.empty()) return {};
    return home + "/.config/parvane/win.ini";
}

std::optional<std::string> profileValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
    const std::vector<Line> lines = parse(text);
    const auto range = findSection(lines, trim(section));
    if (!range) return std::nullopt;
    const auto entry = findEntry(lines, *range, trim(key));
    if (!entry) return std::nullopt;
    // Copied, since the view points into the caller's text.
    return std::string(lines[*entry].value);
}

std::optional<std::string> profileKeys(std::string_view text, std::string_view section) {
    const std::vector<Line> lines = parse(text);
    const auto range = findSection(lines, trim(section));
    if (!range) return std::nullopt;
    std::string keys;
    for (size_t i = range->header + 1; i < range->end; ++i) {
        if (lines[i].kind != LineKind::Entry) continue;
        keys += lines[i].name;
        keys += '\0';
    }
    return keys;
}

// Works in three stages: check the names, locate the section and entry, then make one edit on a
// copy of the text. Removing something that is not there returns the text unchanged, not nullopt.
std::optional<std::string> profileUpdate(std::string_view text, std::string_view section,
                                         const char* key, const char* value) {
    section = trim(section);
    const std::string_view k = key ? trim(key) : std::string_view{};
    const std::string_view v = value ? trim(value) : std::string_view{};
    if (section.empty() || hasLineBreak(section) || section.find(']') != section.npos)
        return std::nullopt;
    // A key starting with '[' or ';' would be read back as a header or a comment, and one holding
    // '=' would be split too early.
    if (key && (k.empty() || hasLineBreak(k) || k.find('=') != k.npos || k.front() == '[' ||
                k.front() == ';'))
        return std::nullopt;
    if (value && hasLineBreak(v)) return std::nullopt;

    const std::vector<Line> lines = parse(text);
    const auto startOf = [&](size_t i) { return i < lines.size() ? lines[i].begin : text.size(); };
    const auto isBlankLine = [&](const Line& l) {
        return trim(text.substr(l.begin, l.end - l.begin)).empty();
    };
    // The first line decides the line break for everything added.
    const bool crlf = !lines.empty() && lines[0].end < lines[0].next && text[lines[0].end] == '\r';
    const std::string eol = crlf ? "\r\n" : "\n";
    // What ends a last line that has no '\n': a lone CR at the end of the file (one cut between
    // the two bytes of a CRLF) only needs its LF, else it would join the next line to this one.
    const auto breakAfter = [&](const std::string& s) {
        return !s.empty() && s.back() == '\r' ? std::string("\n") : eol;
    };
    const std::string entryText = std::string(k) + "=" + std::string(v);
    const auto range = findSection(lines, section);
    std::string result(text);

    if (!key) {
        // Erases from the header up to the next header, so comments and blank lines inside the
        // section go too.
        if (range)
            result.erase(startOf(range->header), startOf(range->end) - startOf(range->header));
        return result;
    }
    const auto entry = range ? findEntry(lines, *range, k) : std::nullopt;
    if (!value) {
        if (entry) result.erase(startOf(*entry), startOf(*entry + 1) - startOf(*entry));
        return result;
    }
    if (entry) {
        const Line& line = lines[*entry];
        // Only the characters before the line break are replaced, so the entry keeps its own break
        // even where it differs from `eol`.
        return result.replace(line.begin, line.end - line.begin, entryText);
    }
    if (range) {
        // After the section's last line that is not blank, so blank separators stay in front of
        // the next section.
        size_t last = range->header;
        for (size_t i = range->header + 1; i < range->end; ++i)
            if (!isBlankLine(lines[i])) last = i;
        // With "[a]\nx=1\n\n[b]\n", adding y=2 to section a picks the x=1 line and inserts at
        // offset 8, ahead of the blank line. If that last line has no LF it is the end of the
        // text: the break then goes before the new entry, and the text still ends without one.
        const Line& after = lines[last];
        const bool broken = text[after.next - 1] == '\n';
        return result.insert(after.next,
                             (broken ? "" : breakAfter(result)) + entryText + (broken ? eol : ""));
    }
    if (!result.empty() && result.back() != '\n') result += breakAfter(result);
    // Sets the new section off with a blank line, unless the text is empty or already ends in one.
    if (!lines.empty() && !isBlankLine(lines.back())) result += eol;
    return result + "[" + std::string(section) + "]" + eol + entryText + eol;
}

int GetProfileString(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, int size) {
    const std::string_view fallback = defaultValue ? defaultValue : "";
    const std::string text = readProfile(profilePath()).value_or(std::string{});
    // No section means the default, even when a key is given.
    if (!section) return copyBounded(fallback, out, size);
    if (!key) {
        const auto keys = profileKeys(text, section);
        return keys ? copyList(*keys, out, size) : copyBounded(fallback, out, size);
    }
    const auto found = profileValue(text, section, key);
    return copyBounded(found ? std::string_view(*found) : fallback, out, size);
}

BOOL WriteProfileString(LPCSTR section, LPCSTR key, LPCSTR value) {
    if (!section) return FALSE;
    const std::string path = profilePath();
    // Checked before reading, because readProfile() takes an empty path for an empty file.
    if (path.empty()) return FALSE;
    const auto text = readProfile(path);
    if (!text) return FALSE;
    const auto updated = profileUpdate(*text, section, key, value);
    if (!updated) return FALSE;
    // Nothing to change counts as success, and no file or folder is created for it.
    if (*updated == *text) return TRUE;
    return replaceFileContent(path, *updated) == 0 ? TRUE : FALSE;
}

} // namespace win
