// wsprintf: the platform's formatter, into host character buffers, bounded by the buffer.
//
// Conversions: %[-][#][0][width][.precision][l|h]type with type d or i (signed), u (unsigned),
// x or X (hexadecimal), c (character), s (string), and %% for '%'. Without 'l' a number is a
// 16-bit value (signed for d and i), with 'l' a 32-bit one, whatever the width of the argument
// passed. A precision gives a number's least count of digits and a string's most characters; '#'
// puts 0x (0X) in front of a hexadecimal number. For an unknown type its character is
// copied.
//
// Arguments are checked by type rather than read blindly from a va_list: a number where a string
// belongs prints as nothing, a string where a number belongs as 0, a missing argument likewise,
// and a null string as "(null)". The output is cut to the buffer (size - 1 characters and the
// terminator); the result is the number of characters stored without the terminator.
#pragma once

#include "win_types.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace win {

class FormatArg {
public:
    FormatArg() = default;
    FormatArg(const char* s) : kind_(Kind::String), text_(s) {}
    FormatArg(const std::string& s) : kind_(Kind::String), text_(s.c_str()) {}
    template <std::integral T>
    FormatArg(T v) : kind_(Kind::Number), number_(int64_t(v)) {}

    bool isString() const { return kind_ == Kind::String; }
    bool isNumber() const { return kind_ == Kind::Number; }
    const char* text() const { return text_; }
    int64_t number() const { return number_; }

private:
    enum class Kind { None, Number, String };
    Kind kind_ = Kind::None;
    const char* text_ = nullptr;
    int64_t number_ = 0;
};

int formatInto(LPSTR out, size_t size, LPCSTR format, std::span<const FormatArg> args);

// Into a character array, whose size bounds the output.
template <size_t N, typename... Args>
int wsprintf(char (&out)[N], LPCSTR format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return formatInto(out, N, format, std::span<const FormatArg>(list, sizeof...(Args)));
}

// Into a buffer of `size` bytes.
template <typename... Args>
int wsnprintf(LPSTR out, size_t size, LPCSTR format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return formatInto(out, size, format, std::span<const FormatArg>(list, sizeof...(Args)));
}

} // namespace win
