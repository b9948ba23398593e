/*
 * Builds the JSON text in out_ piece by piece. Keys, values and opening brackets first pass
 * through beforeValue(), which writes the comma, line break and indentation they need, guided by
 * levels_ and afterKey_; open() pushes a level and close() pops it. Strings go through jsonText()
 * or jsonBytes(), which share the escaping rules and differ in how they treat bytes from 0x80 up.
 */
#include "tools/json_writer.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

void appendEscape(std::string& out, uint32_t c) {
    switch (c) {
    case '"':
        out += "\\\"";
        return;
    case '\\':
        out += "\\\\";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\r':
        out += "\\r";
        return;
    case '\t':
        out += "\\t";
        return;
    default:
        break;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\u%04x", unsigned(c));
    out += hex;
}

bool needsEscape(uint32_t c) {
    return c < 0x20 || c == '"' || c == '\\' || c == 0x7F;
}

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
size_t utf8Sequence(std::string_view s) {
    const auto byte = [&](size_t i) { return uint8_t(s[i]); };
    const uint8_t b = byte(0);
    size_t n = 0;
    // min is the smallest code point that needs n bytes, so that overlong forms are refused. C3 A9
    // starts with c = 3 and ends as 3 << 6 | 0x29 = 0xE9, which is above 0x80; E0 80 80 ends as 0,
    // below 0x800, and gives 0.
    uint32_t min = 0, c = 0;
    if (b < 0x80) return 1;
    // C0 and C1 could only start overlong forms, and a lead byte from F5 up would pass U+10FFFF.
    if (b >= 0xC2 && b <= 0xDF)
        n = 2, min = 0x80, c = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        n = 3, min = 0x800, c = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        n = 4, min = 0x10000, c = b & 0x07;
    else
        return 0;
    if (s.size() < n) return 0;
    for (size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(i) & 0x3F);
    }
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    return c < min || c > 0x10FFFF || surrogate ? 0 : n;
}

} // namespace

std::string jsonText(std::string_view utf8) {
    std::string out = "\"";
    while (!utf8.empty()) {
        const size_t n = utf8Sequence(utf8);
        if (n == 0) {
            // Only one byte is skipped, so decoding resumes at the very next one. E2 82 cut off at
            // the end of the text gives two replacements.
            out += "\\ufffd";
            utf8.remove_prefix(1);
            continue;
        }
        if (n == 1 && needsEscape(uint8_t(utf8[0])))
            appendEscape(out, uint8_t(utf8[0]));
        else
            out.append(utf8.substr(0, n));
        utf8.remove_prefix(n);
    }
    return out + "\"";
}

std::string jsonBytes(std::string_view latin1) {
    std::string out = "\"";
    for (const char ch : latin1) {
        const uint8_t c = uint8_t(ch);
        if (needsEscape(c) || c >= 0x80)
            appendEscape(out, c);
        else
            out.push_back(ch);
    }
    return out + "\"";
}

void JsonWriter::beforeValue() {
    // The key has already written the comma and the indentation, so its value follows on the same
    // line.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (levels_.back()) out_ += ",";
    levels_.back() = true;
    out_ += "\n" + std::string(2 * levels_.size(), ' ');
}

void JsonWriter::open(char bracket) {
    beforeValue();
    out_ += bracket;
    levels_.push_back(false);
}

void JsonWriter::close(char bracket) {
    assert(!levels_.empty() && !afterKey_);
    // An empty container closes on the line it opened, as {}. Otherwise the level is popped before
    // indenting, so that the bracket lines up with the line that opened it.
    const bool any = levels_.back();
    levels_.pop_back();
    if (any) out_ += "\n" + std::string(2 * levels_.size(), ' ');
    out_ += bracket;
}

JsonWriter& JsonWriter::beginObject() {
    open('{');
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    open('[');
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ += jsonText(name) + ": ";
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::text(std::string_view utf8) {
    beforeValue();
    out_ += jsonText(utf8);
    return *this;
}

JsonWriter& JsonWriter::bytes(std::string_view latin1) {
    beforeValue();
    out_ += jsonBytes(latin1);
    return *this;
}

JsonWriter& JsonWriter::integer(int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::number(double value) {
    // JSON has no infinity or NaN. This test precedes beforeValue() because null() calls that
    // itself, and a second call would add a stray comma.
    if (!std::isfinite(value)) return null();
    beforeValue();
    char text[32];
    // 17 significant digits always identify a double, so this is the fallback. 0.1 settles at one
    // digit; the sum 0.1 + 0.2 matches no shorter form and stays 0.30000000000000004.
    std::snprintf(text, sizeof text, "%.17g", value);
    // The shortest of the forms that read back as the same double.
    for (int digits = 1; digits < 17; ++digits) {
        char shorter[32];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
        if (std::strtod(shorter, nullptr) == value) {
            std::snprintf(text, sizeof text, "%s", shorter);
            break;
        }
    }
    out_ += text;
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ += "null";
    return *this;
}

std::string JsonWriter::str() const {
    return levels_.empty() ? out_ + "\n" : out_;
}

} // namespace tools
