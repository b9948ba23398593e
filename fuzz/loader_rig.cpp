/*
 * Turns a file's bytes into the program's held image on an emulated Windows heap and aborts when
 * the loader breaks its promises. Control runs from load() through loadImage(), which allocates,
 * copies, has the image judged and compares the result. The block's address and size noted on the
 * way let release() wipe it even after a refusal. Each load() needs a release() before the next,
 * since the checks compare against the empty heap.
 */
#include "loader_rig.h"

#include "fuzz_check.h"
#include "platform/win/global_heap.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <algorithm>

namespace fuzz {

win::KernelConfig loaderKernelConfig(uint32_t fileBytes) {
    win::KernelConfig config;
    config.largestBlock =
        std::max<uint32_t>(fileBytes + voice::kRecordingFraming, pc::kSegmentSize);
    // Rounds up to a whole 64 KB and adds 1 MB of room: a largest block of 0x10001 gives 0x20000 +
    // 0x100000 = 0x120000.
    config.heapSize = ((config.largestBlock + 0xFFFF) & ~uint32_t(0xFFFF)) + 0x100000;
    return config;
}

std::vector<uint8_t> heldBytes(const app::AppState& app, uint32_t from, uint32_t size) {
    std::vector<uint8_t> out(size);
    win::machine().memory().copyOut(out.data(), pc::hugeAdvance(app.imageStart, from), size);
    return out;
}

bool loadImage(std::span<const uint8_t> file, bool isVoc, app::AppState& app,
               driver::DriverContext& context, win::ScriptedPresenter& presenter,
               LoaderBlock* block) {
    const uint32_t length = uint32_t(file.size());
    app.isVocType = isVoc ? 1 : 0;
    const pc::FarPtr at = voice::createLoadingBuffer(app, context, length);
    require(!at.isNull(), "a global block for the file");
    require(context.voiceBuffer == app.imageStart && app.imageLength == length,
            "the loader's block is linked and sized");
    // Where the file's first byte sits in the image: a raw file follows the header built around
    // it, a .VOC file starts the image itself.
    const uint32_t gap = isVoc ? 0 : voice::kSamplesOffset;
    // Noted before judging, because a refusal frees the block and zeroes the handle that
    // GlobalSize needs.
    if (block)
        *block = {win::machine().memory().linearAddress(app.imageStart, 1),
                  uint32_t(win::GlobalSize(app.voiceHandle))};
    win::machine().memory().copyIn(at, file.data(), length);

    // The presenter may already hold boxes, so only growth in the count proves a new message.
    const size_t boxesBefore = presenter.boxes().size();
    const bool accepted = voice::prepareLoadedImage(app, context) != 0;
    if (!accepted) {
        require(presenter.boxes().size() > boxesBefore, "a refused file is refused with a message");
        require(app.voiceHandle == 0 && context.voiceBuffer.isNull(),
                "a refused file leaves no block held");
        return false;
    }
    require(context.voiceBuffer == app.imageStart, "the driver sees the accepted image");
    const std::vector<uint8_t> held = heldBytes(app, gap, length);
    require(std::equal(held.begin(), held.end(), file.begin(), file.end()),
            "an accepted file keeps its bytes");
    return true;
}

LoaderRig::LoaderRig(uint32_t longestFile)
    : kernelConfig_(loaderKernelConfig(longestFile)), machine_(win::machineConfig(kernelConfig_)),
      kernel_(machine_, kernelConfig_) {
    previousPresenter_ = win::setMessageBoxPresenter(&presenter_);
    // Measured with the kernel bound and nothing loaded; release() compares against this figure.
    emptyHeapLargest_ = win::GlobalCompact(0);
}

LoaderRig::~LoaderRig() {
    win::setMessageBoxPresenter(previousPresenter_);
}

bool LoaderRig::load(std::span<const uint8_t> file, bool isVoc) {
    presenter_.clear();
    const bool accepted = loadImage(file, isVoc, app_, context_, presenter_, &block_);
    // Nothing of an earlier input is left in the heap, so every block lands where the first did.
    if (firstImage_.isNull()) firstImage_ = app_.imageStart;
    // A refused load is exempt from the address check.
    require(!accepted || app_.imageStart == firstImage_, "each input's image lands in one place");
    return accepted;
}

void LoaderRig::release() {
    // Copied first, because releasing zeroes the field and the freed handle is still queried
    // below.
    const win::HGLOBAL handle = app_.voiceHandle;
    voice::releaseVoiceBuffer(app_, context_);
    // A refused file's block is released already; either way its bytes stay behind.
    const std::span<uint8_t> bytes = machine_.memory().linear(block_.linear, block_.size);
    std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    block_ = {};
    require(app_.voiceHandle == 0 && app_.hasVoiceData == 0 && context_.voiceBuffer.isNull(),
            "a released image leaves no block held");
    require(handle == 0 || win::GlobalSize(handle) == 0, "a released image's block is freed");
    require(win::GlobalCompact(0) == emptyHeapLargest_, "a released image gives its memory back");
    // Reset last, since the checks above read these records.
    app_ = app::AppState{};
    context_ = driver::DriverContext{};
}

} // namespace fuzz
