#include "tools/voc_info.h"

#include "voice/voc_chain.h"
#include "voice/voc_format.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tools {

namespace {

using voice::BlockType;

// Types that later cards' files use, which this driver steps over like any type from 8 on.
constexpr uint8_t kExtendedType = 8; // rate (16-bit time constant), pack code, mono or stereo
constexpr uint8_t kNewVoiceType = 9; // rate in Hz, bits, channels, sample format, then samples
constexpr uint32_t kExtendedFieldsSize = 4;
constexpr uint32_t kNewVoiceFieldsSize = 12;

std::string format(const char* fmt, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

unsigned codesPerByte(uint8_t pack) {
    switch (pack) {
    case 1:
        return 2; // 4-bit
    case 2:
        return 3; // 2.5 bits packed
    case 3:
        return 4; // 2-bit
    default:
        return 1; // 8-bit, and every code that plays as 8-bit
    }
}

const char* typeName(uint8_t type) {
    if (type == kExtendedType) return "extended";
    if (type == kNewVoiceType) return "new voice data";
    switch (BlockType(type)) {
    case BlockType::Terminator:
        return "terminator";
    case BlockType::VoiceData:
        return "voice data";
    case BlockType::Continuation:
        return "continuation";
    case BlockType::Silence:
        return "silence";
    case BlockType::Marker:
        return "marker";
    case BlockType::Text:
        return "text";
    case BlockType::RepeatStart:
        return "repeat start";
    case BlockType::RepeatEnd:
        return "repeat end";
    default:
        return "stepped over";
    }
}

// The sample formats a type-9 block names.
std::string newFormatName(uint16_t code) {
    switch (code) {
    case 0x0000:
        return "8-bit unsigned PCM";
    case 0x0001:
        return "ADPCM, 4 bits packed";
    case 0x0002:
        return "ADPCM, 2.5 bits packed";
    case 0x0003:
        return "ADPCM, 2 bits packed";
    case 0x0004:
        return "16-bit signed PCM";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "mu-law";
    case 0x0200:
        return "16-bit ADPCM, 4 bits packed";
    default:
        return format("sample format 0x%04x", code);
    }
}

// One note for every block of a kind: the first one's words, and how many there are.
struct KindNote {
    std::string first;
    unsigned count = 0;
    void add(std::string note) {
        if (count++ == 0) first = std::move(note);
    }
    void appendTo(std::vector<std::string>& notes, const char* more) const {
        if (count == 0) return;
        notes.push_back(count == 1 ? first : first + format(" (and %u more %s)", count - 1, more));
    }
};

// A type-8 block's fields, for the voice block right after it.
struct Extended {
    bool stereo = false;
    uint32_t rate = 0; // Hz per channel
};

// What the card makes of a voice block that a type-8 block describes: mono at the voice block's
// own time constant, whatever the type-8 block says.
void noteExtended(uint32_t offset, const Extended& e, uint8_t tc, KindNote& stereo,
                  KindNote& rate) {
    const uint32_t played = voice::rateForTimeConstant(tc);
    if (e.stereo) {
        // Both channels in turn, each sample at the played rate: so many times the length meant.
        const double longer = 2.0 * e.rate / played;
        const std::string times = longer > 1.95 && longer < 2.05
                                      ? std::string("twice as long as meant")
                                      : format("%.2f times as long as meant", longer);
        stereo.add(format(
            "note: the voice block at offset %u holds stereo data at %u Hz (a type-8 block before "
            "it): an 8-bit mono card plays it as mono, both channels in turn at %u Hz, %s",
            offset, e.rate, played, times.c_str()));
    } else if (uint64_t(e.rate) * 100 < uint64_t(played) * 99 ||
               uint64_t(e.rate) * 100 > uint64_t(played) * 101) {
        rate.add(format(
            "note: the voice block at offset %u is meant for %u Hz (a type-8 block before it): "
            "this driver plays it at its own time constant, %u Hz",
            offset, e.rate, played));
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
    case 0:
        return "8 bits unpacked";
    case 1:
        return "4 bits packed";
    case 2:
        return "2.5 bits packed";
    case 3:
        return "2 bits packed";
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
    summary.lines.push_back(format("header: %u bytes, version %u.%02u, check word 0x%04x %s",
                                   header.headerSize, header.version >> 8, header.version & 0xFF,
                                   header.checkWord,
                                   header.hasValidCheckWord() ? "(valid)" : "(wrong)"));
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
    bool afterNewFormat = false; // a block of type 9 or above since the last voice block

    std::optional<Extended> extended;
    KindNote newVoiceNote, stereoNote, rateNote;

    auto play = [&](uint64_t n, uint8_t tc) {
        if (runEnded) return;
        const uint32_t rate = voice::rateForTimeConstant(tc);
        if (n > 0 &&
            std::find(summary.rates.begin(), summary.rates.end(), rate) == summary.rates.end())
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
            auto wordAt = [&](uint32_t k) {
                return uint16_t(voice::readField(memory, pc::hugeAdvance(at, k), 2));
            };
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
                if (extended && bytes > 0)
                    noteExtended(b.offset, *extended, tc, stereoNote, rateNote);
                if (bytes > 0) {
                    afterNewFormat = false;
                    haveVoiceFormat = true;
                    voicePack = pack;
                    voiceTc = tc;
                    play(n, tc);
                }
                break;
            }
            case BlockType::Continuation: {
                if (length == 0) {
                    contents = "nothing to play";
                } else if (haveVoiceFormat) {
                    const uint64_t n = decodedSamples(voicePack, length, true);
                    contents = format("%u bytes, %llu samples as the voice block before", length,
                                      (unsigned long long)n);
                    play(n, voiceTc);
                } else if (afterNewFormat) {
                    contents = format(
                        "%u bytes, stepped over (it follows a block of type 9 or above)", length);
                } else {
                    contents =
                        format("%u bytes, stepped over (no voice block played before it)", length);
                }
                break;
            }
            case BlockType::Silence: {
                const uint16_t periods = wordAt(voice::kSilenceLengthOffset);
                const uint8_t tc = byteAt(voice::kSilenceTimeConstantOffset);
                contents = format("%u periods at %u Hz", unsigned(periods) + 1,
                                  voice::rateForTimeConstant(tc));
                play(uint64_t(periods) + 1, tc);
                break;
            }
            case BlockType::Marker:
                contents = format("value %u", wordAt(voice::kMarkerValueOffset));
                break;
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
                contents = count == 0xFFFF ? std::string("endless")
                                           : format("count %u (%u passes)", count, count + 1u);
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
                if (b.header.type == kExtendedType && length >= kExtendedFieldsSize) {
                    const uint16_t tc16 = wordAt(4);
                    const bool stereo = byteAt(7) != 0;
                    const uint32_t rate = 256000000u / (65536u - tc16) / (stereo ? 2 : 1);
                    extended = Extended{stereo, rate};
                    contents =
                        format("%s, %u Hz, %s: for the voice block after it",
                               stereo ? "stereo" : "mono", rate, packName(byteAt(6)).c_str());
                    break;
                }
                if (b.header.type == kNewVoiceType && length >= kNewVoiceFieldsSize) {
                    const uint32_t rate =
                        uint32_t(voice::readField(memory, pc::hugeAdvance(at, 4), 4));
                    const std::string holds =
                        format("%s, %u Hz, %u channel%s", newFormatName(wordAt(10)).c_str(), rate,
                               byteAt(9), byteAt(9) == 1 ? "" : "s");
                    contents =
                        holds + format(", %u bytes: not played", length - kNewVoiceFieldsSize);
                    newVoiceNote.add(format(
                        "note: the block of type 9 at offset %u holds %s: this driver for "
                        "an 8-bit mono card does not play type 9 and steps over it in silence",
                        b.offset, holds.c_str()));
                } else {
                    contents = format("%u bytes", length);
                }
                if (b.header.type >= kNewVoiceType) {
                    // A continuation after it is not played: it would be in the stepped-over
                    // format.
                    haveVoiceFormat = false;
                    afterNewFormat = true;
                }
                break;
            }
            if (b.header.type != kExtendedType) extended.reset();
            summary.lines.push_back(format("%8u  %3u %-15s %8u  %s", b.offset, b.header.type,
                                           typeName(b.header.type), length, contents.c_str()));
        });

    switch (check.end) {
    case voice::ChainEnd::Terminator:
        summary.lines.push_back(format("%8u    0 %-15s", check.endOffset, typeName(0)));
        break;
    case voice::ChainEnd::EndOfImage:
        summary.lines.push_back(
            format("%8u  (end of file: the chain ends without a terminator)", check.endOffset));
        break;
    default:
        summary.lines.push_back(
            format("%8u  (a block runs beyond the end of the image)", check.endOffset));
        break;
    }
    newVoiceNote.appendTo(summary.notes, "blocks of type 9");
    stereoNote.appendTo(summary.notes, "such blocks");
    rateNote.appendTo(summary.notes, "such blocks");
    summary.samples = samples;
    if (!endless) summary.seconds = total / 1e6;
    return summary;
}

} // namespace tools
