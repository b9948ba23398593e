/*
 * Keeps a lock count per DOS block beside the allocator, and exposes both through free functions
 * that act on the current kernel's instance.
 */
#include "dos_segments.h"

#include "kernel.h"

namespace win {

DWORD DosSegments::allocate(DWORD bytes) {
    return dos_.allocate(bytes);
}

UINT DosSegments::free(UINT selector) {
    // Locks do not prevent a free; the count is dropped only once the allocator has accepted it,
    // so a refused free leaves it intact.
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
    // Entries vanish at zero, so a surplus unlock finds nothing and the count cannot wrap.
    if (--it->second == 0) locks_.erase(it);
}

unsigned DosSegments::lockCount(UINT selector) const {
    const auto it = locks_.find(selector);
    return it == locks_.end() ? 0 : it->second;
}

DWORD GlobalDosAlloc(DWORD bytes) {
    return withKernel<DWORD>(0, [&](Kernel& k) { return k.dos().allocate(bytes); });
}

UINT GlobalDosFree(UINT selector) {
    return withKernel(selector, [&](Kernel& k) { return k.dos().free(selector); });
}

HANDLE LockSegment(UINT selector) {
    return withKernel<HANDLE>(0, [&](Kernel& k) { return k.dos().lock(selector); });
}

void UnlockSegment(UINT selector) {
    if (Kernel* k = currentKernel()) k->dos().unlock(selector);
}

} // namespace win
