// VOC files for the tool's tests, built block by block, and samples that tell their position
// apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tooltest {

class VocFile {
public:
    VocFile() {
        const char signature[] = "Creative Voice File";
        bytes_.assign(signature, signature + 19);
        for (uint8_t b : {0x1A, 26, 0, 0x0A, 0x01, 0x29, 0x11}) bytes_.push_back(b);
    }
    VocFile& voice(uint8_t tc, uint8_t pack, const std::vector<uint8_t>& samples) {
        header(1, uint32_t(samples.size() + 2));
        bytes_.push_back(tc);
        bytes_.push_back(pack);
        return append(samples);
    }
    VocFile& continuation(const std::vector<uint8_t>& samples) { return block(2, samples); }
    VocFile& silence(uint16_t periods, uint8_t tc) { return block(3, {uint8_t(periods), uint8_t(periods >> 8), tc}); }
    VocFile& marker(uint16_t value) { return block(4, {uint8_t(value), uint8_t(value >> 8)}); }
    VocFile& text(const std::string& s) {
        std::vector<uint8_t> body(s.begin(), s.end());
        body.push_back(0);
        return block(5, body);
    }
    VocFile& repeatStart(uint16_t count) { return block(6, {uint8_t(count), uint8_t(count >> 8)}); }
    VocFile& repeatEnd() { return block(7, {}); }
    // Type 8: a 16-bit time constant for the voice block after it, its pack code, mono or stereo.
    VocFile& extended(uint16_t timeConstant, uint8_t pack, bool stereo) {
        return block(8, {uint8_t(timeConstant), uint8_t(timeConstant >> 8), pack, uint8_t(stereo ? 1 : 0)});
    }
    // Type 9: rate in Hz, bits per sample, channels, sample format, 4 reserved bytes, then data.
    VocFile& newVoice(uint32_t rate, uint8_t bits, uint8_t channels, uint16_t format,
                      const std::vector<uint8_t>& data) {
        std::vector<uint8_t> body = {uint8_t(rate), uint8_t(rate >> 8), uint8_t(rate >> 16), uint8_t(rate >> 24),
                                     bits, channels, uint8_t(format), uint8_t(format >> 8), 0, 0, 0, 0};
        body.insert(body.end(), data.begin(), data.end());
        return block(9, body);
    }
    VocFile& block(uint8_t type, const std::vector<uint8_t>& body) {
        header(type, uint32_t(body.size()));
        return append(body);
    }
    VocFile& terminator() {
        bytes_.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    void header(uint8_t type, uint32_t length) {
        for (uint8_t b : {type, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16)}) bytes_.push_back(b);
    }
    VocFile& append(const std::vector<uint8_t>& v) {
        bytes_.insert(bytes_.end(), v.begin(), v.end());
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// Byte i is (i * 7 + seed) mod 251 + 1: never 0, and no two neighbours alike.
inline std::vector<uint8_t> pattern(size_t n, uint8_t seed = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7 + seed) % 251 + 1);
    return v;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<uint8_t> repeated(uint8_t value, size_t n) { return std::vector<uint8_t>(n, value); }

} // namespace tooltest
