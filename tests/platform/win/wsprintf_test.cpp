// wsprintf with the formats the program uses, 16- and 32-bit arguments, and bounded output.
#include "platform/win/wsprintf.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace win;

TEST(Wsprintf, FormatsAsThePlatformDoes) {
    struct Case {
        const char* name;
        std::string got;
        const char* expected;
    };
    char b[128];
    // The buffer is shared by the cases, so each result is copied into its own string before the
    // next call overwrites it. The buffer is captured by reference and stays an array, whose size
    // wsprintf uses as its limit.
    const auto f = [&](auto... args) {
        wsprintf(b, args...);
        return std::string(b);
    };
    const std::string longName(100, 'n');
    // Without the l prefix an integer is cut to 16 bits: 40000 - 65536 is -25536, and 0x12345
    // keeps 0x2345, which is 9029. A missing argument prints nothing, a number given to %s prints
    // nothing, and a string given to %i prints 0.
    const Case cases[] = {
        {"%s", f("Error opening file %s", "TAKE.VOC"), "Error opening file TAKE.VOC"},
        {"%s of a std::string", f("File %s not saved. Save now?", std::string("a.voc")),
         "File a.voc not saved. Save now?"},
        {"%i of an 8-bit line", f("%i", uint8_t(7)), "7"},
        {"%u of a 16-bit port", f("%u", uint16_t(544)), "544"},
        {"%i is 16 bits: 40000 reads as negative", f("%i", 40000), "-25536"},
        {"%u is 16 bits: the high word is dropped", f("%u", 0x12345), "9029"},
        {"%li of a negative long", f("%li", int32_t(-70000)), "-70000"},
        {"%lu of a large unsigned long", f("%lu", uint32_t(4000000000u)), "4000000000"},
        {"%lu of -1", f("%lu", int32_t(-1)), "4294967295"},
        {"%u.%u version", f("%u.%u", 2, 0), "2.0"},
        {"width and zero padding", f("%02u:%02u", 3, 7), "03:07"},
        {"left alignment", f("[%-4i]", 5), "[5   ]"},
        {"hexadecimal", f("%x %X %#x %04X", 0xab, 0xab, 0x220, 0xF), "ab AB 0x220 000F"},
        {"string precision", f("%.3s|%5s", "abcdef", "ab"), "abc|   ab"},
        {"character and percent", f("%c%%", 'A'), "A%"},
        {"missing argument", f("%i %s|", 5), "5 |"},
        {"mismatched types", f("%s %i", 5, "x"), " 0"},
        {"null string", f("%s", static_cast<const char*>(nullptr)), "(null)"},
        {"unknown type", f("%q"), "q"},
        {"lone percent at the end", f("100%"), "100%"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(Wsprintf, OutputIsCutToTheBuffer) {
    char small[8];
    std::memset(small, '#', sizeof small);
    // The eight bytes hold seven characters and the closing zero, and the return value counts the
    // characters written, not the length the full text would have had.
    EXPECT_EQ(wsprintf(small, "Error opening file %s", "x"), 7);
    EXPECT_STREQ(small, "Error o");

    char big[16];
    std::memset(big, '#', sizeof big);
    // The limit is the 5 passed in, not the 16 bytes of the array: four digits and the zero fit,
    // and big[5] keeps its fill.
    EXPECT_EQ(wsnprintf(big, 5, "%lu", uint32_t(123456)), 4);
    EXPECT_STREQ(big, "1234");
    EXPECT_EQ(big[5], '#');
    // A buffer of no bytes gets nothing, not even a terminator.
    EXPECT_EQ(wsnprintf(big, 0, "abc"), 0);
    // The first byte is still the 1 written by the previous call.
    EXPECT_EQ(big[0], '1');
}

} // namespace
