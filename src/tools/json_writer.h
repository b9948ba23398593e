// A JSON text written as it is built: objects, arrays and the values in them, indented by two
// spaces a level, one member or element a line.
//
// Strings come in two kinds. Text (names, notes) is UTF-8: valid sequences pass as they are and
// each byte of an invalid one becomes U+FFFD. Bytes (a text block's contents, which DOS programs
// wrote in their own code page) are one character per byte, 0x80 to 0xFF as U+0080 to U+00FF, so
// that a reader gets every byte back by encoding the string as Latin-1. In both, the quotation
// mark, the backslash and every control character are escaped, so the output is always valid
// JSON. Numbers are integers, or finite doubles written with enough digits to read back exactly.
//
// The caller keeps the structure right: a key before every value in an object, none in an array.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);

    JsonWriter& text(std::string_view utf8);
    JsonWriter& bytes(std::string_view latin1);
    template <std::integral T>
    JsonWriter& number(T value) {
        return integer(int64_t(value));
    }
    JsonWriter& number(double value);
    JsonWriter& boolean(bool value);
    JsonWriter& null();
    template <class T>
    JsonWriter& numberOrNull(const std::optional<T>& value) {
        return value ? number(*value) : null();
    }

    // The text so far, with a line break after the last value once every level is closed.
    std::string str() const;

private:
    JsonWriter& integer(int64_t value);
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    std::string out_;
    std::vector<bool> levels_; // per open level: whether it has a member yet
    bool afterKey_ = false;
};

// The characters of a JSON string for `s`, quotes included (as JsonWriter::text and ::bytes).
std::string jsonText(std::string_view utf8);
std::string jsonBytes(std::string_view latin1);

} // namespace tools
