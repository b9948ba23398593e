#include "tools/voc_info.h"

#include <algorithm>
#include <cstdio>

#include "voice/voc_chain.h"
#include "voice/voc_format.h"

namespace tools {

namespace {

using voice::BlockType;

std::string format(const char* fmt, auto... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

unsigned codesPerByte(uint8_t pack) {
    switch (pack) {
    case 1: return 2; // 4-bit
    case 2: return 3; // 2.6-bit
    case 3: return 4; // 2-bit
    default: return 1; // 8-bit, and every code that plays as 8-bit
    }
}

const char* typeName(uint8_t type) {
    switch (BlockType(type)) {
    case BlockType::Terminator: return "terminator";
    case BlockType::VoiceData: return "voice data";
    case BlockType::Continuation: return "continuation";
    case BlockType::Silence: return "silence";
    case BlockType::Marker: return "marker";
    case BlockType::Text: return "text";
    case BlockType::RepeatStart: return "repeat start";
    case BlockType::RepeatEnd: return "repeat end";
    default: return "stepped over";
    }
}

} // namespace

uint64_t decodedSamples(uint8_t pack, uint32_t bytes, bool continuation) {
    const unsigned codes = codesPerByte(pack);
    if (bytes == 0) return 0;
    if (codes == 1 || continuation) return uint64_t(bytes) * codes;
    return 1 + uint64_t(bytes - 1) * codes;
}

std::string packName(uint8_t pack) {
    switch (pack) {
    case 0: return "8 bits unpacked";
    case 1: return "4 bits packed";
    case 2: return "2.5 bits packed";
    case 3: return "2 bits packed";
    default:
        if (pack <= uint8_t(voice::PackCode::LastMultiDac))
            return format("%d channel multi-DAC, played as 8 bits", pack - 3);
        return "unknown, played as 8 bits";
    }
}

ChainSummary describeImage(const pc::Memory& memory, pc::FarPtr image, uint32_t imageLength,
                           uint32_t firstBlock) {
    ChainSummary summary;
    const voice::VocHeader header = voice::readHeader(memory, image);
    summary.lines.push_back(format("header: %u bytes, version %u.%02u, check word %04x %s",
                                   header.headerSize, header.version >> 8, header.version & 0xFF,
                                   header.checkWord, header.hasValidCheckWord() ? "(valid)" : "(wrong)"));
    summary.lines.push_back("  offset  type                 length  contents");

    // Time in microseconds; the loop being passed, if any.
    double total = 0;
    uint64_t samples = 0;
    bool inLoop = false;
    uint16_t loopCount = 0;
    double loopTime = 0;
    uint64_t loopSamples = 0;
    bool endless = false;
    bool haveVoiceFormat = false;
    uint8_t voicePack = 0;
    uint8_t voiceTc = 0;

    bool runEnded = false; // an endless loop's pass played nothing: the driver ends the run there

    auto play = [&](uint64_t n, uint8_t tc) {
        if (runEnded) return;
        const uint32_t rate = voice::rateForTimeConstant(tc);
        if (n > 0 && std::find(summary.rates.begin(), summary.rates.end(), rate) == summary.rates.end())
            summary.rates.push_back(rate);
        const double us = double(n) * (256 - tc);
        total += us;
        samples += n;
        if (inLoop) {
            loopTime += us;
            loopSamples += n;
        }
    };

    const voice::ChainCheck check =
        voice::walkChain(memory, image, imageLength, firstBlock, [&](const voice::ChainBlock& b) {
            const pc::FarPtr at = pc::hugeAdvance(image, b.offset);
            auto byteAt = [&](uint32_t k) { return memory.read8(pc::hugeAdvance(at, k)); };
            auto wordAt = [&](uint32_t k) { return uint16_t(voice::readField(memory, pc::hugeAdvance(at, k), 2)); };
            std::string contents;
            const uint32_t length = b.header.length;
            switch (BlockType(b.header.type)) {
            case BlockType::VoiceData: {
                const uint8_t tc = byteAt(voice::kTimeConstantOffset);
                const uint8_t pack = byteAt(voice::kPackCodeOffset);
                const uint32_t bytes = voice::voiceSampleCount(length);
                const uint64_t n = decodedSamples(pack, bytes, false);
                contents = format("%u Hz (time constant %u), %s, %u bytes, %llu samples",
                                  voice::rateForTimeConstant(tc), tc, packName(pack).c_str(), bytes,
                                  (unsigned long long)n);
                if (bytes > 0) {
                    haveVoiceFormat = true;
                    voicePack = pack;
                    voiceTc = tc;
                    play(n, tc);
                }
                break;
            }
            case BlockType::Continuation: {
                if (haveVoiceFormat && length > 0) {
                    const uint64_t n = decodedSamples(voicePack, length, true);
                    contents = format("%u bytes, %llu samples as the voice block before", length,
                                      (unsigned long long)n);
                    play(n, voiceTc);
                } else {
                    contents = format("%u bytes, stepped over (no voice block before it)", length);
                }
                break;
            }
            case BlockType::Silence: {
                const uint16_t periods = wordAt(voice::kSilenceLengthOffset);
                const uint8_t tc = byteAt(voice::kSilenceTimeConstantOffset);
                contents = format("%u periods at %u Hz", unsigned(periods) + 1, voice::rateForTimeConstant(tc));
                play(uint64_t(periods) + 1, tc);
                break;
            }
            case BlockType::Marker: contents = format("value %u", wordAt(voice::kMarkerValueOffset)); break;
            case BlockType::Text: {
                std::string text;
                for (uint32_t k = 0; k < length && text.size() < 60; ++k) {
                    const uint8_t c = byteAt(voice::kBlockHeaderSize + k);
                    if (c == 0) break;
                    text.push_back(c >= 0x20 && c < 0x7F ? char(c) : '.');
                }
                contents = "\"" + text + "\"";
                break;
            }
            case BlockType::RepeatStart: {
                const uint16_t count = wordAt(voice::kRepeatCountOffset);
                contents = count == 0xFFFF ? std::string("endless") : format("count %u (%u passes)", count, count + 1u);
                inLoop = !runEnded;
                loopCount = count;
                loopTime = 0;
                loopSamples = 0;
                break;
            }
            case BlockType::RepeatEnd:
                if (inLoop && !runEnded) {
                    if (loopCount == 0xFFFF && loopTime == 0) {
                        runEnded = true;
                        contents = "a pass that plays nothing: the run ends here";
                    } else if (loopCount == 0xFFFF) {
                        endless = true;
                    } else {
                        total += loopTime * loopCount;
                        samples += loopSamples * loopCount;
                    }
                }
                inLoop = false;
                break;
            default:
                contents = format("%u bytes", length);
                haveVoiceFormat = false; // a continuation after it is not played
                break;
            }
            summary.lines.push_back(format("%8u  %3u %-15s %8u  %s", b.offset, b.header.type,
                                           typeName(b.header.type), length, contents.c_str()));
        });

    switch (check.end) {
    case voice::ChainEnd::Terminator:
        summary.lines.push_back(format("%8u    0 %-15s", check.endOffset, typeName(0)));
        break;
    case voice::ChainEnd::EndOfImage:
        summary.lines.push_back(format("%8u  (end of file: the chain ends without a terminator)", check.endOffset));
        break;
    default:
        summary.lines.push_back(format("%8u  (a block runs beyond the end of the image)", check.endOffset));
        break;
    }
    summary.samples = samples;
    if (!endless) summary.seconds = total / 1e6;
    return summary;
}

} // namespace tools
