// .VOC files as byte vectors, built block by block, for the tests, fuzz targets and benchmarks.
//
// Layout: a header (the 19-character signature text, 0x1A, then the little-endian header size,
// version and check word: 26 bytes, padded up to the header size when that is larger), then
// blocks of a type byte and, for every type but the terminator 0, a 24-bit little-endian length
// of the bytes that follow. Offsets are in bytes from the file's first byte.
//
// The builder knows the format from its description, not from the program's code, so that a
// test built with it checks the program's reading and writing rather than restating it. It
// writes whatever it is asked to: bad headers, lengths that say more or less than the body, cut
// blocks, a terminator anywhere. Block bodies take their fields as they are stored (a time
// constant, a pack code, a period count less one is the caller's to give).
//
// Left out: any check of what it builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voctest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kHeaderSize = 26;
inline constexpr uint16_t kVersion = 0x010A; // 1.10, what the program writes

// The header's fields; the defaults give the header this program writes.
struct VocHeader {
    std::string signature = "Creative Voice File"; // cut or padded with zeros to 19 characters
    uint16_t headerSize = kHeaderSize;
    uint16_t version = kVersion;
    std::optional<uint16_t> checkWord =
        std::nullopt; // the version's own (~version + 0x1234) unless given
    // Bytes 26 up to the header size are this byte; without padding the first block follows
    // byte 25 whatever the header size says.
    bool padded = true;
    uint8_t padding = 0;
};

// The check word that goes with a version: its complement plus 0x1234.
constexpr uint16_t checkWordFor(uint16_t version) {
    return uint16_t(~version + 0x1234);
}

class VocBuilder {
public:
    VocBuilder() : VocBuilder(VocHeader{}) {}
    // The written header with another header size, padded with zeros up to it.
    explicit VocBuilder(uint16_t headerSize);
    explicit VocBuilder(const VocHeader& header);

    // Type 1: time constant, pack code, then the samples (for ADPCM, the reference byte first).
    VocBuilder& voice(uint8_t timeConstant, uint8_t pack, const Bytes& samples);
    // Type 2: data in the format of the voice block before it.
    VocBuilder& continuation(const Bytes& samples);
    // Type 3: the stored period count (one less than the periods of silence), time constant.
    VocBuilder& silence(uint16_t periods, uint8_t timeConstant);
    // Type 4.
    VocBuilder& marker(uint16_t value);
    // `n` markers in a row, valued first, first + 1, ...
    VocBuilder& markers(size_t n, uint16_t first = 1);
    // Type 5: the text and its terminating zero.
    VocBuilder& text(const std::string& text);
    // Type 6: the count of repeats (0xFFFF endless); type 7 ends the loop.
    VocBuilder& repeatStart(uint16_t count);
    VocBuilder& repeatEnd();
    // Type 8: a 16-bit time constant for the voice block after it, its pack code, mono or stereo.
    VocBuilder& extended(uint16_t timeConstant, uint8_t pack, bool stereo);
    // Type 9: rate in Hz, bits per sample, channels, sample format, 4 reserved bytes, the data.
    // The length field says `length`, else the body's size.
    VocBuilder& newVoice(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t format,
                         const Bytes& data, std::optional<uint32_t> length = {});
    // Type 9 as SoX writes it (its 16-bit files): the length field says 8 bytes less than the
    // body holds. SoX ends such a file with the terminator right after the data.
    VocBuilder& newVoiceAsSoxWrites(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t format,
                                    const Bytes& data);
    // Any type byte with any body; the length field says `length`, else the body's size.
    VocBuilder& block(uint8_t type, const Bytes& body, std::optional<uint32_t> length = {});
    template <size_t N>
    VocBuilder& block(uint8_t type, const uint8_t (&body)[N], std::optional<uint32_t> length = {}) {
        return block(type, Bytes(body, body + N), length);
    }
    VocBuilder& terminator();
    // Bytes as they are: a cut block header, a stray type byte.
    VocBuilder& append(const Bytes& bytes);
    // Zero bytes up to `size`, so that the next block lands where a case wants it.
    VocBuilder& padTo(size_t size);

    const Bytes& bytes() const { return bytes_; }
    size_t size() const { return bytes_.size(); }

private:
    void put(uint32_t value, int width);
    Bytes bytes_;
};

// Samples that tell their position apart and are never 0: byte i is (i * 7 + seed) mod 251 + 1.
Bytes pattern(size_t n, uint8_t seed = 0);

} // namespace voctest
