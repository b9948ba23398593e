// Character stepping, bounded copies and dialog-unit arithmetic.
#include "platform/win/user/dialog_units.h"
#include "platform/win/user/user_text.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace win;

// The byte offsets are 0 for the a, 1 and 2 for the two bytes of the accented letter, 3 for the
// backslash and 4 for the closing zero. Stepping back from 3 must therefore land on 1, not on 2 in
// the middle of the letter. At either end of the string the pointer stays where it is.
TEST(AnsiPrev, StepsOverWholeCharacters) {
    const char text[] = "a\xC3\xA9\\"; // a, e-acute (two bytes), backslash
    EXPECT_EQ(AnsiPrev(text, text + 4), text + 3);
    EXPECT_EQ(AnsiPrev(text, text + 3), text + 1);
    EXPECT_EQ(AnsiPrev(text, text + 1), text);
    EXPECT_EQ(AnsiPrev(text, text), text);
    EXPECT_EQ(AnsiNext(text + 1), text + 3);
    EXPECT_EQ(AnsiNext(text + 4), text + 4);
}

TEST(CopyTextBounded, CutsAtCharacterBoundaries) {
    struct Case {
        const char* name;
        std::string text;
        int size;
        std::string expected;
    } cases[] = {
        {"fits", "abc", 4, "abc"},
        {"cut", "abcdef", 4, "abc"},
        {"cutBeforeMultiByte", "ab\xC3\xA9", 4, "ab"},
        {"onlyTheZero", "abc", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[8];
        std::memset(buffer, 'x', sizeof buffer);
        const int n = copyTextBounded(c.text, buffer, c.size);
        // The size counts the closing zero, so size 4 leaves three bytes of text. In the
        // multi-byte case the third byte would be half a character, so it is dropped and two
        // remain.
        EXPECT_EQ(std::string(buffer), c.expected) << c.name;
        EXPECT_EQ(n, int(c.expected.size())) << c.name;
        EXPECT_EQ(buffer[c.size], 'x') << c.name << ": wrote past the buffer";
    }
    char untouched = 'x';
    EXPECT_EQ(copyTextBounded("abc", &untouched, 0), 0);
    EXPECT_EQ(untouched, 'x');
}

TEST(OemToAnsi, CopiesInPlaceAndAcross) {
    char buffer[16] = "name.voc";
    OemToAnsi(buffer, buffer);
    EXPECT_STREQ(buffer, "name.voc");
    char other[16];
    OemToAnsi("x.snd", other);
    EXPECT_STREQ(other, "x.snd");
}

TEST(DialogUnits, RoundLikeMulDiv) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {{10, 7, 4, 18},  {6, 7, 4, 11}, {2, 7, 4, 4}, {1, 6, 4, 2},
                 {-6, 7, 4, -11}, {3, 5, 0, -1}, {0, 9, 8, 0}};
    // Halves round away from zero: 10*7/4 is 17.5 and gives 18, and -10.5 gives -11. A zero
    // divisor yields -1.
    for (const Case& c : cases)
        EXPECT_EQ(mulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
    // Horizontal units are quarters of the base width and vertical ones eighths of the base
    // height: 2*7/4 = 3.5 gives 4, 18*15/8 = 33.75 gives 34, 144*7/4 is 252, and 12*15/8 = 22.5
    // gives 23.
    EXPECT_EQ(dialogUnitsToPixels(BaseUnits{7, 15}, 2, 18, 144, 12), (PixelRect{4, 34, 252, 23}));
}

} // namespace
