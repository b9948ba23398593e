// Texts in the fixed fields of AppState and of the file dialog: a zero-terminated text in a
// std::array of N bytes, so at most N - 1 characters.
//
// Every copy and join either fits its field with the terminating zero or is refused, leaving the
// field as it was: a file name or path is never cut, since a cut path names another file. The
// source may lie inside the destination itself (a field copied or appended onto itself).
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace voice {

// The text up to its zero, or the whole field if it has none.
template <size_t N>
std::string_view textOf(const std::array<char, N>& field) {
    return {field.data(), ::strnlen(field.data(), N)};
}

// `field` = `text`; false, changing nothing, when it does not fit.
template <size_t N>
bool assignText(std::array<char, N>& field, std::string_view text) {
    if (text.size() >= N) return false;
    if (!text.empty()) std::memmove(field.data(), text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

// `field` += `text`; false, changing nothing, when the whole does not fit.
template <size_t N>
bool appendText(std::array<char, N>& field, std::string_view text) {
    const size_t length = textOf(field).size();
    if (length >= N || text.size() >= N - length) return false;
    if (!text.empty()) std::memmove(field.data() + length, text.data(), text.size());
    field[length + text.size()] = '\0';
    return true;
}

} // namespace voice
