/*
 * Walks a voice image's block chain and works out what the card would play: a listing, a report
 * per block, notes, and the total time and samples. findWriterSlip looks for a type-9 block whose
 * length is written 8 bytes short; its result is handed to describeImage, which keeps a running
 * playing state (loop, voice format, type-8 description) while the chain is walked and returns a
 * ChainSummary. summaryJson only writes that summary out and computes no times itself. Times are
 * whole microseconds until the end, so sums stay exact.
 */
#include "tools/voc_info.h"

#include "platform/card/sound_card.h"
#include "tools/json_writer.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tools {

namespace {

using voice::BlockType;

// Types that later cards' files use, which this driver steps over like any type from 8 on.
constexpr uint8_t kExtendedType = 8; // rate (16-bit time constant), pack code, mono or stereo
constexpr uint8_t kNewVoiceType = 9; // rate in Hz, bits, channels, sample format, then samples
// Bytes of fields after the block header. A type-8 or type-9 block shorter than its fields is
// listed by its size alone, so no field is read past its end.
constexpr uint32_t kExtendedFieldsSize = 4;
constexpr uint32_t kNewVoiceFieldsSize = 12;
// What SoX's type-9 length leaves out.
constexpr uint32_t kSlipBytes = 8;

// The result is cut at 511 characters. Text of open length, such as a block's contents in the
// listing, is therefore appended to the result with + and not passed through here.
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

// The rate of a period, as the program gives the rate of a time constant.
uint32_t rateOfPeriod(unsigned periodUs) {
    // Whole division, so the rate is rounded down: 125 us gives 8000 Hz and 90 us gives 11111 Hz.
    // The period must not be 0; those used here are at least 256 - 255 = 1.
    return 1000000u / periodUs;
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

// A text block's bytes for the listing, quoted, escaped and cut after kTextShown bytes.
std::string quotedText(const std::string& text, bool terminated) {
    std::string out = "\"";
    const size_t shown = std::min<size_t>(text.size(), kTextShown);
    for (size_t i = 0; i < shown; ++i) {
        const uint8_t c = uint8_t(text[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // Other control bytes and bytes from 0x7F up become \xNN, so a text from a file cannot
            // break the listing's line or reach the terminal as a control code.
            if (c >= 0x20 && c < 0x7F)
                out.push_back(char(c));
            else
                out += format("\\x%02x", c);
        }
    }
    out += "\"";
    if (shown < text.size())
        out += format(" ... cut here: %zu more bytes (--json shows them)", text.size() - shown);
    if (!terminated) out += " (no terminating zero)";
    return out;
}

// One note for every block of a kind: the first one's words, and how many there are.
struct KindNote {
    std::string first;
    unsigned count = 0;
    void add(std::string note) {
        // Only the first note's words are kept; the later ones are just counted, so a file with
        // thousands of such blocks still gives one line.
        if (count++ == 0) first = std::move(note);
    }
    // `one` and `more`: how the others are called, "such block" and "such blocks".
    void appendTo(std::vector<std::string>& notes, const char* one, const char* more) const {
        if (count == 0) return;
        // One block gives the first note unchanged, two add "(and 1 more ...)" with the singular
        // `one`, three add "(and 2 more ...)" with the plural `more`.
        notes.push_back(
            count == 1 ? first
                       : first + format(" (and %u more %s)", count - 1, count == 2 ? one : more));
    }
};

// A type-8 block's fields, for the voice block right after it.
struct Extended {
    bool stereo = false;
    uint32_t rate = 0; // Hz per channel
};

// What the card makes of a voice block that a type-8 block describes: mono at the voice block's
// own time constant, whatever the type-8 block says.
void noteExtended(uint32_t offset, const Extended& e, uint32_t played, KindNote& stereo,
                  KindNote& rate) {
    if (e.stereo) {
        // Both channels in turn, each sample at the played rate: so many times the length meant.
        const double longer = 2.0 * e.rate / played;
        // The band around 2 absorbs the rounding of both rates: stereo meant for 11025 Hz and
        // played at 11111 Hz gives 22050 / 11111 = 1.98, which is reported as twice. Meant for
        // 22050 Hz it gives 3.97 and is printed as a number.
        const std::string times = longer > 1.95 && longer < 2.05
                                      ? std::string("twice as long as meant")
                                      : format("%.2f times as long as meant", longer);
        stereo.add(format(
            "note: the voice block at offset %u holds stereo data at %u Hz (a type-8 block before "
            "it): an 8-bit mono card plays it as mono, both channels in turn at %u Hz, %s",
            offset, e.rate, played, times.c_str()));
    } else if (uint64_t(e.rate) * 100 < uint64_t(played) * 99 ||
               uint64_t(e.rate) * 100 > uint64_t(played) * 101) {
        // Reached only when the two rates differ by more than about one percent, since time
        // constants seldom hit a rate exactly: 8000 Hz against 8080 played is let pass, against
        // 8100 it is noted. The products are 64-bit, as a type-8 rate can reach 256000000 Hz and
        // would overflow 32 bits times 100.
        rate.add(format(
            "note: the voice block at offset %u is meant for %u Hz (a type-8 block before it): "
            "this driver plays it at its own time constant, %u Hz",
            offset, e.rate, played));
    }
}

std::string secondsText(uint64_t microseconds) {
    return format("%.3f s", double(microseconds) / 1e6);
}

// What the card's routine for a voice block's pack code is called in a note.
std::string outputName(uint8_t pack) {
    // Unlike packName, this gives one name to every code that plays as 8-bit, because the note
    // speaks of the card's routine and not of what the file says.
    switch (pack) {
    case 1:
    case 2:
    case 3:
        return "output of " + packName(pack);
    default:
        return "8-bit output";
    }
}

void writeField(JsonWriter& json, const BlockField& field) {
    json.key(field.key);
    // One branch for each kind of value a field can hold. An empty value becomes null, as for the
    // passes of an endless loop, and the last branch takes FileBytes, the raw bytes of a text
    // block.
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                json.null();
            else if constexpr (std::is_same_v<T, bool>)
                json.boolean(v);
            else if constexpr (std::is_same_v<T, int64_t>)
                json.number(v);
            else if constexpr (std::is_same_v<T, std::string>)
                json.text(v);
            else
                json.bytes(v.bytes);
        },
        field.value);
}

const char* chainEndName(voice::ChainEnd end) {
    switch (end) {
    case voice::ChainEnd::Terminator:
        return "terminator";
    case voice::ChainEnd::EndOfImage:
        return "end of file";
    case voice::ChainEnd::CutHeader:
        return "cut block header";
    case voice::ChainEnd::CutBlock:
        return "block beyond the end";
    }
    return "terminator";
}

// The card's sample period in microseconds for a voice block of `pack` (a continuation: of the
// voice block before it) at `timeConstant`, and for a silence block.
unsigned voicePeriodUs(uint8_t pack, uint8_t timeConstant) {
    // The starting values are those of pack code 1, so its case has nothing to set; codes 2 and 3
    // change the mode, and the rest change the kind.
    card::TransferKind kind = card::TransferKind::Adpcm;
    card::AdpcmMode mode = card::AdpcmMode::Bits4;
    switch (pack) {
    case 1:
        break;
    case 2:
        mode = card::AdpcmMode::Bits26;
        break;
    case 3:
        mode = card::AdpcmMode::Bits2;
        break;
    default:
        kind = card::TransferKind::Output8; // 8-bit, and every code that plays as 8-bit
        break;
    }
    // The longer period wins, which means the lower rate. Time constant 200 asks for 256 - 200 =
    // 56 us; if the card's minimum were 100 us, the block would play at 100 us, 10000 Hz. A result
    // other than 256 - timeConstant is how describeImage knows that the card holds the block back.
    return std::max(256u - timeConstant, card::minimumPeriodUs(kind, mode));
}

unsigned silencePeriodUs(uint8_t timeConstant) {
    return std::max(256u - timeConstant,
                    card::minimumPeriodUs(card::TransferKind::Silence, card::AdpcmMode::Bits4));
}

} // namespace

