/*
 * Assembles a voice file in one growing byte vector. The constructor puts the header there, so the
 * vector's size is the next block's offset from the start. The block methods go through beginBlock
 * for the type and length and then append their body; each returns the writer, so calls can be
 * chained.
 */
#include "tools/samplegen/voc_writer.h"

#include <stdexcept>
#include <string>

namespace samplegen {

using voice::BlockType;

VocWriter::VocWriter() {
    bytes_.assign(voice::kSignature, voice::kSignature + voice::kSignatureLength);
    bytes_.push_back(voice::kEndOfText);
    put16(uint16_t(voice::kHeaderSize));
    put16(voice::kVersion);
    put16(voice::checkWordFor(voice::kVersion));
}

void VocWriter::put16(uint16_t value) {
    bytes_.push_back(uint8_t(value));
    bytes_.push_back(uint8_t(value >> 8));
}

// The length is checked before the first byte is pushed, so a refused block leaves bytes_ as it
// was. The caller must then append exactly `length` bytes, or a reader looks for the next block in
// the wrong place.
void VocWriter::beginBlock(BlockType type, size_t length, const char* what) {
    if (length > voice::kMaxBlockLength)
        throw std::invalid_argument(std::string(what) + " block of " + std::to_string(length) +
                                    " bytes does not fit a 24-bit length");
    bytes_.push_back(uint8_t(type));
    // Lowest byte first: a length of 0x012345 is stored as 45 23 01.
    for (unsigned shift = 0; shift < 24; shift += 8) bytes_.push_back(uint8_t(length >> shift));
}

VocWriter& VocWriter::voice(uint8_t timeConstant, voice::PackCode pack,
                            std::span<const uint8_t> data) {
    beginBlock(BlockType::VoiceData, data.size() + voice::kVoiceFieldsSize, "voice data");
    bytes_.push_back(timeConstant);
    bytes_.push_back(uint8_t(pack));
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

VocWriter& VocWriter::continuation(std::span<const uint8_t> data) {
    beginBlock(BlockType::Continuation, data.size(), "continuation");
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
}

VocWriter& VocWriter::silence(uint32_t periods, uint8_t timeConstant) {
    if (periods < 1 || periods > 0x10000)
        throw std::invalid_argument("silence of " + std::to_string(periods) +
                                    " periods: a silence block holds 1 to 65536");
    beginBlock(BlockType::Silence, 3, "silence");
    // 65536 periods are stored as 0xFFFF, the most that 16 bits hold, and one period as 0.
    put16(uint16_t(periods - 1)); // the card's silence command counts periods - 1
    bytes_.push_back(timeConstant);
    return *this;
}

VocWriter& VocWriter::marker(uint16_t value) {
    beginBlock(BlockType::Marker, 2, "marker");
    put16(value);
    return *this;
}

VocWriter& VocWriter::text(std::string_view text) {
    if (text.find('\0') != std::string_view::npos)
        throw std::invalid_argument("text block with a zero byte inside its text");
    beginBlock(BlockType::Text, text.size() + 1, "text");
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
}

VocWriter& VocWriter::repeatStart(uint16_t count) {
    beginBlock(BlockType::RepeatStart, 2, "repeat start");
    put16(count);
    return *this;
}

VocWriter& VocWriter::repeatEnd() {
    beginBlock(BlockType::RepeatEnd, 0, "repeat end");
    return *this;
}

std::vector<uint8_t> VocWriter::finish() const {
    // The terminator goes on a copy, so the writer can take more blocks and be finished again.
    std::vector<uint8_t> file = bytes_;
    file.push_back(uint8_t(BlockType::Terminator));
    return file;
}

} // namespace samplegen
