/*
 * Formats text in printf style into a host buffer of limited size. formatInto walks the format
 * once, copies plain characters, parses each '%' sequence into a Conversion and takes the
 * arguments in order. emitNumber turns a number into a prefix and digits, and emitField sets
 * prefix and body into the field width. Every character passes through one Output, which drops
 * what does not fit, so the other functions keep no count of the room left.
 */
#include "wsprintf.h"

#include <cstring>

namespace win {

namespace {

class Output {
public:
    // One byte is held back for the terminator, so a size of 8 stores at most 7 characters. A null
    // buffer or a size of 0 leaves no room, and put() then never touches the pointer.
    Output(LPSTR out, size_t size)
        : out_(size > 0 ? out : nullptr), room_(size > 0 && out ? size - 1 : 0) {}
    void put(char c) {
        if (used_ < room_) out_[used_++] = c;
    }
    void put(std::string_view s) {
        for (char c : s) put(c);
    }
    void pad(size_t n, char c) {
        while (n-- > 0) put(c);
    }
    int finish() {
        if (out_) out_[used_] = '\0';
        return int(used_);
    }

private:
    LPSTR out_;
    size_t room_;
    size_t used_ = 0;
};

struct Conversion {
    bool left = false;
    bool zeroPad = false;
    bool alternate = false;
    bool isLong = false;
    size_t width = 0;
    int precision = -1;
    char type = 0;
};

// Leaves p at the first character that is no digit, and gives 0 when there are no digits. Once n
// reaches 100000, further digits are skipped but not added, so the result fits an int: 1234567
// reads as 123456.
size_t readNumber(const char*& p) {
    size_t n = 0;
    while (*p >= '0' && *p <= '9') {
        if (n < 100000) n = n * 10 + size_t(*p - '0');
        ++p;
    }
    return n;
}

std::string digitsOf(uint32_t v, unsigned radix, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), digits[v % radix]);
        v /= radix;
    } while (v != 0);
    return s;
}

// The prefix is kept apart from the body so that zeros can go between them: -42 gives "-0042"
// under %05d and "  -42" under %5d. Left alignment wins over zero padding.
void emitField(Output& out, const Conversion& conv, std::string_view prefix,
               std::string_view body) {
    const size_t length = prefix.size() + body.size();
    const size_t fill = conv.width > length ? conv.width - length : 0;
    if (conv.left) {
        out.put(prefix);
        out.put(body);
        out.pad(fill, ' ');
    } else if (conv.zeroPad) {
        out.put(prefix);
        out.pad(fill, '0');
        out.put(body);
    } else {
        out.pad(fill, ' ');
        out.put(prefix);
        out.put(body);
    }
}

// The argument is cut to 16 bits, or to 32 with 'l', before its sign is judged: 40000 under %d has
// the top bit set, so 65536 - 40000 = 25536 prints as "-25536". The unsigned negation also gives
// the lowest 32-bit value its right magnitude, 2147483648.
void emitNumber(Output& out, const Conversion& conv, int64_t raw) {
    const bool isSigned = conv.type == 'd' || conv.type == 'i';
    const unsigned radix = conv.type == 'x' || conv.type == 'X' ? 16 : 10;
    std::string prefix;
    uint32_t magnitude;
    if (conv.isLong) {
        const uint32_t bits = uint32_t(raw);
        const bool negative = isSigned && int32_t(bits) < 0;
        magnitude = negative ? 0u - bits : bits;
        if (negative) prefix = "-";
    } else {
        const uint16_t bits = uint16_t(raw);
        const bool negative = isSigned && int16_t(bits) < 0;
        magnitude = negative ? uint32_t(0x10000 - bits) : bits;
        if (negative) prefix = "-";
    }
    std::string body = digitsOf(magnitude, radix, conv.type == 'X');
    if (conv.precision >= 0 && body.size() < size_t(conv.precision))
        body.insert(0, size_t(conv.precision) - body.size(), '0');
    if (conv.alternate && radix == 16 && magnitude != 0) prefix += conv.type == 'X' ? "0X" : "0x";
    emitField(out, conv, prefix, body);
}

} // namespace

int formatInto(LPSTR out, size_t size, LPCSTR format, std::span<const FormatArg> args) {
    Output o(out, size);
    if (!format) return o.finish();
    size_t next = 0;
    const auto take = [&]() -> FormatArg {
        return next < args.size() ? args[next++] : FormatArg();
    };

    for (const char* p = format; *p;) {
        if (*p != '%') {
            o.put(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            o.put(*p++);
            continue;
        }
        Conversion conv;
        for (;; ++p) {
            if (*p == '-')
                conv.left = true;
            else if (*p == '0')
                conv.zeroPad = true;
            else if (*p == '#')
                conv.alternate = true;
            else
                break;
        }
        conv.width = readNumber(p);
        if (*p == '.') {
            ++p;
            conv.precision = int(readNumber(p));
        }
        if (*p == 'l') {
            conv.isLong = true;
            ++p;
        } else if (*p == 'h') {
            ++p;
        }
        conv.type = *p;
        switch (conv.type) {
        case 'd':
        case 'i':
        case 'u':
        case 'x':
        case 'X': {
            const FormatArg a = take();
            emitNumber(o, conv, a.isNumber() ? a.number() : 0);
            break;
        }
        case 'c': {
            const FormatArg a = take();
            const char c = a.isNumber() ? char(a.number()) : '\0';
            // A zero character would end the text early, so only the field's padding is written
            // for it.
            if (c != '\0')
                emitField(o, conv, {}, std::string_view(&c, 1));
            else
                emitField(o, conv, {}, {});
            break;
        }
        case 's': {
            const FormatArg a = take();
            std::string_view s = a.isString() ? (a.text() ? a.text() : "(null)") : "";
            if (conv.precision >= 0 && s.size() > size_t(conv.precision))
                s = s.substr(0, size_t(conv.precision));
            emitField(o, conv, {}, s);
            break;
        }
        // This case must return, because the ++p after the switch would step over the terminator
        // and the loop would read past the format.
        case '\0':
            // A lone '%' at the end: copied, and the format ends.
            o.put(std::string_view(start, size_t(p - start)));
            return o.finish();
        // An unknown type takes no argument, so the next conversion still gets its own.
        default:
            o.put(conv.type);
            break;
        }
        ++p;
    }
    return o.finish();
}

} // namespace win
