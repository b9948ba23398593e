// The icon "PARV2": a reel-to-reel tape recorder, 32 x 32 pixels in colours of the 16-colour
// palette: two white reels with black spokes on their spindles, above a cyan body that carries a
// grey tape window and two rows of grey keys. Blank pixels are transparent.
#include "platform/win/user/resources.h"

namespace resources {

void registerProgramIcon() {
    win::IconResource icon;
    icon.palette = {
        {'k', 0xFF000000}, // black
        {'w', 0xFFFFFFFF}, // white
        {'c', 0xFF00FFFF}, // cyan
        {'C', 0xFF008080}, // dark cyan
        {'g', 0xFF808080}, // grey
        {'l', 0xFFC0C0C0}, // light grey
    };
    icon.rows = {
        "                                ", "      kkkkk          kkkkk      ",
        "    kkwwkwwkk      kkwwkwwkk    ", "   kwwwwkwwwwk    kwwwwkwwwwk   ",
        "   kwwwwkwwwwk    kwwwwkwwwwk   ", "  kwwwwwkwwwwwk  kwwwwwkwwwwwk  ",
        "  kwwwwkkkwwwwk  kwwwwkkkwwwwk  ", "  kwwwkklkkwwwk  kwwwkklkkwwwk  ",
        "  kwwwwkkkwwwwk  kwwwwkkkwwwwk  ", "  kwwwkwwwkwwwk  kwwwkwwwkwwwk  ",
        "   kwkwwwwwkwk    kwkwwwwwkwk   ", "   kkwwwwwwwkk    kkwwwwwwwkk   ",
        "    kkwwwwwkk      kkwwwwwkk    ", "      kkkkk          kkkkk      ",
        "        k              k        ", " kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk ",
        " kwwwwwwwwwwwwwwwwwwwwwwwwwwwCk ", " kccccckkkkkkkkkkkkkkkkkkccccCk ",
        " kccccckllllllllllllllllkccccCk ", " kcccccklkggggggggggggklkccccCk ",
        " kcccccklkggggggggggggklkccccCk ", " kccccckllllllllllllllllkccccCk ",
        " kccccckkkkkkkkkkkkkkkkkkccccCk ", " kcccccccccccccccccccccccccccCk ",
        " kcccggccggccggccggccggccggccCk ", " kcccggccggccggccggccggccggccCk ",
        " kcccccccccccccccccccccccccccCk ", " kcccggccggccggccggccggccggccCk ",
        " kcccggccggccggccggccggccggccCk ", " kCCCCCCCCCCCCCCCCCCCCCCCCCCCCk ",
        " kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk ", "                                ",
    };
    win::registerIcon("PARV2", std::move(icon));
}

} // namespace resources
