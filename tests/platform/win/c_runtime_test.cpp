// atol and ltoa as the program's WIN.INI and rate fields use them.
#include "platform/win/c_runtime.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace win;

TEST(CRuntime, AtolReadsASignedDecimalPrefix) {
    struct Case {
        const char* text;
        LONG expected;
    };
    // White space and one sign are skipped, then digits are taken up to the first other character,
    // so "0x2" stops at the x and "- 5" at the space. Overflow wraps modulo 2^32: 4294967297 is
    // 2^32 + 1 and gives 1.
    const Case cases[] = {
        {"544", 544},
        {"1", 1},
        {"0x2", 0},
        {"abc", 0},
        {"", 0},
        {"  \t-42x", -42},
        {"+7", 7},
        {"- 5", 0},
        {"2147483647", 2147483647},
        {"2147483648", LONG(0x80000000u)},
        {"4294967297", 1},
        {"22222", 22222},
        {"-1", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(win::atol(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(win::atol(nullptr), 0);
}

TEST(CRuntime, LtoaWritesTheValueInTheRadix) {
    struct Case {
        LONG value;
        int radix;
        const char* expected;
    };
    // Only radix 10 writes a minus sign; in the others a negative value appears as its unsigned
    // 32-bit pattern. A radix outside 2 to 36 gives an empty string.
    const Case cases[] = {
        {8000, 10, "8000"},   {0, 10, "0"},
        {-3906, 10, "-3906"}, {LONG(0x80000000u), 10, "-2147483648"},
        {255, 16, "ff"},      {-1, 16, "ffffffff"},
        {5, 2, "101"},        {35, 36, "z"},
        {12, 1, ""},          {12, 37, ""},
    };
    for (const Case& c : cases) {
        char buffer[40];
        EXPECT_STREQ(ltoa(c.value, buffer, c.radix), c.expected) << c.value << " radix " << c.radix;
    }
    // Four chars hold three digits and the terminator, so the text is cut to fit.
    char small[4] = {'#', '#', '#', '#'};
    EXPECT_STREQ(ltoa(22222, small, 10), "222");
}

} // namespace
