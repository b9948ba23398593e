/*
 * Feeds each block of samples to a raw file, through a buffer of one piece, and to a WAV writer
 * opened at the first block. write() records the run before anything else, since runs_ later
 * drives both wavRate() and the remake, and serves the raw output first because the kept samples
 * may live there. error_ is the shared stop: fail() holds the first message, and later blocks are
 * only counted. finish() comes after the last write() and drains, flushes and commits, or rebuilds
 * the WAV through readKept().
 */
#include "tools/render_sink.h"

#include "tools/output_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tools {

namespace {

constexpr size_t kPiece = audio::WavWriter::kWritePiece; // bytes per write of the raw output
constexpr uint64_t kWritebackEvery = 1 << 20;            // samples
constexpr char kCannotKeep[] = "cannot keep the rendered samples in a temporary file";

std::string cannotWrite(const std::string& name, int err) {
    return "cannot write " + name + ": " + std::strerror(err);
}

// Copies `count` bytes from `from` in `in` to the end of `out`, in the kernel where it can.
bool copyRange(int in, uint64_t from, int out, uint64_t count) {
    // The kernel advances `at` with each copy, so the second loop resumes where the first stopped.
    // `out` is given no offset and is written at its own file position.
    loff_t at = loff_t(from);
    while (count > 0) {
        const ssize_t n =
            ::copy_file_range(in, &at, out, nullptr, size_t(std::min<uint64_t>(count, 1 << 30)), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        count -= uint64_t(n);
    }
    std::vector<uint8_t> piece(kPiece);
    while (count > 0) { // a file system or a kernel that cannot: through this process
        const ssize_t n =
            ::pread(in, piece.data(), size_t(std::min<uint64_t>(count, piece.size())), off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || writeAll(out, piece.data(), size_t(n)) != 0) return false;
        at += n;
        count -= uint64_t(n);
    }
    return true;
}

} // namespace

RenderSink::RenderSink(Target raw, Target wav) : raw_(std::move(raw)), wav_(std::move(wav)) {
    if (raw_.fd >= 0) rawWaiting_.reserve(kPiece);
}

RenderSink::~RenderSink() = default;

void RenderSink::write(const uint8_t* samples, size_t count, uint32_t rateHz, pc::Nanoseconds) {
    // An empty block must not open a run, or its rate would count in wavRate() with no samples
    // played at it.
    if (count == 0) return;
    const bool newRate = runs_.empty() || runs_.back().rateHz != rateHz;
    if (newRate) runs_.push_back({0, rateHz});
    runs_.back().count += count;
    samples_ += count;
    if (!error_.empty()) return;
    if (raw_.fd >= 0) writeRaw(samples, count);
    if (wav_.fd >= 0 && error_.empty()) writeWav(samples, count, rateHz, newRate);
    if (samples_ >= writebackAt_) startWriteback();
}

// With runs at 11025, 8000 and 22050 Hz, the first opens the WAV at 11025, the second starts the
// keeping and goes through the resampler, and the third sets remake_. From there on blocks are
// only kept, and finish() makes the WAV at 22050.
void RenderSink::writeWav(const uint8_t* samples, size_t count, uint32_t rateHz, bool newRate) {
    if (!writer_) {
        audio::Opened<audio::WavWriter> writer =
            audio::WavWriter::createOn(wav_.fd, wav_.name, rateHz);
        if (!writer) return fail(writer.error);
        writer_ = std::move(writer.value);
    } else if (newRate && !keeping_) {
        // Has to come before keep() below: it copies the earlier blocks out of the WAV, and this
        // block is then appended behind them in played order.
        startKeeping();
        if (!error_.empty()) return;
    }
    if (keeping_ && raw_.fd < 0 && !keep(samples, count)) return fail(kCannotKeep);
    if (remake_) return;
    if (rateHz > writer_->rateHz()) {
        // The WAV is made again at the end; what goes on now is dropped.
        remake_ = true;
        toWav_.reset();
        return;
    }
    // Once the resampler exists, blocks at the WAV's own rate pass through it too; given straight
    // to the writer, they could overtake samples it still holds.
    if (toWav_)
        toWav_->write(samples, count, rateHz, 0); // in order: the time plays no part
    else if (rateHz == writer_->rateHz())
        writer_->putSamples(samples, count);
    else {
        toWav_ = std::make_unique<audio::ResamplingSink>(*writer_, audio::Placement::InOrder);
        toWav_->write(samples, count, rateHz, 0);
    }
}

void RenderSink::startWriteback() {
    // Counted from the present total: a first block of 3145728 samples starts one writeback, and
    // the next is due at 4194304.
    writebackAt_ = samples_ + kWritebackEvery;
    // The whole file from its start: what is already on its way is not sent again.
    for (const Target* t : {&raw_, &wav_})
        if (t->fd >= 0 && t->synced) ::sync_file_range(t->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

uint32_t RenderSink::wavRate() const {
    if (runs_.empty()) return kNoRunsWavRate;
    uint32_t highest = 0;
    for (const RateRun& run : runs_) highest = std::max(highest, run.rateHz);
    return highest;
}

void RenderSink::writeRaw(const uint8_t* samples, size_t count) {
    // The buffer is never full on entry, since a full piece is drained at once. With 1 byte free
    // and 10 to come, 1 is taken, the piece is written and 9 wait.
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

bool RenderSink::keep(const uint8_t* samples, size_t count) {
    return std::fwrite(samples, 1, count, keptFile_.get()) == count;
}

// A sample is one byte and neither file has a header, so `at` is both sample number and file
// offset. Short reads are continued; a file that ends before `count` bytes is a failure.
bool RenderSink::readKept(uint64_t at, uint8_t* out, size_t count) {
    const int fd = raw_.fd >= 0 ? raw_.fd : fileno(keptFile_.get());
    for (size_t done = 0; done < count;) {
        const ssize_t n = ::pread(fd, out + done, count - done, off_t(at + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

void RenderSink::startKeeping() {
    keeping_ = true;
    // The raw output holds every sample already; else the WAV's samples so far are copied out.
    if (raw_.fd >= 0) return;
    // The copy reads through the descriptor, so samples still buffered in the writer must reach
    // the file first.
    if (std::string e = writer_->flush(); !e.empty()) return fail(e);
    keptFile_.reset(std::tmpfile());
    if (!keptFile_) return fail(std::string(kCannotKeep) + ": " + std::strerror(errno));
    if (!copyRange(wav_.fd, writer_->dataOffset(), fileno(keptFile_.get()), writer_->cursor()))
        return fail(kCannotKeep);
    // The copy went through the descriptor behind the stream's back; the seek puts the stream at
    // the end, where keep() appends.
    if (std::fseek(keptFile_.get(), 0, SEEK_END) != 0) fail(kCannotKeep);
}

void RenderSink::remakeWav() {
    writer_.reset();
    // readKept() bypasses the stream and would miss bytes still in its buffer. A raw output was
    // already drained by finish().
    if (raw_.fd < 0 && std::fflush(keptFile_.get()) != 0) return fail(kCannotKeep);
    // Truncating leaves the file position where it was; without the seek the new WAV would begin
    // after a gap.
    if (::ftruncate(wav_.fd, 0) != 0 || ::lseek(wav_.fd, 0, SEEK_SET) != 0)
        return fail(cannotWrite(wav_.name, errno));
    audio::Opened<audio::WavFileSink> sink =
        audio::WavFileSink::createOn(wav_.fd, wav_.name, wavRate());
    if (!sink) return fail(sink.error);
    std::vector<uint8_t> piece(kPiece);
    uint64_t at = 0;
    for (const RateRun& run : runs_) {
        for (uint64_t left = run.count; left > 0;) {
            const size_t n = size_t(std::min<uint64_t>(left, piece.size()));
            if (!readKept(at, piece.data(), n)) return fail(kCannotKeep);
            sink.value->write(piece.data(), n, run.rateHz, 0); // in order: the time plays no part
            at += n;
            left -= n;
        }
    }
    fail(sink.value->commit());
}

std::string RenderSink::finish() {
    if (raw_.fd >= 0 && error_.empty()) drainRaw();
    if (wav_.fd < 0 || !error_.empty()) return error_;
    if (remake_) {
        remakeWav();
    } else if (writer_) {
        // The resampler's last samples must reach the writer before the commit.
        if (toWav_) toWav_->flush();
        toWav_.reset();
        fail(writer_->commit());
    } else {
        audio::Opened<audio::WavWriter> empty =
            audio::WavWriter::createOn(wav_.fd, wav_.name, kNoRunsWavRate);
        fail(empty ? empty.value->commit() : empty.error);
    }
    return error_;
}

} // namespace tools
