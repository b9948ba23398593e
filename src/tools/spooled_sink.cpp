/*
 * Keeps rendered samples in a temporary file until the whole take is known, then copies them out
 * as raw bytes or as a WAV. While writing, it records runs of equal sample rate, which later
 * decide whether the WAV can hold the samples at their own rate or must be converted to a common
 * one. Both output methods rewind the spool first and read it in pieces, so memory use stays small
 * however long the take is.
 */
#include "tools/spooled_sink.h"

#include <cerrno>
#include <cstring>

#include "platform/audio/sample_convert.h"
#include "platform/audio/wav_file.h"
#include "platform/win/replacing_file.h"
#include "tools/output_files.h"

namespace tools {

namespace {
constexpr size_t kPiece = 1 << 16;
constexpr char kSpoolError[] = "cannot keep the rendered samples in a temporary file";
} // namespace

std::unique_ptr<SpooledSink> SpooledSink::create(std::string& error) {
    std::FILE* file = std::tmpfile();
    if (!file) {
        error = std::string(kSpoolError) + ": " + std::strerror(errno);
        return nullptr;
    }
    // The buffer has to be set before any other operation on the stream.
    std::setvbuf(file, nullptr, _IOFBF, kPiece);
    return std::unique_ptr<SpooledSink>(new SpooledSink(file));
}

SpooledSink::~SpooledSink() {
    if (file_) std::fclose(file_);
}

void SpooledSink::write(const uint8_t* samples, size_t count, uint32_t rateHz, pc::Nanoseconds) {
    if (count == 0) return;
    // Nothing is returned from here, so a failed write is remembered and makes rewind() refuse
    // later.
    if (std::fwrite(samples, 1, count, file_) != count) failed_ = true;
    samples_ += count;
    // Neighbouring writes at one rate merge: 100 and 50 samples at 8000 Hz, then 30 at 11025 Hz,
    // leave two runs, of 150 and 30.
    if (runs_.empty() || runs_.back().rateHz != rateHz) runs_.push_back({0, rateHz});
    runs_.back().count += count;
}

uint32_t SpooledSink::wavRate() const {
    if (runs_.empty()) return kMixedRateWav;
    for (const RateRun& run : runs_)
        if (run.rateHz != runs_.front().rateHz) return kMixedRateWav;
    return runs_.front().rateHz;
}

// Flushing first brings out errors in data still buffered, before anything is read back.
bool SpooledSink::rewind() { return !failed_ && std::fflush(file_) == 0 && std::fseek(file_, 0, SEEK_SET) == 0; }

bool SpooledSink::readBack(uint8_t* out, size_t count) { return std::fread(out, 1, count, file_) == count; }

std::string SpooledSink::writeRaw(const std::string& path) {
    if (!rewind()) return kSpoolError;
    win::ReplacingFile out;
    if (const int err = out.open(path)) return "cannot write " + path + ": " + std::strerror(err);
    std::vector<uint8_t> piece(kPiece);
    // 150000 samples go out as pieces of 65536, 65536 and 18928.
    for (uint64_t left = samples_; left > 0;) {
        const size_t n = size_t(std::min<uint64_t>(left, kPiece));
        if (!readBack(piece.data(), n)) return kSpoolError;
        if (const int err = writeAll(out.fd(), piece.data(), n)) return "cannot write " + path + ": " + std::strerror(err);
        left -= n;
    }
    // Commit comes last, so an error on the way returns without reaching it.
    if (const int err = out.commit()) return "cannot write " + path + ": " + std::strerror(err);
    return {};
}

std::string SpooledSink::writeWav(const std::string& path) {
    if (!rewind()) return kSpoolError;
    std::vector<uint8_t> piece(kPiece);
    const uint32_t rate = wavRate();
    // wavRate() gives kMixedRateWav for mixed rates, for an empty spool and for a single rate
    // equal to it. The empty spool is sent this way and yields a WAV without samples; the others
    // go through the sink below.
    if (rate != kMixedRateWav || runs_.empty()) {
        // One rate: the bytes as played, unchanged.
        audio::Opened<audio::WavWriter> writer = audio::WavWriter::create(path, rate);
        if (!writer) return writer.error;
        std::vector<float> frames(kPiece);
        for (uint64_t left = samples_; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, kPiece));
            if (!readBack(piece.data(), n)) return kSpoolError;
            audio::toFloat(piece.data(), n, frames.data());
            writer.value->put(frames.data(), n);
            left -= n;
        }
        return writer.value->commit();
    }
    audio::Opened<audio::WavFileSink> sink = audio::WavFileSink::create(path, kMixedRateWav);
    if (!sink) return sink.error;
    pc::Nanoseconds time = 0;
    for (const RateRun& run : runs_) {
        for (uint64_t left = run.count; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, kPiece));
            if (!readBack(piece.data(), n)) return kSpoolError;
            sink.value->write(piece.data(), n, run.rateHz, time);
            // The clock is rebuilt from sample counts, as the times given to write() are not kept.
            // A full piece at 8000 Hz advances it by 8.192 s.
            time += pc::Nanoseconds(double(n) * 1e9 / run.rateHz);
            left -= n;
        }
    }
    return sink.value->commit();
}

} // namespace tools
