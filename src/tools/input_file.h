// A file that a command reads: a host file named on the command line, or standard input for "-".
//
// A regular file is read in pieces as the reader asks for them, its length known from the start.
// Anything else that can be read (standard input, a pipe, a character device) is read to its end
// when it is opened, so that its length is known as well; such a stream is cut off after
// `longestStream` bytes (by default kLongestStream, which no image can hold). A directory is
// refused as the host refuses to read one.
//
// A head check, when given, sees the first kHeadBytes of the input (all of it when it is shorter)
// as soon as they are in, before anything else is read, and may refuse the input then: a header
// that is no voice file's is refused at once, even on a device that never ends.
//
// Errors are one line in the user's words, naming the file: "cannot read a.voc: No such file or
// directory"; a file that gives fewer bytes than its length said (it shrank while it was read)
// "cannot read a.voc: the file ends before its length (1000 of 5000 bytes)".
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tools {

inline constexpr uint64_t kLongestStream = 0xFFFFFF00u;
inline constexpr size_t kHeadBytes = 26; // a voice file's header

class InputFile {
public:
    // Gets the input's name and its first bytes; "" to read on, or the error line.
    using HeadCheck =
        std::function<std::string(const std::string& name, std::span<const uint8_t> head)>;

    // `path` "-" is standard input. Null with `error` set when it cannot be read or the head
    // check refused it.
    static std::unique_ptr<InputFile> open(const std::string& path, std::string& error,
                                           const HeadCheck& check = {},
                                           uint64_t longestStream = kLongestStream);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The path as given, or "standard input".
    const std::string& name() const { return name_; }
    uint64_t size() const { return size_; }

    // Reads the next `count` bytes into `out`; "" or the error line (also for a file that
    // ended sooner than its length said).
    std::string read(uint8_t* out, size_t count);

    // Up to `count` bytes from the start of the file, without moving where read() goes on: what
    // the file's first bytes say it is. Fewer when the file is shorter or cannot be read there.
    std::vector<uint8_t> head(size_t count) const;

private:
    InputFile() = default;
    // Reads from the file itself until `count` bytes are in or it ends; the bytes read, or -1
    // with errno set.
    ssize_t readFully(uint8_t* out, size_t count);
    std::string endedEarly(uint64_t got) const;

    std::string name_;
    int fd_ = -1;                 // a regular file being read; -1 for a stream read at open
    std::vector<uint8_t> head_;   // a regular file's first bytes, read for the head check
    std::vector<uint8_t> stream_; // the whole stream
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

} // namespace tools
