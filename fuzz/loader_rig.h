// The program's file loading without a card: how a file's bytes become the held image, and a
// machine to do it on that lasts the whole process.
//
// loadImage() puts a file into a VoiceBuffer exactly as the program's loader leaves it (a locked
// global block of F + 2 bytes holding the file for a .VOC file, R + 35 bytes with the samples
// from offset 32 for a raw one; imageLength the file's length) and lets prepareLoadedImage judge
// it. Whatever the bytes, a refused file leaves a message and no block; an accepted one keeps
// its bytes and the driver sees its image (fuzz_check.h aborts otherwise).
//
// LoaderRig is the KERNEL stand-in on a machine with nothing else on its bus: all that loading
// needs. It is made once, with a heap for the longest file a target takes, and reused from input
// to input; release() gives the block back and puts the heap as the first input found it: every
// byte the block had is zero again, the block is freed, and the largest free block is what it
// was. So each input meets the same machine (its block at the same address), and a case replays
// alone as it ran in a row.
//
// The KERNEL binding and the message box presenter are process-wide: one rig at a time.
#pragma once

#include "driver/driver_context.h"
#include "platform/pc/machine.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "program/app_state.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

// The heap a machine needs to load a file of up to `fileBytes`, with the loader's room.
win::KernelConfig loaderKernelConfig(uint32_t fileBytes);

// Where in linear memory the loader's block was, whether or not it is still held.
struct LoaderBlock {
    uint32_t linear = 0;
    uint32_t size = 0;
};

// Loads `file` as the program does (see above); whether prepareLoadedImage accepted it.
bool loadImage(std::span<const uint8_t> file, bool isVoc, app::AppState& app,
               driver::DriverContext& context, win::ScriptedPresenter& presenter,
               LoaderBlock* block = nullptr);

// Bytes of the held image, from `from`.
std::vector<uint8_t> heldBytes(const app::AppState& app, uint32_t from, uint32_t size);

class LoaderRig {
public:
    explicit LoaderRig(uint32_t longestFile);
    ~LoaderRig();
    LoaderRig(const LoaderRig&) = delete;
    LoaderRig& operator=(const LoaderRig&) = delete;

    // loadImage() into the rig's program record and driver context, the presenter's boxes
    // forgotten first.
    bool load(std::span<const uint8_t> file, bool isVoc);
    // Releases the held block, if any, as the program does, checks the heap is as before, and
    // starts the next load from a fresh program record and driver context.
    void release();

    app::AppState& app() { return app_; }
    driver::DriverContext& context() { return context_; }
    const win::ScriptedPresenter& presenter() const { return presenter_; }
    pc::Memory& memory() { return machine_.memory(); }

private:
    win::KernelConfig kernelConfig_;
    pc::Machine machine_;
    win::ScopedKernel kernel_;
    win::ScriptedPresenter presenter_;
    win::MessageBoxPresenter* previousPresenter_ = nullptr;
    app::AppState app_{};
    driver::DriverContext context_{};
    uint32_t emptyHeapLargest_ = 0;
    pc::FarPtr firstImage_{};
    LoaderBlock block_{};
};

} // namespace fuzz
