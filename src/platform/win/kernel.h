// The KERNEL stand-in's hold on the emulated machine.
//
// A Kernel binds to one pc::Machine and owns what the platform keeps per session: the global heap
// (in the machine's extended memory), the lock counts of DOS-memory segments, and the table of open
// files. The API functions (GlobalAlloc, OpenFile, ...) are free functions, as on the platform;
// they act on the process-wide current kernel that bindMachine() installs. Tests bind a fresh
// machine each and unbind it at the end (ScopedKernel does both), so no state passes from one to
// the next.
//
// Without a bound kernel the API functions return their failure values (0, a null pointer,
// HFILE_ERROR); machine() is the one call that needs a binding and stops the run without it.
//
// Sizes: the heap is the size the program asks for (a plain default otherwise), never more than
// the machine's extended memory; a single block may be as large as the heap unless the
// configuration sets a smaller limit.
#pragma once

#include "platform/pc/machine.h"
#include "win_types.h"

#include <cstdint>
#include <memory>

namespace win {

// GetWinFlags bits.
inline constexpr DWORD WF_PMODE = 0x0001;
inline constexpr DWORD WF_CPU286 = 0x0002;
inline constexpr DWORD WF_CPU386 = 0x0004;
inline constexpr DWORD WF_CPU486 = 0x0008;
inline constexpr DWORD WF_STANDARD = 0x0010;
inline constexpr DWORD WF_ENHANCED = 0x0020;
inline constexpr DWORD WF_80x87 = 0x0400;

// A heap for a caller that does not say how large a one it needs.
inline constexpr uint32_t kDefaultHeapSize = 4u << 20; // 4 MiB
inline constexpr uint32_t kNoBlockLimit = UINT32_MAX;  // blocks are limited by the heap alone

struct KernelConfig {
    uint32_t heapSize = kDefaultHeapSize;  // bytes of the global heap, at most the machine's
    uint32_t largestBlock = kNoBlockLimit; // the largest single global block
    DWORD winFlags = WF_PMODE | WF_ENHANCED | WF_CPU386 | WF_80x87;
};

// The machine configuration that gives a kernel of this configuration its whole heap.
pc::Machine::Config machineConfig(const KernelConfig& config = {});

class GlobalHeap;
class DosSegments;
class FileTable;

class Kernel {
public:
    Kernel(pc::Machine& machine, KernelConfig config);
    ~Kernel();
    Kernel(const Kernel&) = delete;
    Kernel& operator=(const Kernel&) = delete;

    pc::Machine& machine() { return machine_; }
    const KernelConfig& config() const { return config_; }
    GlobalHeap& heap() { return *heap_; }
    DosSegments& dos() { return *dos_; }
    FileTable& files() { return *files_; }

private:
    pc::Machine& machine_;
    KernelConfig config_;
    std::unique_ptr<GlobalHeap> heap_;
    std::unique_ptr<DosSegments> dos_;
    std::unique_ptr<FileTable> files_;
};

// Makes a new kernel on `machine` the current one (ending the previous one: its open files are
// closed, files being created are discarded). The machine must outlive the binding.
Kernel& bindMachine(pc::Machine& machine, KernelConfig config = {});
void unbindMachine();
// The current kernel, or null.
Kernel* currentKernel();
// The bound machine, for program code that reads and writes memory through far pointers.
pc::Machine& machine();

// What `call` gives on the current kernel, or `failure` when none is bound: how each API function
// reaches its part of the kernel.
template <typename Result, typename Call>
Result withKernel(Result failure, Call&& call) {
    Kernel* k = currentKernel();
    return k ? call(*k) : failure;
}

// Binds in its constructor and unbinds in its destructor.
class ScopedKernel {
public:
    explicit ScopedKernel(pc::Machine& machine, KernelConfig config = {}) {
        bindMachine(machine, config);
    }
    ~ScopedKernel() { unbindMachine(); }
    ScopedKernel(const ScopedKernel&) = delete;
    ScopedKernel& operator=(const ScopedKernel&) = delete;
};

DWORD GetWinFlags();

// The platform's huge-pointer constants: the shift count and increment from one 64 KiB piece of a
// block to the next.
constexpr UINT AHSHIFT() {
    return pc::kSelectorShift;
}
constexpr UINT AHINCR() {
    return pc::kSelectorIncrement;
}

} // namespace win
