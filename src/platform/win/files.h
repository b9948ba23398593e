// Files: OpenFile and the _l* calls, moving bytes between host files and far-pointer memory.
//
// Names are host paths, used as given (relative ones from the current folder); OFSTRUCT's
// szPathName receives the full path and is sized for host paths. No disk prompt exists here, so
// OF_PROMPT and OF_CANCEL change nothing: a file that cannot be opened fails as if the user had
// cancelled the prompt.
//
// Saving never destroys data: OF_CREATE writes to a temporary file beside the target (see
// ReplacingFile), which takes the target's place at _lclose only when every write succeeded.
// A failed or short write keeps the old file, and _lclose then returns HFILE_ERROR. OF_WRITE or
// OF_READWRITE without OF_CREATE changes an existing file in place, as the caller asks.
//
// Contract of the calls (counts in bytes; positions from the start of the file):
// - OpenFile returns a handle, or HFILE_ERROR with OFSTRUCT::nErrCode set to a DOS error code.
// - _lread/_lwrite move up to `count` bytes to or from `buffer`, following huge-pointer order
//   across the 64 KiB pieces of one block; a destination or source that does not lie inside one
//   block for all `count` bytes is refused before the file is touched. They return the bytes moved
//   (fewer at the end of a file, or on a full disk) or HFILE_ERROR as a UINT (0xFFFF) on failure.
//   As in DOS, _lwrite of 0 bytes cuts the file at the current position.
// - _llseek and filelength return the position or length, or -1.
// - OF_EXIST asks only whether the name exists (a link counts by what it points at): a positive
//   value that names no open file, or HFILE_ERROR with the error; nothing stays open.
//
// Left out: OF_PARSE, OF_DELETE, OF_REOPEN and OF_VERIFY (refused with error 1),
// sharing modes (ignored), the search of the Windows and system folders for bare names.
#pragma once

#include "platform/pc/memory.h"
#include "replacing_file.h"
#include "win_types.h"

#include <cstdint>
#include <map>
#include <optional>

namespace win {

inline constexpr UINT OF_READ = 0x0000;
inline constexpr UINT OF_WRITE = 0x0001;
inline constexpr UINT OF_READWRITE = 0x0002;
inline constexpr UINT OF_SHARE_COMPAT = 0x0000;
inline constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
inline constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
inline constexpr UINT OF_SHARE_DENY_READ = 0x0030;
inline constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
inline constexpr UINT OF_PARSE = 0x0100;
inline constexpr UINT OF_DELETE = 0x0200;
inline constexpr UINT OF_VERIFY = 0x0400;
inline constexpr UINT OF_CANCEL = 0x0800;
inline constexpr UINT OF_CREATE = 0x1000;
inline constexpr UINT OF_PROMPT = 0x2000;
inline constexpr UINT OF_EXIST = 0x4000;
inline constexpr UINT OF_REOPEN = 0x8000;

// DOS error codes that OpenFile reports.
inline constexpr UINT DOS_INVALID_FUNCTION = 1;
inline constexpr UINT DOS_FILE_NOT_FOUND = 2;
inline constexpr UINT DOS_PATH_NOT_FOUND = 3;
inline constexpr UINT DOS_TOO_MANY_OPEN_FILES = 4;
inline constexpr UINT DOS_ACCESS_DENIED = 5;
inline constexpr UINT DOS_INVALID_ACCESS = 12;
inline constexpr UINT DOS_DISK_FULL = 39;

inline constexpr int SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2;

inline constexpr size_t kHostPathSize = 4096;

struct OFSTRUCT {
    BYTE cBytes = 0;
    BYTE fFixedDisk = 0;
    UINT nErrCode = 0;
    BYTE reserved[4] = {};
    char szPathName[kHostPathSize] = {};
};

class FileTable {
public:
    explicit FileTable(pc::Memory& memory) : memory_(memory) {}
    ~FileTable(); // closes what is still open; files being created are discarded

    HFILE open(LPCSTR name, OFSTRUCT* of, UINT style);
    UINT read(HFILE file, pc::FarPtr buffer, UINT count);
    UINT write(HFILE file, pc::FarPtr buffer, UINT count);
    HFILE close(HFILE file);
    LONG seek(HFILE file, LONG offset, int origin);
    LONG length(HFILE file) const;

    size_t openCount() const { return open_.size(); }

    static constexpr size_t kMaxOpen = 250;

private:
    enum class Direction { ToMemory, FromMemory };
    struct Entry {
        int fd = -1;
        bool canRead = false;
        bool canWrite = false;
        std::optional<ReplacingFile> created; // set for OF_CREATE
    };
    UINT transfer(HFILE file, pc::FarPtr buffer, UINT count, Direction direction);
    bool isMapped(pc::FarPtr p, uint32_t n) const;

    pc::Memory& memory_;
    std::map<HFILE, Entry> open_;
};

HFILE OpenFile(LPCSTR name, OFSTRUCT* of, UINT style);
UINT _lread(HFILE file, pc::FarPtr buffer, UINT count);
UINT _lwrite(HFILE file, pc::FarPtr buffer, UINT count);
HFILE _lclose(HFILE file);
LONG _llseek(HFILE file, LONG offset, int origin);
LONG filelength(HFILE file);

} // namespace win
