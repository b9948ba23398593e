/*
 * Assembles a .VOC image in one growing byte vector, so the order of the calls is the order of the
 * bytes. A constructor lays down the header, then the block methods append to it and return the
 * builder, so that calls chain. Several of them only lay out their fields, low byte first, and
 * leave the type byte and length to block(). Nothing already written is changed later, so a false
 * length has to be given in the call that writes the block.
 */
#include "voc_builder.h"

namespace voctest {

namespace {
constexpr size_t kSignatureLength = 19;
constexpr uint8_t kEndOfText = 0x1A;
enum BlockType : uint8_t {
    kTerminator = 0,
    kVoice = 1,
    kContinuation = 2,
    kSilence = 3,
    kMarker = 4,
    kText = 5,
    kRepeatStart = 6,
    kRepeatEnd = 7,
    kExtended = 8,
    kNewVoice = 9
};
} // namespace

VocBuilder::VocBuilder(uint16_t headerSize) : VocBuilder(VocHeader{.headerSize = headerSize}) {}

VocBuilder::VocBuilder(const VocHeader& header) {
    bytes_.assign(header.signature.begin(), header.signature.end());
    // Cuts as well as pads, which keeps the fields after the signature at fixed offsets.
    bytes_.resize(kSignatureLength, 0);
    bytes_.push_back(kEndOfText);
    put(header.headerSize, 2);
    put(header.version, 2);
    // For version 0x010A the complement 0xFEF5 plus 0x1234 wraps to 0x1129.
    put(header.checkWord.value_or(checkWordFor(header.version)), 2);
    // Only ever grows: a header size below 26 stands in its field, but all 26 bytes stay.
    if (header.padded && bytes_.size() < header.headerSize)
        bytes_.resize(header.headerSize, header.padding);
}

void VocBuilder::put(uint32_t value, int width) {
    // Low byte first: 0x010A in two bytes becomes 0A 01. Bits above the width are dropped, so a
    // 3-byte length wraps past 0xFFFFFF.
    for (int i = 0; i < width; ++i) bytes_.push_back(uint8_t(value >> (8 * i)));
}

VocBuilder& VocBuilder::block(uint8_t type, const Bytes& body, std::optional<uint32_t> length) {
    bytes_.push_back(type);
    // A given length changes this field alone; the body is still written whole.
    put(length.value_or(uint32_t(body.size())), 3);
    return append(body);
}

VocBuilder& VocBuilder::voice(uint8_t timeConstant, uint8_t pack, const Bytes& samples) {
    bytes_.push_back(kVoice);
    // The time constant and pack code count too: 100 samples give a length of 102.
    put(uint32_t(samples.size() + 2), 3);
    bytes_.push_back(timeConstant);
    bytes_.push_back(pack);
    return append(samples);
}

VocBuilder& VocBuilder::continuation(const Bytes& samples) {
    return block(kContinuation, samples);
}

VocBuilder& VocBuilder::silence(uint16_t periods, uint8_t timeConstant) {
    return block(kSilence, {uint8_t(periods), uint8_t(periods >> 8), timeConstant});
}

VocBuilder& VocBuilder::marker(uint16_t value) {
    return block(kMarker, {uint8_t(value), uint8_t(value >> 8)});
}

VocBuilder& VocBuilder::markers(size_t n, uint16_t first) {
    for (size_t i = 0; i < n; ++i) marker(uint16_t(first + i));
    return *this;
}

VocBuilder& VocBuilder::text(const std::string& text) {
    Bytes body(text.begin(), text.end());
    body.push_back(0);
    return block(kText, body);
}

VocBuilder& VocBuilder::repeatStart(uint16_t count) {
    return block(kRepeatStart, {uint8_t(count), uint8_t(count >> 8)});
}

VocBuilder& VocBuilder::repeatEnd() {
    return block(kRepeatEnd, {});
}

VocBuilder& VocBuilder::extended(uint16_t timeConstant, uint8_t pack, bool stereo) {
    return block(kExtended, {uint8_t(timeConstant), uint8_t(timeConstant >> 8), pack,
                             uint8_t(stereo ? 1 : 0)});
}

VocBuilder& VocBuilder::newVoice(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t format,
                                 const Bytes& data, std::optional<uint32_t> length) {
    Bytes body = {uint8_t(rate),
                  uint8_t(rate >> 8),
                  uint8_t(rate >> 16),
                  uint8_t(rate >> 24),
                  bits,
                  channels,
                  uint8_t(format),
                  uint8_t(format >> 8),
                  0,
                  0,
                  0,
                  0};
    body.insert(body.end(), data.begin(), data.end());
    return block(kNewVoice, body, length);
}

VocBuilder& VocBuilder::newVoiceAsSoxWrites(uint32_t rate, uint8_t bits, uint8_t channels,
                                            uint16_t format, const Bytes& data) {
    constexpr uint32_t kFields = 12, kShort = 8;
    // With 100 data bytes the body holds 112 and the field says 104.
    return newVoice(rate, bits, channels, format, data, uint32_t(kFields + data.size() - kShort));
}

VocBuilder& VocBuilder::terminator() {
    // Goes around block(), which would add three length bytes.
    bytes_.push_back(kTerminator);
    return *this;
}

VocBuilder& VocBuilder::append(const Bytes& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

VocBuilder& VocBuilder::padTo(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
    return *this;
}

Bytes pattern(size_t n, uint8_t seed) {
    Bytes v(n);
    // The values run from 1 to 251 and repeat every 251 bytes, so data shifted by a power of two
    // does not match itself.
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7 + seed) % 251 + 1);
    return v;
}

} // namespace voctest
