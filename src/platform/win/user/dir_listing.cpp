/*
 * Splits a listing text into a directory and a pattern, moves the process-wide working directory
 * there, and collects the entries that pass the attributes and the pattern. The change comes
 * before the scan because both the scan and the reported path use the new working directory.
 * Separate conversions turn an entry into its list line, a line back into an entry, and an entry
 * into the text a selection yields.
 */
#include "platform/win/user/dir_listing.h"

#include "platform/win/user/styles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace win {

namespace fs = std::filesystem;

namespace {

char foldUpper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Glob match of one part: '*' any run, '?' one character or nothing once the name has ended.
// A '*' is a wildcard before it is a character, also where the name holds a '*' itself.
bool matchPart(std::string_view pattern, std::string_view name) {
    size_t p = 0, n = 0;
    size_t starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        // Testing for '*' first records a restart point and lets the star match nothing to begin
        // with; later mismatches widen it.
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || foldUpper(pattern[p]) == foldUpper(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::string_view::npos) {
            // The last star takes one more character and matching resumes behind it. With "A*B"
            // and "aXbb", the star grows from nothing to "X" and then "Xb", so that B meets the
            // final b. Earlier stars never need another try.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '?')) ++p;
    return p == pattern.size();
}

bool hasWildcard(std::string_view text) {
    return text.find_first_of("*?") != std::string_view::npos;
}

bool lessIgnoringCase(const DirEntry& a, const DirEntry& b) {
    const std::string ua = asciiUpper(a.name), ub = asciiUpper(b.name);
    // Names equal but for case fall back to a byte comparison, which keeps the order independent
    // of the directory scan.
    return ua != ub ? ua < ub : a.name < b.name;
}

struct SplitText {
    std::string directory; // empty: stay where we are
    std::string pattern;
};

// Splits a listing text into the directory to change to and the pattern; false for a plain name.
bool splitListingText(std::string text, SplitText& out) {
    std::replace(text.begin(), text.end(), '\\', '/');
    const size_t slash = text.rfind('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    if (hasWildcard(last)) {
        out.directory = slash == std::string::npos ? "" : text.substr(0, slash == 0 ? 1 : slash);
        out.pattern = last;
        return true;
    }
    // A text ending in a slash is taken as a directory without a check here; one that does not
    // exist fails later, when the working directory is changed.
    if (last.empty()) { // "", "sub/", "/"
        out.directory = text;
        out.pattern = "*.*";
        return true;
    }
    // The error code overload makes a missing or unreadable path a plain refusal instead of an
    // exception.
    std::error_code ec;
    if (!fs::is_directory(text, ec)) return false;
    out.directory = text;
    out.pattern = "*.*";
    return true;
}

} // namespace

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = foldUpper(c);
    return out;
}

bool matchesDosPattern(std::string_view pattern, std::string_view name) {
    const size_t patternDot = pattern.rfind('.');
    if (patternDot == std::string_view::npos) return matchPart(pattern, name);
    const size_t nameDot = name.rfind('.');
    const std::string_view base =
        nameDot == std::string_view::npos ? name : name.substr(0, nameDot);
    // A name without a dot has an empty extension, so "*.*" accepts "readme" while "*.VOC" refuses
    // it.
    const std::string_view ext = nameDot == std::string_view::npos ? "" : name.substr(nameDot + 1);
    return matchPart(pattern.substr(0, patternDot), base) &&
           matchPart(pattern.substr(patternDot + 1), ext);
}

std::string DirEntry::displayText() const {
    switch (kind) {
    case DirEntryKind::Directory:
        return "[" + name + "]";
    case DirEntryKind::Drive:
        return "[-" + name + "-]";
    case DirEntryKind::File:
        break;
    }
    return name;
}

std::string DirEntry::selectionText() const {
    switch (kind) {
    case DirEntryKind::Directory:
        // The trailing slash lets this text go straight back into listDirectory, which then reads
        // it as a directory with "*.*".
        return name + "/";
    case DirEntryKind::Drive:
        return name + ":";
    case DirEntryKind::File:
        break;
    }
    return name;
}

DirEntry parseDirEntry(std::string_view text) {
    // Drives must be tested first, since "[-c-]" also fits the directory form. The minimum of five
    // characters demands a name between the dashes, so "[--]" becomes a directory called "--".
    if (text.size() >= 5 && text.substr(0, 2) == "[-" && text.substr(text.size() - 2) == "-]")
        return {DirEntryKind::Drive, std::string(text.substr(2, text.size() - 4))};
    if (text.size() >= 3 && text.front() == '[' && text.back() == ']')
        return {DirEntryKind::Directory, std::string(text.substr(1, text.size() - 2))};
    return {DirEntryKind::File, std::string(text)};
}

DirListing listDirectory(std::string_view text, UINT attributes) {
    DirListing result;
    SplitText split;
    if (!splitListingText(std::string(text), split)) return result;

    std::error_code ec;
    // Remembered so that a scan that fails after the directory change can go back.
    const fs::path before = fs::current_path(ec);
    if (ec) return result;
    if (!split.directory.empty()) {
        fs::current_path(split.directory, ec);
        if (ec) return result;
    }
    const fs::path here = fs::current_path(ec);
    if (ec) return result;

    const bool withHidden = attributes & DDL_HIDDEN;
    const bool withFiles = !(attributes & DDL_EXCLUSIVE);
    const bool withDirectories = attributes & DDL_DIRECTORY;
    std::vector<DirEntry> files, directories;
    fs::directory_iterator it(here, ec), end;
    if (ec) {
        // By now the working directory may have moved, so it is put back before the failure is
        // reported.
        fs::current_path(before, ec);
        return result;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        // The dot rule covers subdirectories as well as files.
        if (!withHidden && !name.empty() && name.front() == '.') continue;
        // A separate error code keeps one entry whose type cannot be read from ending the scan;
        // such an entry is simply left out.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            // The pattern is not applied to subdirectories, so "*.voc" still shows every way down.
            if (withDirectories) directories.push_back({DirEntryKind::Directory, name});
        } else if (withFiles && it->is_regular_file(typeError) &&
                   matchesDosPattern(split.pattern, name)) {
            files.push_back({DirEntryKind::File, name});
        }
    }
    // A scan broken off midway counts as a failure, and the entries gathered so far are not
    // returned.
    if (ec) {
        fs::current_path(before, ec);
        return result;
    }
    std::sort(files.begin(), files.end(), lessIgnoringCase);
    std::sort(directories.begin(), directories.end(), lessIgnoringCase);
    result.entries = std::move(files);
    // The directory iterator never yields "..", so the parent is added by hand, between the files
    // and the subdirectories.
    if (withDirectories && here != here.root_path())
        result.entries.push_back({DirEntryKind::Directory, ".."});
    result.entries.insert(result.entries.end(), directories.begin(), directories.end());
    result.ok = true;
    result.directory = here.string();
    result.pattern = asciiUpper(split.pattern);
    return result;
}

} // namespace win
