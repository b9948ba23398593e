/*
 * Works out which names a directory listing holds and in what order, using only the standard
 * library. expectedListing walks the directory once, passes regular files' names through
 * dosPatternMatches and sorts with byUpperName. dosPatternMatches cuts pattern and name at their
 * last dots and leaves each half to partMatches. Matching and sorting share upper, and no state
 * outlives a call.
 */
#include "dir_reference.h"

#include <algorithm>
#include <optional>

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// Bytes outside a to z pass unchanged whatever the locale, so UTF-8 sequences stay intact.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// match[i][j]: pattern from i matches name from j. Filled from the ends, so no search repeats.
bool partMatches(std::string_view pattern, std::string_view name) {
    const size_t p = pattern.size(), n = name.size();
    std::vector<char> match((p + 1) * (n + 1), 0);
    const auto at = [&](size_t i, size_t j) -> char& { return match[i * (n + 1) + j]; };
    at(p, n) = 1;
    for (size_t i = p; i-- > 0;) {
        // j runs downwards because '*' reads at(i, j + 1) from its own row. Starting at n covers
        // an ended name: "a?" matches "a".
        for (size_t j = n + 1; j-- > 0;) {
            const char c = pattern[i];
            const bool more = j < n;
            if (c == '*')
                at(i, j) = at(i + 1, j) || (more && at(i, j + 1));
            else if (c == '?')
                at(i, j) = more ? at(i + 1, j + 1) : at(i + 1, j);
            else
                at(i, j) = more && upper(c) == upper(name[j]) && at(i + 1, j + 1);
        }
    }
    return at(0, 0) != 0;
}

// The byte comparison breaks ties, so "TAKE.voc", "Take.VOC", "take.voc" come in that order
// however the directory returns them.
bool byUpperName(const std::string& a, const std::string& b) {
    const std::string ua = upperAscii(a), ub = upperAscii(b);
    return ua != ub ? ua < ub : a < b;
}

} // namespace

std::string upperAscii(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

bool dosPatternMatches(std::string_view pattern, std::string_view name) {
    const size_t dot = pattern.rfind('.');
    if (dot == std::string_view::npos) return partMatches(pattern, name);
    const size_t nameDot = name.rfind('.');
    const std::string_view base =
        nameDot == std::string_view::npos ? name : name.substr(0, nameDot);
    // "end." and "noext" both give an empty extension, so "*." matches either.
    const std::string_view extension =
        nameDot == std::string_view::npos ? std::string_view() : name.substr(nameDot + 1);
    return partMatches(pattern.substr(0, dot), base) &&
           partMatches(pattern.substr(dot + 1), extension);
}

std::vector<std::string> expectedListing(const fs::path& directory, std::string_view pattern) {
    std::vector<std::string> files, directories;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Kept apart from ec: a failed type query drops just this entry, while an error in ec ends
        // the walk and empties the result.
        std::error_code typeError;
        if (fs::is_directory(it->path(), typeError))
            directories.push_back(name);
        else if (fs::is_regular_file(it->path(), typeError) && dosPatternMatches(pattern, name))
            files.push_back(name);
    }
    if (ec) return {};
    std::sort(files.begin(), files.end(), byUpperName);
    std::sort(directories.begin(), directories.end(), byUpperName);
    std::vector<std::string> lines = files;
    if (directory != directory.root_path()) lines.push_back("[..]");
    for (const std::string& d : directories) lines.push_back("[" + d + "]");
    return lines;
}

} // namespace fuzz
