/*
 * Builds and tears down the emulated PC behind each command, and moves voice files between the
 * host and the program's image block. Loading runs in a fixed order: reserve the block, fill it,
 * correct a writer's slip, then let the program's own check accept or refuse the image. Saving
 * copies bytes back out of that block. The image, its flags and the driver request live in
 * process-wide records, which the constructor resets and the destructor resets again. Errors
 * travel as text, with an empty string for success; a caller notes how many message boxes have
 * been caught before a step and looks for a newer one after it.
 */
#include "tools/voc_session.h"

#include "platform/win/global_heap.h"
#include "platform/win/profile.h"
#include "program/program.h"
#include "program/sound_system.h"
#include "tools/output_files.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

namespace tools {

namespace {

// The heap the voice buffer needs for a file of `imageBytes` (0: for a recording).
win::KernelConfig kernelConfigFor(uint32_t imageBytes) {
    win::KernelConfig config;
    config.heapSize = voice::heapSizeFor(imageBytes);
    return config;
}

// For one start-up of the sound system, PARVANE_WIN_INI names a copy of the user's WIN.INI with
// the given keys written as the Hardware settings dialog writes them; the variable and the copy
// go when it does.
class ProfileStandIn {
public:
    ProfileStandIn() = default;
    ProfileStandIn(const ProfileStandIn&) = delete;
    ProfileStandIn& operator=(const ProfileStandIn&) = delete;
    ~ProfileStandIn() {
        if (path_.empty()) return;
        if (previous_)
            ::setenv(kVariable, previous_->c_str(), 1);
        else
            ::unsetenv(kVariable);
        ::unlink(path_.c_str());
    }

