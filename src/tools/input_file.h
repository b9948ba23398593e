// A file that a command reads: a host file named on the command line, or standard input for "-".
//
// A regular file is read in pieces as the reader asks for them, its length known from the start.
// Anything else that can be read (standard input, a pipe, a character device) is read to its end
// when it is opened, so that its length is known as well; such a stream is cut off after
// kLongestStream bytes, which no image can hold. A directory is refused as the host refuses to
// read one.
//
// Errors are one line in the user's words, naming the file: "cannot read a.voc: No such file or
// directory".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tools {

inline constexpr uint64_t kLongestStream = 0xFFFFFF00u;

class InputFile {
public:
    // `path` "-" is standard input. Null with `error` set when it cannot be read.
    static std::unique_ptr<InputFile> open(const std::string& path, std::string& error);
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

    std::string name_;
    int fd_ = -1;                 // a regular file being read; -1 for a stream read at open
    std::vector<uint8_t> stream_; // the whole stream
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

} // namespace tools
