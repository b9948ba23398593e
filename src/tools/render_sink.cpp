#include "tools/render_sink.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/audio/sample_convert.h"
#include "tools/output_files.h"

namespace tools {

namespace {

constexpr size_t kPiece = audio::WavWriter::kWritePiece; // bytes per write of the raw output
constexpr uint64_t kWritebackEvery = 1 << 20; // samples

std::string cannotWrite(const std::string& name, int err) { return "cannot write " + name + ": " + std::strerror(err); }

} // namespace

RenderSink::RenderSink(Target raw, Target wav) : raw_(std::move(raw)), wav_(std::move(wav)) {
    if (raw_.fd >= 0) rawWaiting_.reserve(kPiece);
}

RenderSink::~RenderSink() = default;

void RenderSink::write(const uint8_t* samples, size_t count, uint32_t rateHz, pc::Nanoseconds time) {
    if (count == 0) return;
    const bool newRate = runs_.empty() || runs_.back().rateHz != rateHz;
    if (newRate) runs_.push_back({0, rateHz});
    runs_.back().count += count;
    samples_ += count;
    if (!error_.empty()) return;
    if (raw_.fd >= 0) writeRaw(samples, count);
    if (wav_.fd < 0 || !error_.empty()) {
        if (samples_ >= writebackAt_) startWriteback();
        return;
    }
    if (!oneRate_ && !mixed_) {
        audio::Opened<audio::WavWriter> writer = audio::WavWriter::createOn(wav_.fd, wav_.name, rateHz);
        if (!writer) return fail(writer.error);
        oneRate_ = std::move(writer.value);
    } else if (oneRate_ && newRate) {
        startMixed();
        if (!error_.empty()) return;
    }
    if (oneRate_) oneRate_->putSamples(samples, count);
    else mixed_->write(samples, count, rateHz, time);
    if (samples_ >= writebackAt_) startWriteback();
}

void RenderSink::startWriteback() {
    writebackAt_ = samples_ + kWritebackEvery;
    // The whole file from its start: what is already on its way is not sent again.
    for (const Target* t : {&raw_, &wav_})
        if (t->fd >= 0 && t->synced) ::sync_file_range(t->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

uint32_t RenderSink::wavRate() const {
    if (runs_.empty()) return kMixedRateWav;
    for (const RateRun& run : runs_)
        if (run.rateHz != runs_.front().rateHz) return kMixedRateWav;
    return runs_.front().rateHz;
}

void RenderSink::writeRaw(const uint8_t* samples, size_t count) {
    while (count > 0) {
        const size_t n = std::min(count, kPiece - rawWaiting_.size());
        rawWaiting_.insert(rawWaiting_.end(), samples, samples + n);
        samples += n;
        count -= n;
        if (rawWaiting_.size() == kPiece && !drainRaw()) return;
    }
}

bool RenderSink::drainRaw() {
    const int err = writeAll(raw_.fd, rawWaiting_.data(), rawWaiting_.size());
    rawWaiting_.clear();
    if (err) fail(cannotWrite(raw_.name, err));
    return err == 0;
}

void RenderSink::startMixed() {
    const uint32_t firstRate = oneRate_->rateHz();
    const uint64_t before = oneRate_->cursor();
    if (std::string e = oneRate_->commit(); !e.empty()) return fail(e);
    oneRate_.reset();

    // What the WAV holds goes out to a temporary file as the card's bytes (which an 8-bit file
    // gives back exactly), so that the file can start again.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> moved(std::tmpfile(), &std::fclose);
    if (!moved) return fail(std::string("cannot keep the rendered samples in a temporary file: ") + std::strerror(errno));
    const std::string lost = "cannot keep the rendered samples in a temporary file";
    {
        audio::Opened<audio::WavReader> reader = audio::WavReader::openOn(wav_.fd, wav_.name);
        if (!reader) return fail(reader.error);
        std::vector<float> frames(kPiece);
        std::vector<uint8_t> bytes(kPiece);
        uint64_t read = 0;
        while (const size_t n = reader.value->take(frames.data(), frames.size())) {
            audio::toUnsigned8(frames.data(), n, bytes.data());
            if (std::fwrite(bytes.data(), 1, n, moved.get()) != n) return fail(lost);
            read += n;
        }
        if (read != before || std::fflush(moved.get()) != 0) return fail(lost);
    }
    if (::ftruncate(wav_.fd, 0) != 0 || ::lseek(wav_.fd, 0, SEEK_SET) != 0) return fail(cannotWrite(wav_.name, errno));
    audio::Opened<audio::WavFileSink> sink = audio::WavFileSink::createOn(wav_.fd, wav_.name, kMixedRateWav);
    if (!sink) return fail(sink.error);
    mixed_ = std::move(sink.value);

    std::rewind(moved.get());
    std::vector<uint8_t> bytes(kPiece);
    uint64_t back = 0;
    while (const size_t n = std::fread(bytes.data(), 1, bytes.size(), moved.get())) {
        mixed_->write(bytes.data(), n, firstRate, 0); // in order: the time plays no part
        back += n;
    }
    if (back != before) fail(lost);
}

std::string RenderSink::finish() {
    if (raw_.fd >= 0 && error_.empty()) drainRaw();
    if (wav_.fd < 0 || !error_.empty()) return error_;
    if (!oneRate_ && !mixed_) {
        audio::Opened<audio::WavFileSink> sink = audio::WavFileSink::createOn(wav_.fd, wav_.name, kMixedRateWav);
        if (!sink) return error_ = sink.error;
        mixed_ = std::move(sink.value);
    }
    const std::string e = oneRate_ ? oneRate_->commit() : mixed_->commit();
    fail(e);
    oneRate_.reset();
    mixed_.reset();
    return error_;
}

} // namespace tools
