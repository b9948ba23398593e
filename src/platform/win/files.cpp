/*
 * Serves DOS-style file calls from host files, through a table from small handles to host
 * descriptors. The free functions at the end pass each call to the current kernel's FileTable,
 * where open() adds an entry, transfer() moves data both ways and close() removes the entry.
 * Reading, writing and seeking share the position the host keeps for the descriptor. A file opened
 * with OF_CREATE is held by a ReplacingFile and committed in close(); a failed write marks it so
 * that it does not replace the target.
 */
#include "files.h"

#include "kernel.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

namespace {

constexpr UINT kUnsupportedStyles = OF_PARSE | OF_DELETE | OF_VERIFY | OF_REOPEN;
// The access mode is the low two bits of the style; open() refuses the value 3, which names no
// mode.
constexpr UINT kAccessMask = 0x0003;
constexpr HFILE kFirstHandle = 5; // 0 to 4 are the standard DOS devices
constexpr UINT kTransferError = UINT(HFILE_ERROR);

// Expects a full path, so a slash is always found. "/data/a.bin" gives "/data"; for "/a.bin" the
// part before the slash is empty, so the root is named outright.
bool folderExists(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The host reports ENOENT both for a missing file and for a missing folder on the way, while DOS
// has a code for each, so the folder is looked up to tell them apart. Errors not listed become
// access denied.
UINT dosError(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        return folderExists(path) ? DOS_FILE_NOT_FOUND : DOS_PATH_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return DOS_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return DOS_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return DOS_DISK_FULL;
    default:
        return DOS_ACCESS_DENIED;
    }
}

// The full host path of `name`; empty when it does not fit a host path buffer.
std::string fullPath(const char* name) {
    // A relative name is put after the host's current directory. Nothing is normalised: "." and
    // ".." stay in the result.
    std::string path;
    if (name[0] != '/') {
        char cwd[kHostPathSize];
        if (!::getcwd(cwd, sizeof cwd)) return {};
        path = cwd;
        if (path.back() != '/') path += '/';
    }
    path += name;
    // Strictly less, to leave room for the terminator that open() copies along with the path.
    return path.size() < kHostPathSize ? path : std::string{};
}

// Lets open() record the error and return in one statement; `of` must not be null, which open()
// ensures with its scratch structure.
HFILE fail(OFSTRUCT* of, UINT error) {
    of->nErrCode = error;
    return HFILE_ERROR;
}

} // namespace

// The descriptor of a created entry belongs to its ReplacingFile, so only the others are closed
// here.
FileTable::~FileTable() {
    for (auto& [handle, file] : open_)
        if (!file.created) ::close(file.fd);
    // Files being created are discarded by their ReplacingFile.
}

