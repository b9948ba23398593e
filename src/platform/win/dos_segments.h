// DOS memory for the program: blocks of conventional memory with a selector and a real-mode
// segment, from the machine's DOS allocator, and the lock counts LockSegment keeps on them.
//
// Contract: GlobalDosAlloc returns the selector in the low word and the segment in the high
// word, or 0 when no block can be had (also for 0 bytes and for sizes beyond conventional memory).
// GlobalDosFree returns 0, or the selector it was given when that is no DOS block. LockSegment
// returns the selector of a DOS block (the value UnlockSegment takes) and 0 for anything else;
// DOS memory never moves, so the count only records balance. Freeing a block drops its count.
//
// Left out: LockSegment on global-heap selectors and on the caller's data segment (-1).
#pragma once

#include "platform/pc/dos_memory.h"
#include "win_types.h"

#include <map>

namespace win {

class DosSegments {
public:
    explicit DosSegments(pc::DosMemory& dos) : dos_(dos) {}

    DWORD allocate(DWORD bytes);
    UINT free(UINT selector);
    HANDLE lock(UINT selector);
    void unlock(UINT selector);
    // Outstanding LockSegment calls on a block (tests and diagnostics).
    unsigned lockCount(UINT selector) const;

private:
    pc::DosMemory& dos_;
    std::map<UINT, unsigned> locks_;
};

DWORD GlobalDosAlloc(DWORD bytes);
UINT GlobalDosFree(UINT selector);
HANDLE LockSegment(UINT selector);
void UnlockSegment(UINT selector);

} // namespace win
