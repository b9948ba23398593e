#include "tools/voc_session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "platform/win/c_runtime.h"
#include "platform/win/dos_segments.h"
#include "platform/win/global_heap.h"
#include "platform/win/profile.h"
#include "platform/win/replacing_file.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

namespace tools {

namespace {

constexpr uint32_t kTransferSize = 4096;
constexpr uint32_t kProbeSize = 2;

// A heap that holds the longest image one voice block describes, or a longer file, with room
// for the other blocks.
win::KernelConfig kernelConfigFor(uint32_t imageBytes) {
    win::KernelConfig config;
    const uint32_t needed = imageBytes + voice::kRecordingFraming;
    if (needed > config.largestBlock) {
        config.largestBlock = needed;
        config.heapSize = ((needed + 0xFFFF) & ~uint32_t(0xFFFF)) + 0x100000;
    }
    return config;
}

std::string lowerExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace

DriverSettings driverSettingsFromProfile() {
    DriverSettings settings;
    char irq[2] = {};
    win::GetProfileString("Parvane", "IRQ", "3", irq, sizeof irq);
    settings.irqLine = uint8_t(win::atol(irq));
    char port[4] = {};
    win::GetProfileString("Parvane", "IOAddr", "544", port, sizeof port);
    settings.basePort = uint16_t(win::atol(port));
    return settings;
}

std::string initialiseMessage(uint16_t result) {
    switch (result) {
    case 0: return {};
    case driver::kInitDspTooOld: return "Voice card fails!";
    case driver::kInitNoDsp: return "I/O read-write fails!";
    case driver::kInitNoInterrupt: return "IRQ for DMA fails!";
    default: return "the driver refused Initialise";
    }
}

int CaughtMessages::present(win::HWND, const std::string& text, const std::string&, win::UINT style) {
    texts_.push_back(text);
    return win::defaultAnswer(style);
}

VocSession::VocSession(std::optional<card::CardConfig> card, uint32_t imageBytes)
    : kernelConfig_(kernelConfigFor(imageBytes)), machine_(win::machineConfig(kernelConfig_)),
      kernel_(machine_, kernelConfig_), card_(card ? card::attachCard(machine_, *card) : nullptr),
      driver_(machine_) {
    previousPresenter_ = win::setMessageBoxPresenter(&messages_);
}

VocSession::~VocSession() {
    machine_.recorder().setListener(nullptr);
    win::setMessageBoxPresenter(previousPresenter_);
}

void VocSession::traceTo(std::FILE* file) {
    if (!file) {
        machine_.recorder().setListener(nullptr);
        return;
    }
    machine_.recorder().setListener([file](const pc::BusEvent& e) {
        const std::string line = pc::formatBusEvent(e);
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
    });
}

std::optional<uint16_t> VocSession::startSoundSystem(const DriverSettings& settings, std::string& error) {
    driver::DriverContext& c = context();
    c.transferSize = uint16_t(kTransferSize);
    const win::DWORD transfer = win::GlobalDosAlloc(kTransferSize);
    const win::DWORD probe = transfer ? win::GlobalDosAlloc(kProbeSize) : 0;
    if (transfer == 0 || probe == 0) {
        error = "No DOS memory available!";
        return std::nullopt;
    }
    c.transferSelector = win::LOWORD(transfer);
    c.transferSegment = win::HIWORD(transfer);
    win::LockSegment(c.transferSelector);
    c.probeSelector = win::LOWORD(probe);
    c.probeSegment = win::HIWORD(probe);
    win::LockSegment(c.probeSelector);
    c.irqLine = settings.irqLine;
    c.basePort = settings.basePort;
    memory().write16(pc::FarPtr{0, c.probeSelector}, driver::kProbeStartValue);
    return call(driver::DriverFunction::Initialise);
}

std::optional<pc::FarPtr> VocSession::allocateImage(uint32_t length, bool isVoc) {
    voice::releaseVoiceBuffer(app_, context());
    if (length > 0xFFFFFF00u) return std::nullopt;
    // The loader's room: 2 spare bytes after a .VOC file; a raw file gets the 32 bytes of
    // header and block header in front and the terminator and 2 spare bytes after it.
    const uint32_t gap = isVoc ? 0 : voice::kHeaderSize + voice::kVoiceSamplesOffset;
    const uint32_t size = isVoc ? length + voice::kLoadedVocSpare : length + voice::kRecordingFraming;
    app_.voiceHandle = win::GlobalAlloc(win::GMEM_FIXED, size);
    if (app_.voiceHandle == 0) return std::nullopt;
    app_.imageStart = win::GlobalLock(app_.voiceHandle);
    context().voiceBuffer = app_.imageStart;
    return pc::hugeAdvance(app_.imageStart, gap);
}

std::string VocSession::prepareImage(uint32_t length, bool isVoc) {
    app_.imageLength = length;
    app_.isVocType = isVoc ? 1 : 0;
    const size_t shown = messages_.texts().size();
    if (!voice::prepareLoadedImage(app_, context()))
        return messages_.texts().size() > shown ? messages_.last() : "the file was refused";
    app_.hasVoiceData = 1;
    app_.isSaved = 1;
    return {};
}

std::string VocSession::loadImage(const std::vector<uint8_t>& bytes, bool isVoc) {
    const uint32_t length = uint32_t(std::min<size_t>(bytes.size(), 0xFFFFFFFFu));
    const std::optional<pc::FarPtr> at = allocateImage(length, isVoc);
    if (!at || length != bytes.size()) return voice::kNoMemory;
    memory().copyIn(*at, bytes.data(), length);
    return prepareImage(length, isVoc);
}

std::string VocSession::loadFile(const std::string& path, bool isVoc) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    auto cannotRead = [&](int err) { return "cannot read " + path + ": " + std::strerror(err); };
    if (!file) return cannotRead(errno);
    struct Closer {
        std::FILE* f;
        ~Closer() { std::fclose(f); }
    } closer{file};
    if (std::fseek(file, 0, SEEK_END) != 0) return cannotRead(errno);
    const long end = std::ftell(file);
    if (end < 0) return cannotRead(errno);
    std::rewind(file);
    if (uint64_t(end) > 0xFFFFFF00u) return voice::kNoMemory;
    const uint32_t length = uint32_t(end);
    const std::optional<pc::FarPtr> at = allocateImage(length, isVoc);
    if (!at) return voice::kNoMemory;
    // Pieces that never cross a 64 KiB boundary of the block, read straight into it.
    pc::FarPtr p = *at;
    uint32_t left = length;
    while (left > 0) {
        const uint32_t piece = std::min<uint32_t>(left, pc::kSegmentSize - p.offset);
        const std::span<uint8_t> dest = memory().map(p, piece);
        if (std::fread(dest.data(), 1, piece, file) != piece) {
            const int err = std::ferror(file) ? errno : EIO;
            voice::releaseVoiceBuffer(app_, context());
            return cannotRead(err);
        }
        left -= piece;
        p = pc::hugeAdvance(p, piece);
    }
    return prepareImage(length, isVoc);
}

std::vector<uint8_t> VocSession::imageBytes(bool asVoc) const {
    const pc::Memory& mem = machine_.memory();
    if (!app_.hasVoiceData) return {};
    if (asVoc) {
        std::vector<uint8_t> out(app_.imageLength);
        mem.copyOut(out.data(), app_.imageStart, app_.imageLength);
        return out;
    }
    const voice::BlockHeader first = voice::readBlockHeader(mem, app_.firstBlock);
    if (!first.is(voice::BlockType::VoiceData) || app_.sampleData.isNull()) return {};
    std::vector<uint8_t> out(voice::voiceSampleCount(first.length));
    mem.copyOut(out.data(), app_.sampleData, uint32_t(out.size()));
    return out;
}

uint16_t VocSession::call(driver::DriverFunction function, uint16_t value, uint32_t length,
                          uint16_t blockOffset) {
    request_.function = uint16_t(function);
    request_.value = value;
    request_.lengthLow = uint16_t(length);
    request_.lengthHigh = uint16_t(length >> 16);
    request_.blockOffset = blockOffset;
    request_.bufferSegment = context().transferSegment;
    return driver_.CallDriver(&request_);
}

std::string writeHostFile(const std::string& path, const uint8_t* bytes, size_t size) {
    win::ReplacingFile file;
    if (const int err = file.open(path)) return "cannot write " + path + ": " + std::strerror(err);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file.fd(), bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            file.abandon();
            return "cannot write " + path + ": " + std::strerror(err);
        }
        done += size_t(n);
    }
    if (const int err = file.commit()) return "cannot write " + path + ": " + std::strerror(err);
    return {};
}

bool isRawName(const std::string& path) {
    const std::string ext = lowerExtension(path);
    return ext == "snd" || ext == "raw" || ext == "u8";
}

} // namespace tools