// Checks run from the style to the name to the table's limit, and the first failure decides
// nErrCode. The structure is reset before any of them, so a failed call leaves no values from an
// earlier one in these fields.
HFILE FileTable::open(LPCSTR name, OFSTRUCT* of, UINT style) {
    OFSTRUCT scratch;
    if (!of) of = &scratch;
    // cBytes is a single byte, so a larger structure size is held at 255.
    of->cBytes = BYTE(std::min<size_t>(sizeof(OFSTRUCT), 0xFF));
    of->fFixedDisk = 1;
    of->nErrCode = 0;
    of->szPathName[0] = '\0';

    if (style & kUnsupportedStyles) return fail(of, DOS_INVALID_FUNCTION);
    const UINT access = style & kAccessMask;
    if (access == kAccessMask) return fail(of, DOS_INVALID_ACCESS);
    if (!name || name[0] == '\0') return fail(of, DOS_FILE_NOT_FOUND);
    const std::string path = fullPath(name);
    if (path.empty()) return fail(of, DOS_PATH_NOT_FOUND);
    // Stored before the file is looked for, so the caller gets the full path even when the open
    // then fails.
    std::memcpy(of->szPathName, path.c_str(), path.size() + 1);
    // Tested before OF_CREATE and before the limit on open files: a query creates nothing and
    // works with a full table.
    if (style & OF_EXIST) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) return fail(of, dosError(errno, path));
        // Read it as a yes, not as a handle to use: the same number may belong to a file that is
        // really open.
        return kFirstHandle; // the handle it would have had; nothing is left open
    }
    if (open_.size() >= kMaxOpen) return fail(of, DOS_TOO_MANY_OPEN_FILES);

    Entry file;
    if (style & OF_CREATE) {
        ReplacingFile created;
        if (const int e = created.open(path); e != 0) return fail(of, dosError(e, path));
        file.fd = created.fd();
        // OF_CREATE with no access bits means OF_READ, yet a new file has to be writable, so
        // canWrite ignores the access mode and only OF_WRITE takes reading away.
        file.canRead = access != OF_WRITE;
        file.canWrite = true;
        file.created = std::move(created);
    } else {
        const int flags = access == OF_READ ? O_RDONLY : access == OF_WRITE ? O_WRONLY : O_RDWR;
        file.fd = ::open(path.c_str(), flags | O_CLOEXEC);
        if (file.fd < 0) return fail(of, dosError(errno, path));
        struct stat st {};
        // The host lets a directory be opened for reading, so it has to be turned away here.
        // Opening one for writing fails in ::open and ends as access denied too.
        if (::fstat(file.fd, &st) != 0 || S_ISDIR(st.st_mode)) {
            ::close(file.fd);
            return fail(of, DOS_ACCESS_DENIED);
        }
        file.canRead = access != OF_WRITE;
        file.canWrite = access != OF_READ;
    }

    // The lowest free number is reused: with 5, 6 and 7 open, closing 6 makes the next open return
    // 6.
    HFILE handle = kFirstHandle;
    while (open_.contains(handle)) ++handle;
    open_.emplace(handle, std::move(file));
    return handle;
}

bool FileTable::isMapped(pc::FarPtr p, uint32_t n) const {
    // Every piece must be there, and each must follow the one before in linear memory: the run
    // stays inside one block rather than spilling into whatever the next selector belongs to.
    std::optional<uint32_t> expectedBase;
    // The pieces are cut as in transfer(). For offset 0xFF00 and 0x300 bytes they are 0x100 and
    // 0x200, and the second descriptor's base must be the first one's plus 0x10000. A count of 0
    // passes without looking at the selector.
    while (n > 0) {
        const uint32_t piece = std::min<uint32_t>(n, pc::kSegmentSize - p.offset);
        const pc::Descriptor d = memory_.descriptor(p.selector);
        if (!d.present || uint32_t(p.offset) + piece - 1 > d.limit) return false;
        if (expectedBase && d.base != *expectedBase) return false;
        expectedBase = d.base + pc::kSegmentSize;
        n -= piece;
        p = pc::hugeAdvance(p, piece, AHINCR());
    }
    return true;
}

// Moves up to `count` bytes between the file and emulated memory, and returns how many were moved
// or kTransferError. A handle opened without the needed access fails before anything is touched.
UINT FileTable::transfer(HFILE handle, pc::FarPtr buffer, UINT count, Direction direction) {
    const auto it = open_.find(handle);
    if (it == open_.end()) return kTransferError;
    Entry& file = it->second;
    const bool toMemory = direction == Direction::ToMemory;
    if (!(toMemory ? file.canRead : file.canWrite)) return kTransferError;
    // Any write that goes wrong spoils a file being created, so that it never replaces the target.
    auto spoil = [&] {
        if (!toMemory && file.created) file.created->markFailed();
    };

    // In DOS a write of 0 bytes sets the file's length to the current position: after a seek to
    // 100 the file is 100 bytes long, cut or extended as needed. A read of 0 bytes goes on and
    // returns 0.
    if (!toMemory && count == 0) {
        const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
        if (at < 0 || ::ftruncate(file.fd, at) != 0) {
            spoil();
            return kTransferError;
        }
        return 0;
    }
    // Checked for the whole buffer up front because Memory::map() aborts the run on a bad pointer;
    // this way the caller gets an error and no byte has moved.
    if (!isMapped(buffer, count)) {
        spoil();
        return kTransferError;
    }

    uint32_t done = 0;
    pc::FarPtr p = buffer;
    while (done < count) {
        const uint32_t piece = std::min<uint32_t>(count - done, pc::kSegmentSize - p.offset);
        uint8_t* bytes = memory_.map(p, piece).data();
        uint32_t moved = 0;
        // The host may move fewer bytes than asked, so the piece is repeated from where it
        // stopped, and a call interrupted by a signal is simply tried again.
        while (moved < piece) {
            const ssize_t n = toMemory ? ::read(file.fd, bytes + moved, piece - moved)
                                       : ::write(file.fd, bytes + moved, piece - moved);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                spoil();
                // Bytes already moved are reported rather than the error: 0x100 from earlier
                // pieces and 0x80 of this one return 0x180. A writer must therefore compare the
                // result with its count.
                return done + moved > 0 ? UINT(done + moved) : kTransferError;
            }
            if (n == 0) {
                // End of file for a read; a write that makes no progress is a full disk.
                spoil();
                return UINT(done + moved);
            }
            moved += uint32_t(n);
        }
        done += piece;
        p = pc::hugeAdvance(p, piece, AHINCR());
    }
    return UINT(done);
}

