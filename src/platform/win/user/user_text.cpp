/*
 * Steps through and copies UTF-8 strings without splitting a character, by skipping continuation
 * bytes, which are 10xxxxxx in binary and are recognised by their top two bits.
 */
#include "platform/win/user/user_text.h"

#include <cstdint>
#include <cstring>

namespace win {

namespace {

bool isContinuation(char c) {
    return (uint8_t(c) & 0xC0) == 0x80;
}

} // namespace

LPSTR AnsiPrev(LPCSTR start, LPCSTR current) {
    if (!start || !current || current <= start) return const_cast<LPSTR>(start);
    LPCSTR p = current - 1;
    while (p > start && isContinuation(*p)) --p;
    return const_cast<LPSTR>(p);
}

LPSTR AnsiNext(LPCSTR current) {
    if (!current || !*current) return const_cast<LPSTR>(current);
    LPCSTR p = current + 1;
    while (*p && isContinuation(*p)) ++p;
    return const_cast<LPSTR>(p);
}

void OemToAnsi(LPCSTR oem, LPSTR ansi) {
    if (oem && ansi && oem != ansi) std::memmove(ansi, oem, std::strlen(oem) + 1);
}

void AnsiToOem(LPCSTR ansi, LPSTR oem) {
    OemToAnsi(ansi, oem);
}

int copyTextBounded(const std::string& text, char* buffer, int size) {
    if (!buffer || size < 1) return 0;
    size_t length = text.size();
    if (length > size_t(size - 1)) {
        // A three-byte text "aé" with size 3 has room for 2 bytes; text[2] is a continuation byte,
        // so length drops to 1 and only "a" is copied.
        length = size_t(size - 1);
        while (length > 0 && isContinuation(text[length])) --length;
    }
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return int(length);
}

} // namespace win
