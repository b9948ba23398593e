// Binding to a machine, the platform flags and the huge-pointer constants.
#include "platform/win/files.h"
#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

TEST(Kernel, HugePointerConstantsMatchTheMachinesSelectorIncrement) {
    pc::Machine machine;
    pc::Registers regs;
    regs.ax = 0x0003;
    machine.int86(0x31, regs);
    ASSERT_FALSE(regs.carry);
    EXPECT_EQ(regs.ax, AHINCR());
    // Huge-pointer arithmetic may shift the 64 KiB piece number by AHSHIFT or multiply it by
    // AHINCR, so both must give the same selector: a shift of 3 needs an increment of 8.
    EXPECT_EQ(1u << AHSHIFT(), AHINCR());
}

TEST(Kernel, WinFlagsComeFromTheBoundConfiguration) {
    unbindMachine();
    EXPECT_TRUE(GetWinFlags() & WF_PMODE);
    pc::Machine machine(pc::Machine::Config{0});
    KernelConfig realMode;
    // WF_PMODE is left out because the unbound flags above include it; its absence below shows
    // that the bound configuration decides.
    realMode.winFlags = WF_CPU386;
    ScopedKernel kernel(machine, realMode);
    EXPECT_FALSE(GetWinFlags() & WF_PMODE);
}

TEST(Kernel, RebindingStartsAFreshSessionAndDiscardsUnfinishedFiles) {
    wintest::TempFolder folder;
    const std::string target = folder.file("kept.voc");
    wintest::writeAll(target, "old");

    pc::Machine first(pc::Machine::Config{64 * 1024});
    bindMachine(first, KernelConfig{64 * 1024, 64 * 1024});
    OFSTRUCT of;
    const HFILE f = OpenFile(target.c_str(), &of, OF_CREATE | OF_WRITE);
    ASSERT_NE(f, HFILE_ERROR);
    const HGLOBAL h = GlobalAlloc(GMEM_FIXED, 3);
    ASSERT_NE(h, 0);
    machine().memory().fill(GlobalLock(h), 'x', 3);
    ASSERT_EQ(_lwrite(f, GlobalLock(h), 3), 3u);

    pc::Machine second(pc::Machine::Config{64 * 1024});
    // Binds over the first session with its file still open and its block still allocated.
    bindMachine(second, KernelConfig{64 * 1024, 64 * 1024});
    EXPECT_EQ(&machine(), &second);
    EXPECT_EQ(GlobalSize(h), 0u) << "handles of the old session are gone";
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    // The three written bytes never replaced the target, and the listing shows no temporary file
    // left beside it.
    EXPECT_EQ(wintest::readAll(target), "old");
    EXPECT_EQ(folder.listing(), "kept.voc ");
    // Unbinds by hand, before the local machine is destroyed, since no ScopedKernel is used here.
    unbindMachine();
    EXPECT_EQ(currentKernel(), nullptr);
}

} // namespace