uint64_t decodedSamples(uint8_t pack, uint32_t bytes, bool continuation) {
    const unsigned codes = codesPerByte(pack);
    // Must come before the last line, where bytes - 1 would wrap round for an empty block.
    if (bytes == 0) return 0;
    if (codes == 1 || continuation) return uint64_t(bytes) * codes;
    // The first byte of an ADPCM voice block is the reference and counts as one sample itself; the
    // others hold `codes` samples each. 100 bytes at 4 bits give 1 + 99 * 2 = 199 samples, while a
    // continuation of 100 bytes has no reference and gives 200.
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
        // Codes 0 to 3 are handled above, so pack - 3 starts at 1: code 4 is one channel, code 5
        // two.
        if (pack <= uint8_t(voice::PackCode::LastMultiDac))
            return format("%d channel multi-DAC, played as 8 bits", pack - 3);
        return "unknown, played as 8 bits";
    }
}

std::optional<WriterSlip> findWriterSlip(const pc::Memory& memory, pc::FarPtr image,
                                         uint32_t imageLength, uint32_t firstBlock) {
    // The slip can only be told from a terminator in the image's last byte, because that is the
    // place the corrected block has to reach. The length test comes first, as imageLength - 1
    // would wrap round for an empty image.
    if (imageLength == 0 ||
        memory.read8(pc::hugeAdvance(image, imageLength - 1)) != uint8_t(BlockType::Terminator))
        return std::nullopt;
    const uint32_t terminator = imageLength - 1;
    std::optional<WriterSlip> slip;
    const voice::ChainCheck check =
        voice::walkChain(memory, image, imageLength, firstBlock, [&](const voice::ChainBlock& b) {
            // `end` is where the next block would start by the written length. A block at offset
            // 26 with 112 written ends at 26 + 4 + 112 = 142; if the terminator is at 150, the
            // missing 8 bytes fit exactly and the meant length is 120. The sums are 64-bit so that
            // a large offset cannot wrap, and the first block that fits is kept.
            const uint64_t end = uint64_t(b.offset) + voice::kBlockHeaderSize + b.header.length;
            const uint64_t meant = uint64_t(b.header.length) + kSlipBytes;
            if (!slip && b.header.type == kNewVoiceType && end + kSlipBytes == terminator &&
                meant <= voice::kMaxBlockLength)
                slip = WriterSlip{b.offset, b.header.length, uint32_t(meant)};
        });
    // A chain that already ends properly is believed as it stands, even if a block in it matched.
    // A zero among the 8 left-over bytes can stop the walk as a terminator too, but before the
    // last byte, so that does not count as a proper end and the slip is kept.
    const bool clean = check.end == voice::ChainEnd::EndOfImage ||
                       (check.end == voice::ChainEnd::Terminator && check.endOffset == terminator);
    return clean ? std::nullopt : slip;
}

