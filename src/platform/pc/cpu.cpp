#include "cpu.h"

namespace pc {

uint32_t Cpu::installRoutine(Routine r) {
    routines_.push_back(std::move(r));
    // Routines sit 16 bytes apart in their code segment, as small stubs would.
    return uint32_t(kCodeSelector) << 16 | uint32_t(routines_.size() - 1) * 16;
}

const Cpu::Routine* Cpu::routineAt(uint32_t farAddress) const {
    if ((farAddress >> 16) != kCodeSelector) return nullptr;
    const uint32_t offset = farAddress & 0xFFFF;
    if (offset % 16 != 0 || offset / 16 >= routines_.size()) return nullptr;
    return &routines_[offset / 16];
}

} // namespace pc
