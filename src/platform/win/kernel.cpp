/*
 * Holds the one current Kernel, which owns the heap, DOS segments and file table built on the
 * machine given to bindMachine. Binding must come before calls that need a machine: without it
 * machine aborts, while currentKernel returns null.
 */
#include "kernel.h"

#include "dos_segments.h"
#include "files.h"
#include "global_heap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace win {

namespace {
std::unique_ptr<Kernel> current;
} // namespace

pc::Machine::Config machineConfig(const KernelConfig& config) {
    pc::Machine::Config m;
    m.extendedMemory = config.heapSize;
    return m;
}

// The heap is cut to the extended memory the machine has when the configured size is larger.
Kernel::Kernel(pc::Machine& machine, KernelConfig config)
    : machine_(machine), config_(config),
      heap_(std::make_unique<GlobalHeap>(machine.memory(), machine.memory().extendedBase(),
                                         std::min(config.heapSize, machine.memory().extendedSize()),
                                         config.largestBlock)),
      dos_(std::make_unique<DosSegments>(machine.dos())),
      files_(std::make_unique<FileTable>(machine.memory())) {}

Kernel::~Kernel() = default;

Kernel& bindMachine(pc::Machine& machine, KernelConfig config) {
    // The old kernel is destroyed before the new one is built, so two never share a machine.
    current.reset();
    current = std::make_unique<Kernel>(machine, config);
    return *current;
}

void unbindMachine() {
    current.reset();
}

Kernel* currentKernel() {
    return current.get();
}

pc::Machine& machine() {
    if (!current) {
        std::fprintf(stderr, "KERNEL: no emulated machine is bound\n");
        std::abort();
    }
    return current->machine();
}

DWORD GetWinFlags() {
    return current ? current->config().winFlags : KernelConfig{}.winFlags;
}

} // namespace win
