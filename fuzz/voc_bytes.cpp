#include "voc_bytes.h"

#include "voice/voice_buffer.h"

#include <algorithm>

namespace fuzz {

namespace {
constexpr char kSignature[] = "Creative Voice File";
constexpr size_t kSignatureLength = sizeof(kSignature) - 1;
constexpr uint16_t kVersion = 0x010A;
constexpr uint16_t kCheckBase = 0x1233;
constexpr size_t kHeaderBytes = 26;
constexpr size_t kHeaderSizeField = 20;

void putLittle(std::vector<uint8_t>& out, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * i)));
}
} // namespace

VocBuilder::VocBuilder(uint16_t headerSize) {
    bytes_.assign(kSignature, kSignature + kSignatureLength);
    bytes_.push_back(0x1A);
    putLittle(bytes_, headerSize, 2);
    putLittle(bytes_, kVersion, 2);
    putLittle(bytes_, uint16_t(kCheckBase - kVersion), 2);
    padTo(headerSize);
}

VocBuilder& VocBuilder::block(uint8_t type, std::span<const uint8_t> body, int64_t length) {
    bytes_.push_back(type);
    putLittle(bytes_, uint32_t(length < 0 ? int64_t(body.size()) : length), 3);
    bytes_.insert(bytes_.end(), body.begin(), body.end());
    return *this;
}

VocBuilder& VocBuilder::voice(uint8_t timeConstant, uint8_t pack,
                              std::span<const uint8_t> samples) {
    std::vector<uint8_t> body{timeConstant, pack};
    body.insert(body.end(), samples.begin(), samples.end());
    return block(1, body);
}

VocBuilder& VocBuilder::continuation(std::span<const uint8_t> samples) {
    return block(2, samples);
}

VocBuilder& VocBuilder::silence(uint16_t periods, uint8_t timeConstant) {
    const uint8_t body[] = {uint8_t(periods), uint8_t(periods >> 8), timeConstant};
    return block(3, body);
}

VocBuilder& VocBuilder::marker(uint16_t value) {
    const uint8_t body[] = {uint8_t(value), uint8_t(value >> 8)};
    return block(4, body);
}

VocBuilder& VocBuilder::text(const std::string& text) {
    std::vector<uint8_t> body(text.begin(), text.end());
    body.push_back(0);
    return block(5, body);
}

VocBuilder& VocBuilder::repeatStart(uint16_t count) {
    const uint8_t body[] = {uint8_t(count), uint8_t(count >> 8)};
    return block(6, body);
}

VocBuilder& VocBuilder::repeatEnd() {
    return block(7, {});
}

VocBuilder& VocBuilder::terminator() {
    bytes_.push_back(0);
    return *this;
}

VocBuilder& VocBuilder::padTo(size_t size) {
    if (bytes_.size() < size) bytes_.resize(size, 0);
    return *this;
}

std::vector<uint8_t> patternSamples(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t((i * 7 + seed) % 251 + 1);
    return v;
}

VocChain readVocChain(std::span<const uint8_t> file) {
    VocChain chain;
    if (file.size() < kHeaderBytes) {
        chain.stop = ChainStop::FirstBeyond;
        return chain;
    }
    chain.headerSize = uint16_t(file[kHeaderSizeField] | file[kHeaderSizeField + 1] << 8);
    uint64_t at = chain.headerSize;
    if (at > file.size()) {
        chain.stop = ChainStop::FirstBeyond;
        return chain;
    }
    while (at < file.size()) {
        const uint8_t type = file[at];
        if (type == 0) {
            chain.stop = ChainStop::Terminator;
            return chain;
        }
        if (at + 4 > file.size()) {
            chain.stop = ChainStop::CutHeader;
            return chain;
        }
        const uint32_t length = uint32_t(file[at + 1] | file[at + 2] << 8 | file[at + 3] << 16);
        if (at + 4 + length > file.size()) {
            chain.stop = ChainStop::CutBlock;
            return chain;
        }
        chain.blocks.push_back({uint32_t(at), type, length});
        at += 4 + uint64_t(length);
    }
    chain.stop = ChainStop::EndOfFile;
    return chain;
}

uint32_t vocFieldBytes(uint8_t type) {
    switch (type) {
    case 1: return 2;
    case 3: return 3;
    case 4: return 2;
    case 6: return 2;
    default: return 0;
    }
}

const char* vocRefusal(std::span<const uint8_t> file, const VocChain& chain) {
    if (file.size() < kHeaderBytes) return voice::kHeaderCut;
    const auto word = [&](size_t at) { return uint16_t(file[at] | file[at + 1] << 8); };
    if (uint16_t(kCheckBase - word(22)) != word(24)) return voice::kBadHeader;
    if (chain.stop == ChainStop::FirstBeyond) return voice::kFirstBlockBeyond;
    if (!chain.fits()) return voice::kBlockCut;
    const bool tooShort = std::any_of(chain.blocks.begin(), chain.blocks.end(), [](const VocBlock& b) {
        return b.length < vocFieldBytes(b.type);
    });
    return tooShort ? voice::kBlockTooShort : nullptr;
}

} // namespace fuzz
