/*
 * Writes samples to PCM WAV files, copies a WAV to FLAC and reads sound files back as mono floats,
 * all through libsndfile. On the way out, put() and putSamples() meet in append(), which encodes
 * into a waiting buffer, and drain() hands each full piece to the library. The first failure stays
 * in error_, which stops further writing and is what commit() returns. On the way in, take() and
 * skip() move position_ towards length_, and the input is exhausted once the two meet. The sink
 * and source classes at the end wrap one writer or reader each and pass its opening error on.
 */
#include "wav_file.h"

#include "sample_convert.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audio {

namespace {

// Rates a file may declare and still be played: anything a converter can reach from a card rate.
constexpr int kMinimumFileRate = 1000;
// Both limits are inclusive, and they bound the rates of written files as well as of read ones.
constexpr int kMaximumFileRate = 768000;

// The most frames take() reads at once, which keeps its interleaved buffer small however many the
// caller asks for.
constexpr size_t kBlockFrames = 1024;

// Reads errno, so it has to come straight after the call that failed, before any cleanup that
// could change it.
std::string describeErrno(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// libsndfile's messages, in the user's words: no "System error : " prefix, no closing period.
std::string reasonOf(const char* message) {
    std::string text = message != nullptr ? message : "failed";
    // Searching backwards from position 0 can match only at the very start, so the same words
    // further on stay. "System error : No such file or directory." becomes "No such file or
    // directory".
    if (const std::string prefix = "System error : "; text.rfind(prefix, 0) == 0)
        text.erase(0, prefix.size());
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// The permissions a file created by open(2) with 0666 would get, which mkstemp's 0600 lacks.
mode_t ordinaryFileMode() {
    // The mask can be read only by setting it, so the second call puts the old one back. A mask of
    // 022 gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

} // namespace

Opened<WavWriter> WavWriter::create(const std::string& path, uint32_t rateHz,
                                    WavEncoding encoding) {
    if (rateHz < uint32_t(kMinimumFileRate) || rateHz > uint32_t(kMaximumFileRate))
        return Opened<WavWriter>::failure("cannot write " + path + ": unsupported sample rate " +
                                          std::to_string(rateHz));
    std::string temporary = path + ".XXXXXX";
    // mkstemp writes the name it chose over the X's, so from here on `temporary` is the real path.
    // It lies in the target's directory, which keeps the later rename within one file system.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return Opened<WavWriter>::failure(describeErrno("cannot write", path));
    fchmod(fd, ordinaryFileMode());
    Opened<WavWriter> opened = open(fd, path, rateHz, encoding, true);
    // No writer exists yet whose destructor could remove the temporary file, so it is removed
    // here.
    if (!opened) {
        ::close(fd);
        unlink(temporary.c_str());
        return opened;
    }
    // From here the writer answers for the temporary file: commit() renames it and the destructor
    // unlinks it.
    opened.value->temporaryPath_ = temporary;
    return opened;
}

Opened<WavWriter> WavWriter::createOn(int fd, const std::string& name, uint32_t rateHz,
                                      WavEncoding encoding) {
    if (rateHz < uint32_t(kMinimumFileRate) || rateHz > uint32_t(kMaximumFileRate))
        return Opened<WavWriter>::failure("cannot write " + name + ": unsupported sample rate " +
                                          std::to_string(rateHz));
    return open(fd, name, rateHz, encoding, false);
}

Opened<WavWriter> WavWriter::open(int fd, const std::string& path, uint32_t rateHz,
                                  WavEncoding encoding, bool ownsFd) {
    SF_INFO info{};
    info.samplerate = int(rateHz);
    info.channels = 1;
    info.format =
        SF_FORMAT_WAV | (encoding == WavEncoding::Unsigned8 ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_16);
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, ownsFd ? SF_TRUE : SF_FALSE);
    if (file == nullptr)
        return Opened<WavWriter>::failure("cannot write " + path + ": " +
                                          reasonOf(sf_strerror(nullptr)));
    std::unique_ptr<WavWriter> writer(new WavWriter());
    writer->file_ = file;
    writer->path_ = path;
    writer->ownsFile_ = ownsFd;
    // The library has written its header by now, so the descriptor stands at the first sample.
    // Where the descriptor has no position, lseek fails and the offset stays 0.
    const off_t header = lseek(fd, 0, SEEK_CUR);
    writer->dataOffset_ = header > 0 ? uint64_t(header) : 0;
    writer->rateHz_ = rateHz;
    writer->encoding_ = encoding;
    // Only the buffer for this encoding is ever filled. Both hold one mebibyte, as 1048576 bytes
    // or 524288 words, and appendEncoded() never goes past that, so they do not grow while samples
    // come in.
    if (encoding == WavEncoding::Unsigned8)
        writer->bytes_.reserve(kWritePiece);
    else
        writer->words_.reserve(kWritePiece / 2);
    return {std::move(writer), ""};
}

WavWriter::~WavWriter() {
    // After commit() file_ is null and nothing is left to do. Otherwise the samples still waiting
    // are dropped, since close() does not drain them.
    if (file_ != nullptr) {
        close();
        if (ownsFile_) unlink(temporaryPath_.c_str());
    }
}

// Can be called twice. An earlier error is kept, because it tells more than the failed closing
// that may follow from it.
void WavWriter::close() {
    if (file_ == nullptr) return;
    if (sf_close(file_) != 0 && error_.empty())
        error_ = "cannot write " + path_ + ": closing failed";
    file_ = nullptr;
}

bool WavWriter::drain() {
    if (!error_.empty()) return false;
    const bool eight = encoding_ == WavEncoding::Unsigned8;
    // Bytes or words, which is also the unit each of the two write calls counts in, so the result
    // compares directly with this count.
    const size_t count = eight ? bytes_.size() : words_.size();
    if (count == 0) return true;
    // Raw bytes for 8-bit files: the library's own float scaling is not the exact inverse of the
    // card's.
    const sf_count_t written = eight ? sf_write_raw(file_, bytes_.data(), sf_count_t(count))
                                     : sf_write_short(file_, words_.data(), sf_count_t(count));
    // Emptied whether or not the write succeeded: after a failure error_ stops all further
    // writing, so the samples would have no use.
    bytes_.clear();
    words_.clear();
    if (written != sf_count_t(count)) {
        error_ = "cannot write " + path_ + ": " + reasonOf(sf_strerror(file_));
        return false;
    }
    return true;
}

namespace {

// A piece of frames or of the card's bytes in a file's encoding.
void encode(const float* in, size_t n, uint8_t* out) {
    toUnsigned8(in, n, out);
}
void encode(const uint8_t* in, size_t n, uint8_t* out) {
    std::copy_n(in, n, out);
}
void encode(const float* in, size_t n, int16_t* out) {
    std::transform(in, in + n, out, [](float f) { return toSigned16(f); });
}
// A DAC step is 256 in 16 bits, as toSigned16(toFloat()) gives it.
void encode(const uint8_t* in, size_t n, int16_t* out) {
    // Byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512, so each value fits 16 bits.
    std::transform(in, in + n, out, [](uint8_t s) { return int16_t((int(s) - 128) * 256); });
}

// Appends `count` encoded samples to `waiting`, draining it each time it holds `piece`; false
// when a drain failed.
template <typename Sample, typename Word, typename Drain>
bool appendEncoded(const Sample* in, size_t count, std::vector<Word>& waiting, size_t piece,
                   Drain drain) {
    // `waiting` must hold fewer than `piece` samples on entry, so that each round takes at least
    // one. With a piece of 1048576, 1048000 waiting and 1000 to add, the first round takes 576 and
    // drains, and the second leaves 424 waiting.
    while (count > 0) {
        const size_t at = waiting.size();
        const size_t n = std::min(count, piece - at);
        waiting.resize(at + n);
        encode(in, n, waiting.data() + at);
        in += n;
        count -= n;
        if (at + n == piece && !drain()) return false;
    }
    return true;
}

} // namespace

template <typename Sample>
void WavWriter::append(const Sample* in, size_t count) {
    if (file_ == nullptr || !error_.empty()) return;
    // Counts samples as they are accepted, so cursor() includes those still waiting in memory.
    frames_ += count;
    if (encoding_ == WavEncoding::Unsigned8)
        appendEncoded(in, count, bytes_, kWritePiece, [this] { return drain(); });
    else
        appendEncoded(in, count, words_, kWritePiece / 2, [this] { return drain(); });
}

void WavWriter::put(const float* frames, size_t count) {
    append(frames, count);
}

void WavWriter::putSamples(const uint8_t* samples, size_t count) {
    append(samples, count);
}

// The order matters: the last samples go out, closing completes the header, and only a file that
// got through both without an error replaces the target.
std::string WavWriter::commit() {
    if (file_ == nullptr)
        return error_.empty() ? "cannot write " + path_ + ": already closed" : error_;
    // The result can be ignored, as a failure is kept in error_ and checked below.
    drain();
    close();
    if (!ownsFile_) return error_;
    if (error_.empty() && std::rename(temporaryPath_.c_str(), path_.c_str()) != 0)
        error_ = describeErrno("cannot write", path_);
    if (!error_.empty()) unlink(temporaryPath_.c_str());
    return error_;
}

std::string copyWavAsFlac(int wavFd, const std::string& wavName, int flacFd,
                          const std::string& flacName) {
    // The descriptor may stand anywhere, for instance at the end after writing, and the library
    // reads from where it stands.
    if (lseek(wavFd, 0, SEEK_SET) != 0) return describeErrno("cannot read", wavName);
    SF_INFO in{};
    SNDFILE* wav = sf_open_fd(wavFd, SFM_READ, &in, SF_FALSE);
    if (wav == nullptr) return "cannot read " + wavName + ": " + reasonOf(sf_strerror(nullptr));
    const int subtype = in.format & SF_FORMAT_SUBMASK;
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = SF_FORMAT_FLAC |
                 (subtype == SF_FORMAT_PCM_U8 || subtype == SF_FORMAT_PCM_S8 ? SF_FORMAT_PCM_S8
                                                                             : SF_FORMAT_PCM_16);
    SNDFILE* flac = sf_open_fd(flacFd, SFM_WRITE, &out, SF_FALSE);
    if (flac == nullptr) {
        sf_close(wav);
        return "cannot write " + flacName + ": " + reasonOf(sf_strerror(nullptr));
    }
    // Whole frames as 16-bit words: the library widens 8-bit samples by a shift and narrows them
    // back the same way, so the FLAC holds the WAV's values exactly.
    std::string error;
    constexpr sf_count_t kFrames = 1 << 16;
    std::vector<short> piece(size_t(kFrames) * size_t(std::max(in.channels, 1)));
    for (;;) {
        const sf_count_t got = sf_readf_short(wav, piece.data(), kFrames);
        if (got <= 0) break;
        if (sf_writef_short(flac, piece.data(), got) != got) {
            error = "cannot write " + flacName + ": " + reasonOf(sf_strerror(flac));
            break;
        }
    }
    // Closing writes out what the encoder still holds, so its failure counts as a failed copy.
    if (sf_close(flac) != 0 && error.empty())
        error = "cannot write " + flacName + ": closing failed";
    sf_close(wav);
    return error;
}

Opened<WavReader> WavReader::open(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return Opened<WavReader>::failure("cannot read " + path + ": " +
                                          reasonOf(sf_strerror(nullptr)));
    return adopt(file, path, info.samplerate, info.channels, info.frames);
}

Opened<WavReader> WavReader::openOn(int fd, const std::string& name) {
    if (lseek(fd, 0, SEEK_SET) != 0)
        return Opened<WavReader>::failure(describeErrno("cannot read", name));
    SF_INFO info{};
    SNDFILE* file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (file == nullptr)
        return Opened<WavReader>::failure("cannot read " + name + ": " +
                                          reasonOf(sf_strerror(nullptr)));
    return adopt(file, name, info.samplerate, info.channels, info.frames);
}

// Owns `file` from the call on: it is closed on refusal, else by the reader's destructor.
Opened<WavReader> WavReader::adopt(SNDFILE* file, const std::string& name, int rateHz, int channels,
                                   int64_t frames) {
    if (channels < 1 || rateHz < kMinimumFileRate || rateHz > kMaximumFileRate) {
        sf_close(file);
        return Opened<WavReader>::failure("cannot read " + name + ": unsupported sample rate " +
                                          std::to_string(rateHz));
    }
    std::unique_ptr<WavReader> reader(new WavReader());
    reader->file_ = file;
    reader->rateHz_ = uint32_t(rateHz);
    reader->channels_ = unsigned(channels);
    // An unknown or negative length counts as 0, which makes the reader exhausted from the start.
    reader->length_ = frames > 0 ? uint64_t(frames) : 0;
    return {std::move(reader), ""};
}

WavReader::~WavReader() {
    if (file_ != nullptr) sf_close(file_);
}

// Returns fewer than `count` frames only when the input ends. position_ moves with each block, so
// exhausted() is up to date in every round.
size_t WavReader::take(float* frames, size_t count) {
    size_t done = 0;
    while (done < count && !exhausted()) {
        const size_t want = std::min(count - done, kBlockFrames);
        interleaved_.resize(want * channels_);
        const sf_count_t got = sf_readf_float(file_, interleaved_.data(), sf_count_t(want));
        if (got <= 0) {
            length_ = position_; // a truncated file ends where its data does
            break;
        }
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0.0f;
            // The mean of the channels, not their sum, keeps the mix within full scale: 0.5 and
            // -0.25 give 0.125.
            for (unsigned c = 0; c < channels_; ++c) sum += interleaved_[size_t(f) * channels_ + c];
            // A float file can hold NaN or an infinity, which is no sample and would spread
            // through the converter's filter: it is silence.
            const float mixed = sum / float(channels_);
            frames[done + size_t(f)] = std::isfinite(mixed) ? mixed : 0.0f;
        }
        done += size_t(got);
        position_ += uint64_t(got);
    }
    return done;
}

size_t WavReader::skip(size_t count) {
    // Limits the skip to what is left: at 900 of 1000 frames, a skip of 300 becomes 100. The inner
    // minimum keeps the unsigned subtraction from going below zero.
    const size_t n = size_t(std::min<uint64_t>(count, length_ - std::min(position_, length_)));
    if (n == 0) return 0;
    if (sf_seek(file_, sf_count_t(position_ + n), SEEK_SET) >= 0) {
        position_ += n;
        return n;
    }
    // Not seekable: read through it.
    std::vector<float> scratch(kBlockFrames);
    // take() moves position_ itself, so this path must not add to it again. It may also find the
    // data ending early, and then fewer than n frames are reported.
    size_t done = 0;
    while (done < n) {
        const size_t got = take(scratch.data(), std::min(n - done, kBlockFrames));
        if (got == 0) break;
        done += got;
    }
    return done;
}

Opened<WavFileSink> WavFileSink::create(const std::string& path, uint32_t rateHz,
                                        WavEncoding encoding) {
    Opened<WavWriter> opened = WavWriter::create(path, rateHz, encoding);
    if (!opened) return Opened<WavFileSink>::failure(opened.error);
    return {std::unique_ptr<WavFileSink>(new WavFileSink(std::move(opened.value))), ""};
}

Opened<WavFileSink> WavFileSink::createOn(int fd, const std::string& name, uint32_t rateHz,
                                          WavEncoding encoding) {
    Opened<WavWriter> opened = WavWriter::createOn(fd, name, rateHz, encoding);
    if (!opened) return Opened<WavFileSink>::failure(opened.error);
    return {std::unique_ptr<WavFileSink>(new WavFileSink(std::move(opened.value))), ""};
}

std::string WavFileSink::commit() {
    // The converter has to be flushed first, as the writer ignores frames once it is closed.
    sink_.flush();
    return writer_->commit();
}

Opened<WavFileSource> WavFileSource::open(const std::string& path) {
    Opened<WavReader> opened = WavReader::open(path);
    if (!opened) return Opened<WavFileSource>::failure(opened.error);
    return {std::unique_ptr<WavFileSource>(new WavFileSource(std::move(opened.value))), ""};
}

} // namespace audio