UINT FileTable::read(HFILE file, pc::FarPtr buffer, UINT count) {
    return transfer(file, buffer, count, Direction::ToMemory);
}

UINT FileTable::write(HFILE file, pc::FarPtr buffer, UINT count) {
    return transfer(file, buffer, count, Direction::FromMemory);
}

// The entry leaves the table first, so the handle is gone even when closing fails. For a created
// file the result matters: HFILE_ERROR means that the commit failed.
HFILE FileTable::close(HFILE handle) {
    const auto it = open_.find(handle);
    if (it == open_.end()) return HFILE_ERROR;
    Entry file = std::move(it->second);
    open_.erase(it);
    const int result = file.created ? file.created->commit() : ::close(file.fd);
    return result == 0 ? 0 : HFILE_ERROR;
}

LONG FileTable::seek(HFILE handle, LONG offset, int origin) {
    const auto it = open_.find(handle);
    if (it == open_.end()) return -1;
    const int whence = origin == SEEK_FROM_START     ? SEEK_SET
                       : origin == SEEK_FROM_CURRENT ? SEEK_CUR
                       : origin == SEEK_FROM_END     ? SEEK_END
                                                     : -1;
    // The three host constants are not negative, so -1 can stand for an unknown origin.
    if (whence < 0) return -1;
    const off_t at = ::lseek(it->second.fd, off_t(offset), whence);
    // A position beyond 2147483647 does not fit a LONG and is reported as a failure.
    return at < 0 || at > INT32_MAX ? -1 : LONG(at);
}

// Asks the host for the size instead of seeking to the end, so the current position stays put.
LONG FileTable::length(HFILE handle) const {
    const auto it = open_.find(handle);
    if (it == open_.end()) return -1;
    struct stat st {};
    if (::fstat(it->second.fd, &st) != 0 || st.st_size > INT32_MAX) return -1;
    return LONG(st.st_size);
}

HFILE OpenFile(LPCSTR name, OFSTRUCT* of, UINT style) {
    if (Kernel* k = currentKernel()) return k->files().open(name, of, style);
    // With no kernel only the error code is set; the structure's other fields keep what the caller
    // had in them.
    if (of) of->nErrCode = DOS_INVALID_FUNCTION;
    return HFILE_ERROR;
}

UINT _lread(HFILE file, pc::FarPtr buffer, UINT count) {
    // The first argument is the same failure value that FileTable::read() returns, so callers have
    // one error to test for.
    return withKernel(kTransferError,
                      [&](Kernel& k) { return k.files().read(file, buffer, count); });
}

UINT _lwrite(HFILE file, pc::FarPtr buffer, UINT count) {
    return withKernel(kTransferError,
                      [&](Kernel& k) { return k.files().write(file, buffer, count); });
}

HFILE _lclose(HFILE file) {
    return withKernel(HFILE_ERROR, [&](Kernel& k) { return k.files().close(file); });
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    // LONG is spelled out so that the result type is not taken from the literal -1.
    return withKernel<LONG>(-1, [&](Kernel& k) { return k.files().seek(file, offset, origin); });
}

LONG filelength(HFILE file) {
    return withKernel<LONG>(-1, [&](Kernel& k) { return k.files().length(file); });
}

} // namespace win