// The walk's callback handles one block at a time and must see them in file order, because loops,
// continuations and type-8 blocks depend on what came before. Given a slip, the image is expected
// to carry the meant length already: the data size is taken from the length in memory, and only
// the reported length from slip->written.
ChainSummary describeImage(const pc::Memory& memory, pc::FarPtr image, uint32_t imageLength,
                           uint32_t firstBlock, const std::optional<WriterSlip>& slip) {
    ChainSummary summary;
    summary.slip = slip;
    const voice::VocHeader header = voice::readHeader(memory, image);
    summary.header = header;
    // The version word holds the major number in its high byte and the minor in its low one:
    // 0x010A is printed as 1.10.
    summary.lines.push_back(format("header: %u bytes, version %u.%02u, check word 0x%04x %s",
                                   header.headerSize, header.version >> 8, header.version & 0xFF,
                                   header.checkWord,
                                   header.hasValidCheckWord() ? "(valid)" : "(wrong)"));
    summary.lines.push_back("  offset  type                 length  contents");

    // Time in microseconds; the loop being passed, if any.
    uint64_t total = 0;
    uint64_t samples = 0;
    bool inLoop = false;
    uint16_t loopCount = 0;
    // Time and samples of a single pass, gathered by `play` since the last repeat start and
    // multiplied at the repeat end.
    uint64_t loopTime = 0;
    uint64_t loopSamples = 0;
    bool endless = false;
    // voicePack and voiceTc mean something only while this is set; a continuation borrows both.
    bool haveVoiceFormat = false;
    uint8_t voicePack = 0;
    uint8_t voiceTc = 0;

    bool runEnded = false; // an endless loop's pass played nothing: the driver ends the run there
    bool afterNewFormat = false; // a block of type 9 or above since the last voice block

    // Holds a type-8 block's description for the very next block only; the end of the callback
    // clears it after any block of another type.
    std::optional<Extended> extended;
    // Collected during the walk and added to the summary after it, so that each kind gives one
    // note with its count.
    KindNote newVoiceNote, stereoNote, rateNote, voiceCeilingNote, silenceCeilingNote;

    // Plays n samples of `period` microseconds; the time they take.
    auto play = [&](uint64_t n, unsigned period) -> uint64_t {
        // Blocks after the end of the run are still listed and reported, but add nothing to the
        // totals or the rates.
        if (runEnded) return 0;
        const uint32_t rate = rateOfPeriod(period);
        // Each rate is listed once, in the order in which it is first played; a block without
        // samples adds none.
        if (n > 0 &&
            std::find(summary.rates.begin(), summary.rates.end(), rate) == summary.rates.end())
            summary.rates.push_back(rate);
        const uint64_t us = n * period;
        total += us;
        samples += n;
        // One pass is counted twice over: in the totals as the first pass, and here as the amount
        // that the repeat end adds again for the other passes.
        if (inLoop) {
            loopTime += us;
            loopSamples += n;
        }
        return us;
    };

    const voice::ChainCheck check =
        voice::walkChain(memory, image, imageLength, firstBlock, [&](const voice::ChainBlock& b) {
            const pc::FarPtr at = pc::hugeAdvance(image, b.offset);
            // k counts from the block's type byte, so the fields after the 4-byte header start at
            // k = 4.
            auto byteAt = [&](uint32_t k) { return memory.read8(pc::hugeAdvance(at, k)); };
            auto wordAt = [&](uint32_t k) {
                return uint16_t(voice::readField(memory, pc::hugeAdvance(at, k), 2));
            };
            BlockReport block;
            block.offset = b.offset;
            block.type = b.header.type;
            block.kind = typeName(b.header.type);
            const uint32_t length = b.header.length;
            const bool slipped = slip && slip->offset == b.offset;
            block.length = slipped ? slip->written : length;
            std::vector<BlockField>& fields = block.fields;
            auto field = [&](const char* key, FieldValue value) {
                fields.push_back({key, std::move(value)});
            };
            // A field value has only a signed 64-bit number, so unsigned counts and sizes are
            // converted here in one place.
            auto integer = [](uint64_t v) { return FieldValue(int64_t(v)); };
            std::string& contents = block.contents;

            // The fields of a block that plays n samples at `period` (of `nominal` written).
            // The time they take once through.
            auto played = [&](uint64_t n, unsigned period, unsigned nominal,
                              const char* verb = "plays") {
                play(n, period);
                field("period_us", integer(period));
                field("played_rate_hz", integer(rateOfPeriod(period)));
                // The block's own time, once through: a loop around it does not multiply it here,
                // only in the totals.
                field("time_us", integer(n * period));
                if (period != nominal)
                    contents += format("; the card %s it at %u Hz", verb, rateOfPeriod(period));
                // Not play's result, which is 0 once the run has ended: the notes on a held-back
                // rate still need the block's own length.
                return n * period;
            };

            switch (BlockType(b.header.type)) {
            case BlockType::VoiceData: {
                const uint8_t tc = byteAt(voice::kTimeConstantOffset);
                const uint8_t pack = byteAt(voice::kPackCodeOffset);
                const uint32_t bytes = voice::voiceSampleCount(length);
                const uint64_t n = decodedSamples(pack, bytes, false);
                const uint32_t rate = voice::rateForTimeConstant(tc);
                contents = format("%u Hz (time constant %u), %s, %u bytes, %llu samples", rate, tc,
                                  packName(pack).c_str(), bytes, (unsigned long long)n);
                field("time_constant", integer(tc));
                field("rate_hz", integer(rate));
                field("pack", integer(pack));
                field("pack_name", packName(pack));
                field("bytes", integer(bytes));
                field("samples", integer(n));
                field("played", bytes > 0);
                const unsigned period = voicePeriodUs(pack, tc);
                if (extended && bytes > 0)
                    noteExtended(b.offset, *extended, rateOfPeriod(period), stereoNote, rateNote);
                // An empty voice block changes nothing: a continuation after it still takes its
                // format from the last voice block that held data.
                if (bytes > 0) {
                    afterNewFormat = false;
                    haveVoiceFormat = true;
                    voicePack = pack;
                    voiceTc = tc;
                    // At time constant 131 the nominal period is 256 - 131 = 125 us, so 8000
                    // samples last 1000000 us, one second, unless the card needs a longer period.
                    const uint64_t us = played(n, period, 256u - tc);
                    if (period != 256u - tc)
                        voiceCeilingNote.add(format(
                            "note: the voice block at offset %u is written for %u Hz (time "
                            "constant %u); the card's %s keeps %u Hz at most, so it plays at that "
                            "rate and lasts %s, not %s",
                            b.offset, rate, tc, outputName(pack).c_str(), rateOfPeriod(period),
                            secondsText(us).c_str(), secondsText(n * (256u - tc)).c_str()));
                }
                break;
            }
            case BlockType::Continuation: {
                field("bytes", integer(length));
                if (length == 0) {
                    contents = "nothing to play";
                    field("played", false);
                    field("samples", integer(0));
                } else if (haveVoiceFormat) {
                    // The `true` says that the data has no reference byte, so each byte counts in
                    // full.
                    const uint64_t n = decodedSamples(voicePack, length, true);
                    contents = format("%u bytes, %llu samples as the voice block before", length,
                                      (unsigned long long)n);
                    field("played", true);
                    field("samples", integer(n));
                    field("time_constant", integer(voiceTc));
                    field("pack", integer(voicePack));
                    played(n, voicePeriodUs(voicePack, voiceTc), 256u - voiceTc);
                } else if (afterNewFormat) {
                    // Told apart from the case below only to give the reason: here a block of type
                    // 9 or above has withdrawn the format, there no voice block with data has come
                    // yet.
                    contents = format(
                        "%u bytes, stepped over (it follows a block of type 9 or above)", length);
                    field("played", false);
                    field("samples", integer(0));
                } else {
                    contents =
                        format("%u bytes, stepped over (no voice block played before it)", length);
                    field("played", false);
                    field("samples", integer(0));
                }
                break;
            }
            case BlockType::Silence: {
                const uint16_t stored = wordAt(voice::kSilenceLengthOffset);
                const uint8_t tc = byteAt(voice::kSilenceTimeConstantOffset);
                // The block stores one less than it plays: 7999 means 8000 periods, which at 125
                // us is one second. A stored 0 is one period, so a silence block always takes some
                // time.
                const uint64_t periods = uint64_t(stored) + 1;
                const uint32_t rate = voice::rateForTimeConstant(tc);
                contents = format("%llu periods at %u Hz", (unsigned long long)periods, rate);
                field("periods", integer(periods));
                field("time_constant", integer(tc));
                field("rate_hz", integer(rate));
                const unsigned period = silencePeriodUs(tc);
                const uint64_t us = played(periods, period, 256u - tc, "times");
                if (period != 256u - tc)
                    silenceCeilingNote.add(format(
                        "note: the silence block at offset %u is written for %u Hz (time constant "
                        "%u); the card times a silence at %u Hz at most, so it lasts %s, not %s",
                        b.offset, rate, tc, rateOfPeriod(period), secondsText(us).c_str(),
                        secondsText(periods * (256u - tc)).c_str()));
                break;
            }
            case BlockType::Marker: {
                const uint16_t value = wordAt(voice::kMarkerValueOffset);
                contents = format("value %u", value);
                field("value", integer(value));
                break;
            }
            case BlockType::Text: {
                std::string text;
                bool terminated = false;
                // The text ends at its first zero, and bytes of the block behind that are not
                // shown. If the block runs out first, or is empty, `terminated` stays false and
                // the listing says so.
                for (uint32_t k = 0; k < length; ++k) {
                    const uint8_t c = byteAt(voice::kBlockHeaderSize + k);
                    if (c == 0) {
                        terminated = true;
                        break;
                    }
                    text.push_back(char(c));
                }
                contents = quotedText(text, terminated);
                field("text", FileBytes{text});
                field("terminated", terminated);
                break;
            }
            case BlockType::RepeatStart: {
                const uint16_t count = wordAt(voice::kRepeatCountOffset);
                // The count is the number of repeats after the first pass: 2 means three passes.
                // 0xFFFF is set apart as endless, so the largest finite count, 0xFFFE, gives 65535
                // passes.
                contents = count == 0xFFFF ? std::string("endless")
                                           : format("count %u (%u passes)", count, count + 1u);
                field("count", integer(count));
                field("endless", count == 0xFFFF);
                // The empty value is written as null, since an endless loop has no number of
                // passes.
                field("passes", count == 0xFFFF ? FieldValue() : integer(count + 1u));
                // Loops do not nest: a second start before an end drops what was gathered and
                // begins a new loop. After the end of the run no loop is opened any more.
                inLoop = !runEnded;
                loopCount = count;
                loopTime = 0;
                loopSamples = 0;
                break;
            }
            case BlockType::RepeatEnd: {
                bool endsRun = false;
                // A repeat end without an open loop is listed and otherwise ignored.
                if (inLoop && !runEnded) {
                    // An endless loop whose pass takes no time, for example one around nothing but
                    // a marker, would never get on. It stops the run instead, and the total up to
                    // here stays valid.
                    if (loopCount == 0xFFFF && loopTime == 0) {
                        runEnded = true;
                        endsRun = true;
                        contents = "a pass that plays nothing: the run ends here";
                    } else if (loopCount == 0xFFFF) {
                        endless = true;
                    } else {
                        // `play` has already counted the first pass, so only the repeats are
                        // added: a pass of 0.5 s with count 2 adds 1.0 s and makes 1.5 s in all. A
                        // count of 0 adds nothing.
                        total += loopTime * loopCount;
                        samples += loopSamples * loopCount;
                    }
                }
                field("ends_run", endsRun);
                inLoop = false;
                break;
            }
            default:
                if (b.header.type == kExtendedType && length >= kExtendedFieldsSize) {
                    // The offsets include the 4-byte header: a 16-bit time constant at 4, the pack
                    // code at 6 and the stereo flag at 7.
                    const uint16_t tc16 = wordAt(4);
                    const uint8_t pack = byteAt(6);
                    const bool stereo = byteAt(7) != 0;
                    // The constant counts samples of both channels together, so stereo halves the
                    // result. 33536 gives 256000000 / 32000 = 8000 Hz in mono; 49536 gives 16000,
                    // or 8000 Hz per channel in stereo. The divisor is at least 1, as a 16-bit
                    // value cannot reach 65536.
                    const uint32_t rate = 256000000u / (65536u - tc16) / (stereo ? 2 : 1);
                    extended = Extended{stereo, rate};
                    contents = format("%s, %u Hz, %s: for the voice block after it",
                                      stereo ? "stereo" : "mono", rate, packName(pack).c_str());
                    field("time_constant", integer(tc16));
                    field("rate_hz", integer(rate));
                    field("pack", integer(pack));
                    field("pack_name", packName(pack));
                    field("stereo", stereo);
                    break;
                }
                if (b.header.type == kNewVoiceType && length >= kNewVoiceFieldsSize) {
                    // The rate is a 32-bit number in Hz at offset 4, followed by the bits at 8,
                    // the channels at 9 and the format word at 10. The last four of the twelve
                    // field bytes are not read, but they are left out of the data size below.
                    const uint32_t rate =
                        uint32_t(voice::readField(memory, pc::hugeAdvance(at, 4), 4));
                    const uint8_t bits = byteAt(8), channels = byteAt(9);
                    const uint16_t code = wordAt(10);
                    const std::string holds =
                        format("%s, %u Hz, %u channel%s", newFormatName(code).c_str(), rate,
                               channels, channels == 1 ? "" : "s");
                    const uint32_t bytes = length - kNewVoiceFieldsSize;
                    contents = holds + format(", %u bytes: not played", bytes);
                    field("rate_hz", integer(rate));
                    field("bits", integer(bits));
                    field("channels", integer(channels));
                    field("format", integer(code));
                    field("format_name", newFormatName(code));
                    field("bytes", integer(bytes));
                    field("played", false);
                    if (slipped) {
                        // 8-bit mono data is what the card plays; it is the driver that does
                        // not take type 9.
                        const char* const why = bits == 8 && channels == 1
                                                    ? "this driver for an 8-bit mono card does "
                                                      "not play type 9"
                                                    : "this 8-bit mono card cannot play it";
                        // With 112 written and 120 meant, the report keeps `length` at 112, gives
                        // 120 here, and the texts speak of 8 bytes short.
                        field("length_meant", integer(slip->meant));
                        contents += format("; its length says %u, %u bytes short of the %u it "
                                           "holds, as SoX writes type 9",
                                           slip->written, slip->meant - slip->written, slip->meant);
                        summary.notes.push_back(format(
                            "note: the block of type 9 at offset %u holds %s, and its length says "
                            "%u bytes, %u short of the %u it holds, as SoX writes type 9: the "
                            "program refuses the file (\"Bad file data block! A block runs "
                            "beyond the end of the file.\"), and %s",
                            b.offset, holds.c_str(), slip->written, slip->meant - slip->written,
                            slip->meant, why));
                        // Set only for a slipped block. One with a proper length is stepped over
                        // and gets no more than a note, as the rest of the file can still play.
                        summary.cannotPlay = format(
                            "the block of type 9 at offset %u holds %s (its length written %u "
                            "bytes short, as SoX writes it): %s",
                            b.offset, holds.c_str(), slip->meant - slip->written, why);
                    } else {
                        newVoiceNote.add(format(
                            "note: the block of type 9 at offset %u holds %s: this driver for "
                            "an 8-bit mono card does not play type 9 and steps over it in silence",
                            b.offset, holds.c_str()));
                    }
                } else {
                    contents = format("%u bytes", length);
                    field("bytes", integer(length));
                }
                if (b.header.type >= kNewVoiceType) {
                    // A continuation after it is not played: it would be in the stepped-over
                    // format.
                    haveVoiceFormat = false;
                    afterNewFormat = true;
                }
                break;
            }
            // Cleared after the switch, because the voice data case above still has to read it. A
            // marker or a silence between a type-8 block and a voice block is enough to part them.
            if (b.header.type != kExtendedType) extended.reset();
            summary.lines.push_back(format("%8u  %3u %-15s %8u  ", block.offset, block.type,
                                           block.kind.c_str(), block.length) +
                                    contents);
            // Moved last, as the listing line above still reads the block.
            summary.blocks.push_back(std::move(block));
        });

    summary.end = check.end;
    summary.endOffset = check.endOffset;
    switch (check.end) {
    case voice::ChainEnd::Terminator:
        // Written here because the walk reports the end of the chain through `check`; its row has
        // neither a length nor contents.
        summary.lines.push_back(format("%8u    0 %-15s", check.endOffset, typeName(0)));
        break;
    case voice::ChainEnd::EndOfImage:
        summary.lines.push_back(
            format("%8u  (end of file: the chain ends without a terminator)", check.endOffset));
        break;
    // A cut header and a cut block body share one line in the listing; the JSON keeps them apart
    // through chainEndName.
    default:
        summary.lines.push_back(
            format("%8u  (a block runs beyond the end of the image)", check.endOffset));
        break;
    }
    // The order of the notes is fixed here and does not follow the file. A note on a slipped block
    // was added during the walk and so stands before these.
    voiceCeilingNote.appendTo(summary.notes, "voice block the card plays below its rate",
                              "voice blocks the card plays below their rate");
    silenceCeilingNote.appendTo(summary.notes, "silence block timed below its rate",
                                "silence blocks timed below their rate");
    newVoiceNote.appendTo(summary.notes, "block of type 9", "blocks of type 9");
    stereoNote.appendTo(summary.notes, "such block", "such blocks");
    rateNote.appendTo(summary.notes, "such block", "such blocks");
    summary.samples = samples;
    // With an endless loop both times stay unset, and the JSON takes its "endless" from that. The
    // sample count is given all the same, with the endless loop counted for one pass.
    if (!endless) {
        summary.microseconds = total;
        summary.seconds = double(total) / 1e6;
    }
    return summary;
}