    // "" or the error line.
    std::string make(const ProfileSettings& settings) {
        // With nothing to change, path_ stays empty, and the destructor then leaves the
        // environment alone.
        if (settings.isEmpty()) return {};
        std::string text;
        {
            // Read before the variable is redirected below. A WIN.INI that cannot be opened gives
            // empty text, so the copy then holds just the given settings.
            std::ifstream in(win::profilePath(), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        text = app::withCardSettings(text, settings);
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/parvane-voc-win-XXXXXX.ini";
        // The 4 is the length of ".ini"; mkstemps replaces the X's in place, so `path` holds the
        // real name afterwards.
        const int fd = ::mkstemps(path.data(), 4);
        if (fd < 0)
            return std::string("cannot make a WIN.INI for the card's settings: ") +
                   std::strerror(errno);
        // Set as soon as the file exists, so that the destructor deletes it even when the write
        // fails.
        path_ = path;
        const int err = writeAll(fd, reinterpret_cast<const uint8_t*>(text.data()), text.size());
        ::close(fd);
        if (err) return "cannot write " + path_ + ": " + std::strerror(err);
        // Copied into a string before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv(kVariable)) previous_ = old;
        ::setenv(kVariable, path_.c_str(), 1);
        return {};
    }

private:
    static constexpr char kVariable[] = "PARVANE_WIN_INI";
    std::string path_;
    std::optional<std::string> previous_;
};

// A long file is read into memory the machine has not touched yet; asked for in huge pages, the
// first touch takes a five-hundredth of the page faults. A hint: a host that does not take it
// changes nothing.
constexpr uint32_t kHugeFile = 4 << 20;
void preferHugePages(std::span<uint8_t> bytes) {
    constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
    const uintptr_t start = reinterpret_cast<uintptr_t>(bytes.data());
    // Only whole huge pages inside the span are advised: the start rounds up and the end down. A
    // span from 3 MiB to 9 MiB gives 4 MiB to 8 MiB, two pages. A short span may hold none, and
    // the test below then keeps the unsigned difference from wrapping.
    const uintptr_t from = (start + kHugePage - 1) & ~(kHugePage - 1);
    const uintptr_t to = (start + bytes.size()) & ~(kHugePage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace

int CaughtMessages::present(win::HWND, const std::string& text, const std::string&,
                            win::UINT style) {
    texts_.push_back(text);
    return win::defaultAnswer(style);
}

// Members are built in the order the class declares them: the configuration comes first because
// both the machine and the kernel take it, and messages_ exists before it is installed as
// presenter.
VocSession::VocSession(std::optional<card::CardConfig> card, uint32_t imageBytes)
    : kernelConfig_(kernelConfigFor(imageBytes)), machine_(win::machineConfig(kernelConfig_)),
      kernel_(machine_, kernelConfig_), card_(card ? card::attachCard(machine_, *card) : nullptr),
      driver_(machine_) {
    // The program's records as the run time's start-up gives them, for this machine's driver.
    app::resetProgram();
    app::bindVoiceDriver(&driver_);
    previousPresenter_ = win::setMessageBoxPresenter(&messages_);
}

// The body runs before the members are destroyed, so the process-wide pointers to messages_ and
// driver_ are withdrawn while both still exist.
VocSession::~VocSession() {
    machine_.recorder().setListener(nullptr);
    win::setMessageBoxPresenter(previousPresenter_);
    app::bindVoiceDriver(nullptr);
    app::resetProgram();
}

app::AppState& VocSession::app() {
    return app::appState;
}

void VocSession::traceTo(TraceFile* trace) {
    if (!trace) {
        machine_.recorder().setListener(nullptr);
        return;
    }
    // The listener keeps the bare pointer, so `trace` must stay alive for as long as bus events
    // can occur.
    machine_.recorder().setListener(
        [trace](const pc::BusEvent& e) { trace->line(pc::formatBusEvent(e)); });
}

// `shown` is the number of texts before the step. With 2 before and 4 after, the fourth is
// returned and the third is passed over; with no new one, the result is empty.
std::string VocSession::lastMessageSince(size_t shown) const {
    return messages_.texts().size() > shown ? messages_.texts().back() : std::string();
}

std::string VocSession::refusal(size_t shown) const {
    const std::string message = lastMessageSince(shown);
    return message.empty() ? "the file was refused" : message;
}

SoundSystemStart VocSession::startSoundSystem(const ProfileSettings& settings) {
    SoundSystemStart start;
    // Must outlive the start-up call below, which has to see the redirected variable; every return
    // restores the environment.
    ProfileStandIn standIn;
    if (std::string e = standIn.make(settings); !e.empty()) {
        start.message = e;
        return start;
    }
    const size_t shown = messages_.texts().size();
    app::startSoundSystem();
    start.hasDosMemory = app::soundSystem.initialiseTried;
    start.initialiseResult = app::soundSystem.initialiseResult;
    start.message = lastMessageSince(shown);
    return start;
}

std::optional<pc::FarPtr> VocSession::allocateImage(uint32_t length, bool isVoc) {
    // prepareImage reads this flag later to decide whether to look for a slip.
    app::appState.isVocType = isVoc ? 1 : 0;
    const pc::FarPtr at = voice::createLoadingBuffer(app::appState, context(), length);
    if (at.isNull()) return std::nullopt;
    return at;
}

void VocSession::holdSlipAsMeant() {
    const uint32_t length = app::appState.imageLength;
    // Nothing has checked the image yet, so the header is read only if the file is long enough to
    // hold one.
    if (length < voice::kHeaderSize) return;
    const pc::FarPtr image = app::appState.imageStart;
    writerSlip_ =
        findWriterSlip(memory(), image, length, voice::readHeader(memory(), image).headerSize);
    // Only the length field in memory changes: a block that says 100 but holds 108 is set to 108.
    // The host's file is untouched.
    if (writerSlip_)
        voice::writeBlockLength(memory(), pc::hugeAdvance(image, writerSlip_->offset),
                                writerSlip_->meant);
}

std::string VocSession::prepareImage() {
    // Forgets the slip of an earlier load. The correction comes before the program's check, so
    // that the check walks the blocks by their meant lengths.
    writerSlip_.reset();
    if (app::appState.isVocType) holdSlipAsMeant();
    const size_t shown = messages_.texts().size();
    if (!voice::prepareLoadedImage(app::appState, context())) return refusal(shown);
    // imageBytes gives nothing until this is set, which happens only once the image has been
    // accepted.
    app::appState.hasVoiceData = 1;
    app::appState.isSaved = 1;
    return {};
}

std::string VocSession::loadImage(const std::vector<uint8_t>& bytes, bool isVoc) {
    // Without this test the 32-bit cast would cut the size: 0x100000010 bytes would pass as 0x10.
    if (bytes.size() > UINT32_MAX) return voice::kNoMemory;
    const uint32_t length = uint32_t(bytes.size());
    const size_t shown = messages_.texts().size();
    const std::optional<pc::FarPtr> at = allocateImage(length, isVoc);
    if (!at) return refusal(shown);
    memory().copyIn(*at, bytes.data(), length);
    return prepareImage();
}

std::string VocSession::loadInput(InputFile& input, bool isVoc) {
    if (input.size() > UINT32_MAX) return voice::kNoMemory;
    const uint32_t length = uint32_t(input.size());
    const size_t shown = messages_.texts().size();
    const std::optional<pc::FarPtr> at = allocateImage(length, isVoc);
    if (!at) return refusal(shown);
    // The hint has to come before the reads below, since it is the first touch of the pages that
    // it makes cheaper.
    if (length >= kHugeFile)
        preferHugePages(memory().linear(memory().linearAddress(*at, 1), length));
    // Pieces that never cross a 64 KiB boundary of the block, read straight into it.
    pc::FarPtr p = *at;
    // For example, 0x18000 bytes from offset 0x20 go as 0xFFE0 up to the boundary, then 0x8020. An
    // empty file skips the loop and is left to prepareImage to judge.
    uint32_t left = length;
    while (left > 0) {
        const uint32_t piece = std::min<uint32_t>(left, pc::kSegmentSize - p.offset);
        const std::span<uint8_t> dest = memory().map(p, piece);
        // The tool tells a failed read from a refused file by the words "cannot read" at the start
        // of the line.
        if (std::string error = input.read(dest.data(), piece); !error.empty()) {
            // Gives the block back, so that a half-read file does not stay behind as the program's
            // image.
            voice::releaseVoiceBuffer(app::appState, context());
            return error;
        }
        left -= piece;
        p = pc::hugeAdvance(p, piece);
    }
    return prepareImage();
}

// Returns a copy that later changes to the image do not affect. An empty result means no accepted
// image, or no bytes to save in the form asked for.
std::vector<uint8_t> VocSession::imageBytes(bool asVoc) {
    if (!app::appState.hasVoiceData) return {};
    const std::optional<voice::SavedBytes> saved = voice::savedBytes(app::appState, asVoc);
    if (!saved) return {};
    std::vector<uint8_t> out(saved->length);
    machine_.memory().copyOut(out.data(), saved->start, saved->length);
    return out;
}

uint16_t VocSession::call(driver::DriverFunction function, uint16_t value, uint32_t length,
                          uint16_t blockOffset) {
    // This one request block is shared by all calls, so every field set here is overwritten each
    // time, defaults included. The length is split into 16-bit halves: 0x12345 becomes low 0x2345
    // and high 0x0001.
    driver::DriverRequest& request = app::driverRequest;
    request.value = value;
    request.lengthLow = uint16_t(length);
    request.lengthHigh = uint16_t(length >> 16);
    request.blockOffset = blockOffset;
    request.bufferSegment = context().transferSegment;
    return app::callDriver(function);
}

} // namespace tools
