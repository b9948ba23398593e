// The sound system's start-up against the emulated card: what WIN.INI gives, the DOS-memory
// blocks, Initialise's messages (no owner: the main window is still being created) and the
// release at shut-down.
#include "platform/win/dos_segments.h"
#include "program/sound_system.h"
#include "program_rig.h"

#include <gtest/gtest.h>

namespace {

using apptest::ProgramRig;

TEST(SoundSystem, WorkingCardIsInitialisedSilentlyWithBothBlocksLocked) {
    ProgramRig rig;
    // 544 is 0x220 in decimal, the form in which WIN.INI holds the port.
    rig.writeWinIni("[Parvane]\nIRQ=3\nIOAddr=544\n");
    app::startSoundSystem();

    EXPECT_TRUE(rig.boxes().boxes().empty());
    const driver::DriverContext& c = rig.context();
    EXPECT_EQ(c.transferSize, 4096);
    EXPECT_EQ(c.irqLine, 3);
    EXPECT_EQ(c.basePort, 0x220);
    EXPECT_EQ(c.initialised, 1);
    EXPECT_TRUE(app::soundSystem.initialiseTried);
    EXPECT_EQ(app::soundSystem.initialiseResult, 0);
    // Both blocks are DOS memory of their sizes, with their segments beside the selectors.
    const auto& blocks = rig.machine().dos().blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // Both selectors must be keys of the map before the at() calls below, which throw on a missing
    // key.
    ASSERT_TRUE(blocks.count(c.transferSelector) && blocks.count(c.probeSelector));
    EXPECT_EQ(blocks.at(c.transferSelector).bytes, 4096u);
    EXPECT_EQ(blocks.at(c.transferSelector).segment, c.transferSegment);
    // A lower bound only: the probe block has to hold the 16-bit word read further down, and DOS
    // memory may be handed out in larger units.
    EXPECT_GE(blocks.at(c.probeSelector).bytes, 2u);
    EXPECT_EQ(blocks.at(c.probeSelector).segment, c.probeSegment);
    EXPECT_EQ(win::currentKernel()->dos().lockCount(c.transferSelector), 1u);
    EXPECT_EQ(win::currentKernel()->dos().lockCount(c.probeSelector), 1u);
    // The card answered the challenges of the probe start value.
    EXPECT_NE(rig.machine().memory().read16(pc::FarPtr{0, c.probeSelector}),
              driver::kProbeStartValue);
    // 0 is the accepted call; a driver that is not initialised answers kResultRefused to the same
    // function, as the failure tests below check.
    EXPECT_EQ(app::callDriver(driver::DriverFunction::Speaker), 0);

    app::releaseSoundSystem();
    EXPECT_TRUE(rig.machine().dos().blocks().empty());
    // Freeing the blocks is not enough: the lock taken on each selector at start-up must be given
    // back too.
    EXPECT_EQ(win::currentKernel()->dos().lockCount(c.transferSelector), 0u);
    EXPECT_EQ(win::currentKernel()->dos().lockCount(c.probeSelector), 0u);
}

TEST(SoundSystem, EachInitialiseFailureIsShownWithoutOwnerAndLeavesTheDriverRefusing) {
    struct Case {
        const char* name;
        const char* card;
        const char* winIni;
        uint16_t result;
        const char* text;
    };
    // The settings and the card have to disagree for most of these. With the card at 0x240 and no
    // keys in WIN.INI, the start-up tries the default 0x220, finds nothing there and gets 2. With
    // IRQ=5 against a card left at its default jumpers the port answers, but the interrupt check
    // fails with 3.
    const Case cases[] = {
        {"DSP too old", "dsp=1.02", "", 1, "Voice card fails!"},
        {"no card", "none", "", 2, "I/O read-write fails!"},
        {"card at another port", "port=0x240", "", 2, "I/O read-write fails!"},
        {"line not connected", "irq=none", "", 3, "IRQ for DMA fails!"},
        {"WIN.INI names another line", "", "[Parvane]\nIRQ=5\n", 3, "IRQ for DMA fails!"},
    };
    for (const Case& c : cases) {
        ProgramRig rig(c.card);
        // An empty text still creates the file; having no section, it yields the defaults 3 and
        // 544.
        rig.writeWinIni(c.winIni);
        app::startSoundSystem();
        EXPECT_EQ(app::soundSystem.initialiseResult, c.result) << c.name;
        // Stops the test here when no box was shown, since the next line indexes the first one.
        ASSERT_EQ(rig.boxes().boxes().size(), 1u) << c.name;
        const win::MessageBoxRecord& box = rig.boxes().boxes()[0];
        EXPECT_EQ(box.text, c.text) << c.name;
        EXPECT_EQ(box.caption, "CT-VOICE") << c.name;
        EXPECT_EQ(box.style, win::MB_ICONEXCLAMATION) << c.name;
        EXPECT_EQ(box.owner, 0) << c.name;
        EXPECT_EQ(rig.context().initialised, 0) << c.name;
        EXPECT_EQ(app::callDriver(driver::DriverFunction::Speaker), driver::kResultRefused)
            << c.name;
        // Nothing is released on this path: the blocks stay for a later re-initialisation.
        EXPECT_EQ(rig.machine().dos().blocks().size(), 2u) << c.name;
        // The release has to work after a failed initialisation as well, freeing both blocks
        // although the driver never became ready.
        app::releaseSoundSystem();
        EXPECT_TRUE(rig.machine().dos().blocks().empty()) << c.name;
    }
}

TEST(SoundSystem, WithoutDosMemoryTheCardIsNotTriedAndNothingIsReleased) {
    ProgramRig rig;
    // Both values differ from 0 and from the defaults, so the zeros expected in the context below
    // show that neither the file nor the defaults were applied.
    rig.writeWinIni("[Parvane]\nIRQ=5\nIOAddr=576\n");
    rig.fillDosMemory();
    // Counted after the filling, so the comparison at the end covers precisely the blocks the rig
    // took.
    const size_t taken = rig.machine().dos().blocks().size();
    app::startSoundSystem();

    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    const win::MessageBoxRecord& box = rig.boxes().boxes()[0];
    EXPECT_EQ(box.text, "No DOS memory available!");
    EXPECT_EQ(box.caption, "Parvane Error");
    EXPECT_EQ(box.style, win::MB_ICONHAND);
    EXPECT_EQ(box.owner, 0);
    EXPECT_FALSE(app::soundSystem.initialiseTried);
    EXPECT_EQ(rig.context().initialised, 0);
    EXPECT_EQ(rig.context().irqLine, 0) << "the settings are not read";
    EXPECT_EQ(rig.context().basePort, 0);
    EXPECT_EQ(app::callDriver(driver::DriverFunction::Speaker), driver::kResultRefused);

    app::releaseSoundSystem();
    EXPECT_EQ(rig.machine().dos().blocks().size(), taken) << "no block of someone else's is freed";
}

TEST(SoundSystem, WithoutRoomForTheProbeBlockTheTransferBufferIsHeldUntilShutDown) {
    ProgramRig rig;
    // Reserves the transfer buffer's 4096 bytes first, fills everything else, then frees this one
    // block. The start-up's first allocation fits the hole exactly and leaves nothing for the
    // probe block, so the second one fails.
    const uint16_t hole = win::LOWORD(rig.machine().dos().allocate(4096));
    rig.fillDosMemory();
    rig.machine().dos().free(hole);
    app::startSoundSystem();

    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "No DOS memory available!");
    // Copied before the release, so the last two checks ask about this same block whatever the
    // release does to the context.
    const uint16_t transfer = rig.context().transferSelector;
    EXPECT_NE(transfer, 0);
    EXPECT_EQ(rig.context().probeSelector, 0);
    // The failed second allocation does not undo the first: the buffer stays allocated and locked
    // until releaseSoundSystem.
    EXPECT_EQ(win::currentKernel()->dos().lockCount(transfer), 1u);
    EXPECT_FALSE(app::soundSystem.initialiseTried);

    app::releaseSoundSystem();
    // Looks up this one selector instead of expecting an empty map, because the blocks that filled
    // the memory are still there.
    EXPECT_EQ(rig.machine().dos().blocks().count(transfer), 0u);
    EXPECT_EQ(win::currentKernel()->dos().lockCount(transfer), 0u);
}

TEST(SoundSystem, OnceTheWindowExistsItOwnsTheCardsMessage) {
    ProgramRig rig;
    // Any non-zero handle will do, as the scripted presenter only records the owner it is given;
    // no window is created.
    app::appState.mainWindow = 7;
    // Result 0 is success: it returns false and shows nothing, which the count of one box after
    // both calls confirms.
    EXPECT_FALSE(app::reportInitialiseFailure(0));
    EXPECT_TRUE(app::reportInitialiseFailure(3));
    ASSERT_EQ(rig.boxes().boxes().size(), 1u);
    EXPECT_EQ(rig.boxes().boxes()[0].owner, 7);
    EXPECT_EQ(rig.boxes().boxes()[0].text, "IRQ for DMA fails!");
}

} // namespace