// Raw input has no header, so null stands in its place and the other keys stay the same for a
// reader. The block fields follow the four common keys in the order in which describeImage added
// them.
std::string summaryJson(const ChainSummary& s, const std::string& name, uint64_t fileBytes,
                        bool raw) {
    JsonWriter json;
    json.beginObject();
    json.key("file").text(name);
    json.key("format").text(raw ? "raw" : "voc");
    json.key("bytes").number(fileBytes);
    json.key("header");
    if (raw) {
        json.null();
    } else {
        json.beginObject();
        json.key("size").number(s.header.headerSize);
        json.key("version").text(format("%u.%02u", s.header.version >> 8, s.header.version & 0xFF));
        json.key("version_word").number(s.header.version);
        json.key("check_word").number(s.header.checkWord);
        json.key("check_word_valid").boolean(s.header.hasValidCheckWord());
        json.endObject();
    }
    json.key("blocks").beginArray();
    for (const BlockReport& b : s.blocks) {
        json.beginObject();
        json.key("offset").number(b.offset);
        json.key("type").number(b.type);
        json.key("kind").text(b.kind);
        json.key("length").number(b.length);
        for (const BlockField& f : b.fields) writeField(json, f);
        json.endObject();
    }
    json.endArray();
    json.key("end").beginObject();
    json.key("offset").number(s.endOffset);
    json.key("kind").text(chainEndName(s.end));
    json.endObject();
    json.key("rates_hz").beginArray();
    for (uint32_t rate : s.rates) json.number(rate);
    json.endArray();
    json.key("samples").number(s.samples);
    json.key("endless").boolean(!s.microseconds);
    json.key("playing_time_us").numberOrNull(s.microseconds);
    json.key("playing_time_s").numberOrNull(s.seconds);
    json.key("notes").beginArray();
    for (const std::string& n : s.notes) json.text(n);
    json.endArray();
    json.endObject();
    return json.str();
}

} // namespace tools
