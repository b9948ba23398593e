// WAV files (and whatever else libsndfile reads) as the far end of the card's streams.
//
// WavWriter writes mono PCM at one fixed rate, unsigned 8-bit (the card's own format) or signed
// 16-bit, into a temporary file beside the target that replaces it only on commit(): a render that
// fails or is abandoned leaves no half-written file and an older file of the name as it was. It
// can also write into a file its caller opened and puts in place itself (createOn). It takes
// float frames or the card's own bytes (which an 8-bit file stores as they are), and writes in
// pieces of kWritePiece bytes.
// WavReader reads any rate and channel count libsndfile knows and mixes the channels down to mono.
// copyWavAsFlac writes a finished WAV file again as FLAC, losslessly, for those who keep FLAC.
//
// WavFileSink and WavFileSource are what the card is wired to: the sink takes the DAC's runs in
// order, resampled to the file's rate when theirs differs (bit-exact when it does not); the source
// hands the ADC the file's signal at the card's rate, starting at the card's first read.
//
// Errors are one line in the user's words, naming the file ("cannot write out.wav: Permission
// denied"); after a write error the writer ignores further frames and commit() reports it.
#pragma once

#include "frame_stream.h"
#include "opened.h"
#include "resampling_sink.h"
#include "resampling_source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sf_private_tag;

namespace audio {

enum class WavEncoding { Unsigned8, Signed16 };

class WavWriter : public FrameOutput {
public:
    static Opened<WavWriter> create(const std::string& path, uint32_t rateHz,
                                    WavEncoding encoding = WavEncoding::Unsigned8);
    // Into `fd`, an empty file open for reading and writing that stays the caller's: commit()
    // completes the file and neither closes nor renames it. `name` is the file's name in
    // messages.
    static Opened<WavWriter> createOn(int fd, const std::string& name, uint32_t rateHz,
                                      WavEncoding encoding = WavEncoding::Unsigned8);
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter() override; // an uncommitted file is removed

    uint32_t rateHz() const override { return rateHz_; }
    void put(const float* frames, size_t count) override;
    // An 8-bit file stores them as they are.
    void putSamples(const uint8_t* samples, size_t count) override;
    uint64_t cursor() const override { return frames_; }
    // Where the samples start in the file: past the header, which is written on opening.
    uint64_t dataOffset() const { return dataOffset_; }

    // Writes out what waits to be written; "" or the error.
    std::string flush() {
        if (file_ != nullptr) drain();
        return error_;
    }

    // Completes the file and moves it to its name (createOn: leaves it where it is). Returns ""
    // on success, else the error; either way the writer is closed.
    std::string commit();

    // Large pieces: the host writes a long file a third faster in pieces of a megabyte than of 64
    // KiB.
    static constexpr size_t kWritePiece = 1 << 20;

private:
    WavWriter() = default;
    static Opened<WavWriter> open(int fd, const std::string& path, uint32_t rateHz,
                                  WavEncoding encoding, bool ownsFd);
    void close();
    template <typename Sample>
    void append(const Sample* in, size_t count);
    // Writes out what is waiting; false after a write error.
    bool drain();

    sf_private_tag* file_ = nullptr;
    std::string path_;
    std::string temporaryPath_;
    uint32_t rateHz_ = 0;
    WavEncoding encoding_ = WavEncoding::Unsigned8;
    bool ownsFile_ = true; // a temporary file of its own, renamed on commit
    uint64_t dataOffset_ = 0;
    uint64_t frames_ = 0;
    std::string error_;
    std::vector<uint8_t> bytes_; // waiting to be written (8-bit files)
    std::vector<int16_t> words_; // waiting to be written (16-bit files)
};

// Writes the WAV file open on `wavFd` (read from its start; it stays the caller's) again as FLAC
// into `flacFd`, an empty file open for reading and writing that stays the caller's too: frame for
// frame at the WAV's rate and channels, 8-bit data as 8-bit FLAC (FLAC has no unsigned samples:
// the same values, signed) and deeper data as 16-bit. "" or the error line naming the file.
std::string copyWavAsFlac(int wavFd, const std::string& wavName, int flacFd,
                          const std::string& flacName);

class WavReader : public FrameInput {
public:
    static Opened<WavReader> open(const std::string& path);
    // From the start of `fd`, which stays the caller's; `name` is the file's name in messages.
    static Opened<WavReader> openOn(int fd, const std::string& name);
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;
    ~WavReader() override;

    uint32_t rateHz() const override { return rateHz_; }
    size_t take(float* frames, size_t count) override;
    size_t skip(size_t count) override;
    uint64_t position() const override { return position_; }
    bool exhausted() const override { return position_ >= length_; }

    uint64_t length() const { return length_; } // frames in the file
    unsigned channels() const { return channels_; }

private:
    WavReader() = default;
    // Takes over an open file with what libsndfile said of it; a rate no card rate reaches is
    // refused.
    static Opened<WavReader> adopt(sf_private_tag* file, const std::string& name, int rateHz,
                                   int channels, int64_t frames);

    sf_private_tag* file_ = nullptr;
    uint32_t rateHz_ = 0;
    unsigned channels_ = 0;
    uint64_t length_ = 0;
    uint64_t position_ = 0;
    std::vector<float> interleaved_;
};

class WavFileSink : public card::SampleSink {
public:
    static Opened<WavFileSink> create(const std::string& path, uint32_t rateHz,
                                      WavEncoding encoding = WavEncoding::Unsigned8);
    // Into a file the caller opened, as WavWriter::createOn.
    static Opened<WavFileSink> createOn(int fd, const std::string& name, uint32_t rateHz,
                                        WavEncoding encoding = WavEncoding::Unsigned8);

    void write(const uint8_t* samples, size_t count, uint32_t rateHz,
               pc::Nanoseconds time) override {
        sink_.write(samples, count, rateHz, time);
    }
    void idle(pc::Nanoseconds time) override { sink_.idle(time); }

    // Flushes the converter and completes the file; "" on success, else the error.
    std::string commit();
    uint64_t framesWritten() const { return writer_->cursor(); }

private:
    explicit WavFileSink(std::unique_ptr<WavWriter> writer)
        : writer_(std::move(writer)), sink_(*writer_, Placement::InOrder) {}

    std::unique_ptr<WavWriter> writer_;
    ResamplingSink sink_;
};

class WavFileSource : public card::SampleSource {
public:
    static Opened<WavFileSource> open(const std::string& path);

    void read(uint8_t* out, size_t count, uint32_t rateHz, pc::Nanoseconds time) override {
        source_.read(out, count, rateHz, time);
    }
    const WavReader& reader() const { return *reader_; }
    const ResamplingSource::Counts& counts() const { return source_.counts(); }

private:
    explicit WavFileSource(std::unique_ptr<WavReader> reader)
        : reader_(std::move(reader)), source_(*reader_, Placement::InOrder) {}

    std::unique_ptr<WavReader> reader_;
    ResamplingSource source_;
};

} // namespace audio
