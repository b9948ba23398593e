#include "dos_segments.h"

#include "kernel.h"

namespace win {

DWORD DosSegments::allocate(DWORD bytes) {
    return dos_.allocate(bytes);
}

UINT DosSegments::free(UINT selector) {
    if (!dos_.free(selector)) return selector;
    locks_.erase(selector);
    return 0;
}

HANDLE DosSegments::lock(UINT selector) {
    if (!dos_.blocks().contains(selector)) return 0;
    ++locks_[selector];
    return selector;
}

void DosSegments::unlock(UINT selector) {
    const auto it = locks_.find(selector);
    if (it == locks_.end()) return;
    if (--it->second == 0) locks_.erase(it);
}

unsigned DosSegments::lockCount(UINT selector) const {
    const auto it = locks_.find(selector);
    return it == locks_.end() ? 0 : it->second;
}

namespace {
DosSegments* segments() {
    Kernel* k = currentKernel();
    return k ? &k->dos() : nullptr;
}
} // namespace

DWORD GlobalDosAlloc(DWORD bytes) {
    DosSegments* d = segments();
    return d ? d->allocate(bytes) : 0;
}

UINT GlobalDosFree(UINT selector) {
    DosSegments* d = segments();
    return d ? d->free(selector) : selector;
}

HANDLE LockSegment(UINT selector) {
    DosSegments* d = segments();
    return d ? d->lock(selector) : 0;
}

void UnlockSegment(UINT selector) {
    if (DosSegments* d = segments()) d->unlock(selector);
}

} // namespace win
