// Building, loading and sealing the VoiceBuffer on the KERNEL stand-in's global heap. Every
// global block's limit is the size asked for, so any access past an image (its spare bytes
// included) is a protection fault that stops the test: the cases below that pass read and wrote
// nothing outside their blocks.
#include "image_block.h"
#include "platform/win/global_heap.h"
#include "platform/win/kernel.h"
#include "platform/win/messagebox.h"
#include "support/voc_builder.h"
#include "voice/voc_chain.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace voice {
namespace {

using test::bytesOf;
using test::readBack;
using voctest::VocBuilder;

// An arbitrary non-zero handle; the message box checks compare the owner with it to see that a box
// belongs to the main window.
constexpr win::HWND kMainWindow = 0x1234;

// The heap the program asks for.
win::KernelConfig programHeap(uint32_t fileBytes = 0) {
    win::KernelConfig config;
    config.heapSize = heapSizeFor(fileBytes);
    return config;
}

// A bound machine and kernel, a scripted message box, and the application's records.
struct Session {
    // The kernel is built on the machine, so machine must stay declared before it: members are
    // constructed in declaration order, whatever the initialiser list says. The presenter is
    // installed in the body, when it already exists, and the one it replaces is kept for the
    // destructor.
    explicit Session(win::KernelConfig kernelConfig = programHeap())
        : machine(win::machineConfig(kernelConfig)), kernel(machine, kernelConfig) {
        previous = win::setMessageBoxPresenter(&presenter);
        app.mainWindow = kMainWindow;
    }
    // The destructor body runs before the members are destroyed, so the global presenter pointer
    // is put back while this session's presenter is still alive.
    ~Session() { win::setMessageBoxPresenter(previous); }

    pc::Memory& memory() { return machine.memory(); }
    std::vector<uint8_t> bytes(pc::FarPtr at, uint32_t size) {
        return readBack(memory(), at, size);
    }
    // Linear distance from the start of the image: one selector increment stands for 64 KiB, so
    // the next selector with offset 5 gives 0x10005. The pointer must lie in the current image's
    // block; a null or stale one gives a meaningless number.
    uint32_t offsetOf(pc::FarPtr p) const {
        return uint32_t(p.selector - app.imageStart.selector) / pc::kSelectorIncrement * 0x10000 +
               p.offset;
    }

    // What the file loader leaves: a fixed block of the file's length plus the loader's room
    // (2 spare bytes for a .VOC file; 32 in front and 3 behind for a raw one), locked, the
    // file's bytes in it, imageLength = the file's length. The spare bytes get a pattern that
    // a careless writer would leave alone.
    void load(const std::vector<uint8_t>& file, bool isVoc) {
        const uint32_t length = uint32_t(file.size());
        const uint32_t gap = isVoc ? 0 : 32;
        // A raw file gets 32 bytes in front, for the 26-byte file header and the 6-byte voice
        // block header, and 3 behind, which makes length + 35.
        const uint32_t size = isVoc ? length + 2 : length + 35;
        app.voiceHandle = win::GlobalAlloc(win::GMEM_FIXED, size);
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // and fails at its own checks.
        ASSERT_NE(app.voiceHandle, 0);
        app.imageStart = win::GlobalLock(app.voiceHandle);
        driver.voiceBuffer = app.imageStart;
        // The fill has to come before the copy, as it covers the whole block and would otherwise
        // wipe out the file's bytes.
        memory().fill(app.imageStart, 0xEE, size);
        memory().copyIn(pc::hugeAdvance(app.imageStart, gap), file.data(), length);
        app.imageLength = length;
        app.isVocType = isVoc ? 1 : 0;
    }

    win::KernelConfig config;
    pc::Machine machine;
    win::ScopedKernel kernel;
    win::ScriptedPresenter presenter;
    win::MessageBoxPresenter* previous = nullptr;
    app::AppState app;
    driver::DriverContext driver;
};

// The header this program writes and the voice block header of `length` after it.
std::vector<uint8_t> writtenHeaders(uint32_t length, uint8_t timeConstant) {
    // A default builder starts with the 26-byte file header, and the six bytes appended bring it
    // to 32. The length passed is the block's own field, so callers give samples + 2.
    return VocBuilder()
        .append({1, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), timeConstant, 0})
        .bytes();
}

// --- Recording buffer -----------------------------------------------------------------------

TEST(CreateVoiceBuffer, TakesTheLargestFreeBlockCappedAtOneVoiceBlock) {
    struct Row {
        const char* name;
        uint32_t largest;
        uint32_t size;
    };
    // The capacity is the block size less 35. The smallest row leaves 43 - 35 = 8, and a block of
    // 42 is refused in a later test. In the last row the heap offers 20 MiB, but the request is
    // cut to what one 24-bit block length can describe.
    const Row rows[] = {
        {"smallest that takes a sample", kRecordingFraming + kMinimumRecordingCapacity, 43},
        {"a page", 4096, 4096},
        {"just above 64 KiB", 0x10010, 0x10010},
        {"the longest voice block", kMaxVoiceSamples + kRecordingFraming,
         kMaxVoiceSamples + kRecordingFraming},
        {"more than one block can describe", 20u << 20, kMaxVoiceSamples + kRecordingFraming},
    };
    for (const Row& row : rows) {
        win::KernelConfig config;
        config.largestBlock = row.largest;
        // Keeps the heap 1 MiB larger than the block under test, so that largestBlock is the limit
        // that decides and not the total size.
        config.heapSize = std::max(config.heapSize, row.largest + 0x100000);
        Session s(config);
        // Set beforehand to show that creating the buffer leaves the chosen rate alone; loading a
        // file, by contrast, replaces it.
        s.app.sampleRate = 11025;
        ASSERT_EQ(createVoiceBuffer(s.app, s.driver), 1) << row.name;
        EXPECT_TRUE(s.presenter.boxes().empty()) << row.name;
        EXPECT_EQ(win::GlobalSize(s.app.voiceHandle), row.size) << row.name;
        EXPECT_EQ(s.app.imageLength, row.size - 35) << row.name;
        EXPECT_EQ(s.app.imageStart.offset, 0) << row.name;
        EXPECT_EQ(s.driver.voiceBuffer, s.app.imageStart) << row.name;
        EXPECT_EQ(s.offsetOf(s.app.firstBlock), 26u) << row.name;
        EXPECT_EQ(s.offsetOf(s.app.sampleData), 32u) << row.name;
        EXPECT_EQ(s.app.hasVoiceData, 0) << row.name;
        EXPECT_EQ(s.app.sampleRate, 11025) << row.name;
        EXPECT_EQ(s.bytes(s.app.imageStart, 26), VocBuilder().bytes()) << row.name;
        // The first block and everything after it are zero until the driver records.
        const auto rest = s.bytes(s.app.firstBlock, std::min<uint32_t>(row.size - 26, 0x20000));
        EXPECT_EQ(std::count(rest.begin(), rest.end(), 0), std::ptrdiff_t(rest.size())) << row.name;
    }
}

// The program's heap gives a recording the longest buffer and a loaded file its whole length
// with the loader's room, and keeps room for other blocks beside either.
TEST(HeapSizeFor, HoldsTheLongestRecordingOrTheFileAndRoomBesides) {
    {
        Session s(programHeap());
        ASSERT_EQ(createVoiceBuffer(s.app, s.driver), 1);
        EXPECT_EQ(win::GlobalSize(s.app.voiceHandle), kLongestRecordingBuffer);
        // With the longest recording buffer still held, another 1 MiB must be available, so
        // heapSizeFor has to add room beyond that buffer.
        EXPECT_NE(win::GlobalAlloc(win::GMEM_FIXED, 1 << 20), 0);
    }
    {
        const uint32_t file = 20u << 20;
        Session s(programHeap(file));
        EXPECT_NE(win::GlobalAlloc(win::GMEM_FIXED, file + kRecordingFraming), 0);
        EXPECT_NE(win::GlobalAlloc(win::GMEM_FIXED, 1 << 20), 0);
    }
    // A file too large for any machine does not wrap the size round to a small heap.
    EXPECT_EQ(heapSizeFor(0xFFFFFFFFu), 0xFF000000u);
    // Close below the ceiling of 0xFF000000 the result must still cover the file and its framing.
    // The sum on the right does not itself wrap 32 bits.
    EXPECT_GE(heapSizeFor(0xFE000000u), 0xFE000000u + kRecordingFraming);
}

TEST(CreateVoiceBuffer, TooLittleMemoryForOneSampleIsNoMemory) {
    // The values 0, 16 and 34 are smaller than the 35 bytes of framing, where an unguarded
    // subtraction would wrap to a huge capacity. 35 leaves nothing, and 42 leaves 7, one less than
    // the smallest capacity accepted.
    for (const uint32_t largest : {0u, 16u, 34u, 35u, 42u}) {
        win::KernelConfig config;
        config.largestBlock = largest;
        Session s(config);
        EXPECT_EQ(createVoiceBuffer(s.app, s.driver), 0) << largest;
        ASSERT_EQ(s.presenter.boxes().size(), 1u) << largest;
        const win::MessageBoxRecord& box = s.presenter.boxes()[0];
        EXPECT_EQ(box.text, "No memory available!");
        EXPECT_EQ(box.caption, "Parvane Error");
        // Lack of memory shows the hand icon, whereas a malformed file shows the exclamation mark.
        EXPECT_EQ(box.style, win::MB_ICONHAND);
        EXPECT_EQ(box.owner, kMainWindow);
        EXPECT_EQ(s.app.voiceHandle, 0) << largest;
        EXPECT_TRUE(s.app.imageStart.isNull()) << largest;
        EXPECT_EQ(s.app.imageLength, 0u) << largest;
    }
}

// --- The loaders' block -----------------------------------------------------------------------

// The window's loader and the tool's read into this block, so both hold (and refuse) a file
// alike. A block held before is given back first.
TEST(CreateLoadingBuffer, SizesLocksAndLinksTheBlockOrRefuses) {
    struct Row {
        const char* name;
        bool isVoc;
        uint32_t fileLength;
        uint32_t largestBlock;
        uint32_t blockSize; // 0: refused
        uint32_t fileAt;
        const char* message;
    };
    // The longest raw file needs 16777213 + 35 bytes, well inside the 0x1000100 offered. One
    // sample more would fit as well, so that refusal comes from the voice block's limit and not
    // from memory. In the last row 0xFFFFFFFF + 2 would wrap to 1, and a tiny block would be
    // allocated for a huge file.
    const Row rows[] = {
        {"voc: the file and 2 spare bytes", true, 1000, 0x10000, 1002, 0, nullptr},
        {"voc: empty", true, 0, 0x10000, 2, 0, nullptr},
        {"raw: header and block header before, 3 bytes after", false, 1000, 0x10000, 1035, 32,
         nullptr},
        {"raw: the longest one voice block carries", false, kMaxVoiceSamples, 0x1000100,
         kMaxVoiceSamples + 35, 32, nullptr},
        {"raw: one sample too many", false, kMaxVoiceSamples + 1, 0x1000100, 0, 0, kRawTooLong},
        {"voc: larger than the largest block", true, 0x10000, 0x10000, 0, 0, kNoMemory},
        {"voc: the length and its room overflow", true, 0xFFFFFFFFu, 0x10000, 0, 0, kNoMemory},
    };
    for (const Row& row : rows) {
        win::KernelConfig config;
        config.largestBlock = row.largestBlock;
        // Rounds the largest block up to 64 KiB and adds 1 MiB: 0x1000100 becomes 0x1010000, then
        // 0x1110000.
        config.heapSize = ((row.largestBlock + 0xFFFF) & ~uint32_t(0xFFFF)) + 0x100000;
        Session s(config);
        const win::HGLOBAL before = win::GlobalAlloc(win::GMEM_FIXED, 16);
        s.app.voiceHandle = before;
        s.app.imageStart = win::GlobalLock(before);
        s.driver.voiceBuffer = s.app.imageStart;
        // The type must be set before the call, since it selects between the two layouts: 2 spare
        // bytes, or 32 in front and 3 behind.
        s.app.isVocType = row.isVoc ? 1 : 0;

        const pc::FarPtr at = createLoadingBuffer(s.app, s.driver, row.fileLength);
        // A size of 0 marks a handle that no longer names a block. It is checked in the refused
        // rows too: the old image is given up even when no new one takes its place.
        EXPECT_EQ(win::GlobalSize(before), 0u) << row.name;
        if (row.blockSize == 0) {
            EXPECT_TRUE(at.isNull()) << row.name;
            EXPECT_EQ(s.app.voiceHandle, 0) << row.name;
            EXPECT_TRUE(s.driver.voiceBuffer.isNull()) << row.name;
            ASSERT_EQ(s.presenter.boxes().size(), 1u) << row.name;
            EXPECT_EQ(s.presenter.boxes()[0].text, row.message) << row.name;
            EXPECT_EQ(s.presenter.boxes()[0].caption, "Parvane Error") << row.name;
            continue;
        }
        ASSERT_FALSE(at.isNull()) << row.name;
        EXPECT_TRUE(s.presenter.boxes().empty()) << row.name;
        EXPECT_EQ(win::GlobalSize(s.app.voiceHandle), row.blockSize) << row.name;
        EXPECT_EQ(s.driver.voiceBuffer, s.app.imageStart) << row.name;
        EXPECT_EQ(s.offsetOf(at), row.fileAt) << row.name;
        // At this stage the length is the file's alone, without the room around it.
        // prepareLoadedImage later raises it by 33 for a raw file, once the headers and the
        // terminator are in place.
        EXPECT_EQ(s.app.imageLength, row.fileLength) << row.name;
    }
}

// --- Sealing --------------------------------------------------------------------------------

// What the driver leaves in the first block: its header (length as it kept it) and samples.
void recordInto(Session& s, uint8_t tc, const std::vector<uint8_t>& samples) {
    // The buffer must have come from createVoiceBuffer, which sets both pointers. The length
    // written, 0x777777, is larger than the buffers used here, so a seal that trusted it would go
    // wrong; the length has to come from the samples.
    s.memory().copyIn(s.app.firstBlock, bytesOf({1, 0x77, 0x77, 0x77, tc, 0}).data(),
                      6); // length: driver's business
    // Nothing after the samples is written, so the rest of the buffer keeps the zeros it was
    // created with, and the seal finds the end of the recording by them.
    s.memory().copyIn(s.app.sampleData, samples.data(), uint32_t(samples.size()));
}

TEST(SealRecording, TrailingZerosAreUnrecordedAndTheBlockShrinksToTheImage) {
    struct Row {
        const char* name;
        std::vector<uint8_t> samples;
        uint32_t n;
    };
    // One image ends in a lone non-zero byte past 64 KiB, so its full length must be found beyond
    // the first selector. The other has 20000 zeros after sample 70000, and the search has to come
    // back over them to that point.
    std::vector<uint8_t> long64k(100000, 0x80);
    long64k.back() = 0x01;
    std::vector<uint8_t> longTail(70000, 0x7F);
    longTail.resize(90000, 0);
    // A recorded zero at the end looks the same as an unrecorded byte, so 5000 zero samples seal
    // to none. A zero with a non-zero byte after it is kept: 0x80, 0, 0x7F, 0, 0 seals to three
    // samples.
    const Row rows[] = {
        {"nothing recorded", {}, 0},
        {"only zero bytes", std::vector<uint8_t>(5000, 0), 0},
        {"last byte non-zero", bytesOf({0x80, 0x81, 0x01}), 3},
        {"zeros inside are kept, trailing ones are not", bytesOf({0x80, 0, 0x7F, 0, 0}), 3},
        {"across 64 KiB, last byte non-zero", long64k, 100000},
        {"across 64 KiB with a zero tail", longTail, 70000},
    };
    for (const Row& row : rows) {
        win::KernelConfig config;
        config.largestBlock = 200000;
        Session s(config);
        ASSERT_EQ(createVoiceBuffer(s.app, s.driver), 1);
        // Saved because the shrink must leave the block where it is: the driver holds the same
        // address, and a moved block would leave old pointers dangling.
        const pc::FarPtr start = s.app.imageStart;
        recordInto(s, 165, row.samples);
        sealRecording(s.app, s.driver);

        // The image is 32 header bytes, n samples and the terminator; the block keeps one more
        // byte. For n = 3 that is 36 and 37.
        EXPECT_EQ(s.app.imageLength, row.n + 33) << row.name;
        EXPECT_EQ(win::GlobalSize(s.app.voiceHandle), row.n + 34) << row.name;
        EXPECT_EQ(s.app.imageStart, start) << row.name;
        EXPECT_EQ(s.driver.voiceBuffer, start) << row.name;
        // The meaningless length left by recordInto is replaced with n + 2, while the time
        // constant 165 from the driver's header survives.
        EXPECT_EQ(s.bytes(s.app.imageStart, 32), writtenHeaders(row.n + 2, 165)) << row.name;
        EXPECT_EQ(s.bytes(s.app.sampleData, row.n),
                  std::vector<uint8_t>(row.samples.begin(), row.samples.begin() + row.n))
            << row.name;
        EXPECT_EQ(s.memory().read8(pc::hugeAdvance(s.app.sampleData, row.n)), 0) << row.name;
    }
}

TEST(SealRecording, AFullBufferKeepsItsLastByteAndTheTerminatorStillFits) {
    win::KernelConfig config;
    config.largestBlock = 4096;
    Session s(config);
    ASSERT_EQ(createVoiceBuffer(s.app, s.driver), 1);
    const uint32_t capacity = s.app.imageLength;
    // The capacity is 4096 - 35 = 4061 and no byte is zero, so the backward search must stop at
    // once on the last sample. The terminator goes to offset 32 + 4061 = 4093, still inside the
    // block; the image is then 4094 bytes and the shrunken block 4095.
    recordInto(s, 131, std::vector<uint8_t>(capacity, 0x55));
    sealRecording(s.app, s.driver);
    EXPECT_EQ(s.app.imageLength, capacity + 33);
    EXPECT_EQ(win::GlobalSize(s.app.voiceHandle), 4096u - 1);
    EXPECT_EQ(s.memory().read24(pc::hugeAdvance(s.app.firstBlock, 1)), capacity + 2);
    EXPECT_EQ(s.memory().read8(pc::hugeAdvance(s.app.sampleData, capacity)), 0);
}

// --- Raw files ------------------------------------------------------------------------------

TEST(PrepareLoadedImage, RawFileBecomesOneVoiceBlockAt8000Hz) {
    std::vector<uint8_t> big(70000);
    // The values step through every byte, zero included, and the length passes 64 KiB, so the
    // comparison below covers samples in the second selector.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + 1);
    for (const std::vector<uint8_t>& raw :
         {std::vector<uint8_t>{}, bytesOf({0x80, 0, 0xFF}), big}) {
        const uint32_t r = uint32_t(raw.size());
        Session s;
        // Both settings start at values a raw file must not keep: the load has to replace them
        // with 8000 and 0.
        s.app.sampleRate = 22222;
        s.app.packing = 3;
        s.load(raw, false);
        ASSERT_EQ(prepareLoadedImage(s.app, s.driver), 1) << r;
        EXPECT_TRUE(s.presenter.boxes().empty());
        EXPECT_EQ(s.app.imageLength, r + 33) << r;
        EXPECT_EQ(s.offsetOf(s.app.firstBlock), 26u);
        EXPECT_EQ(s.offsetOf(s.app.sampleData), 32u);
        EXPECT_EQ(s.app.sampleRate, 8000);
        EXPECT_EQ(s.app.packing, 0);
        // An empty file still becomes a voice block, with length 2 for the two fields and no
        // samples. Constant 131 stands for 8000 Hz.
        EXPECT_EQ(s.bytes(s.app.imageStart, 32), writtenHeaders(r + 2, 131)) << r;
        EXPECT_EQ(s.bytes(s.app.sampleData, r), raw) << r;
        // Of the three bytes behind the samples the terminator takes the first; the other two must
        // keep the filler.
        EXPECT_EQ(s.bytes(pc::hugeAdvance(s.app.imageStart, 32 + r), 3), bytesOf({0, 0xEE, 0xEE}))
            << r;
        EXPECT_EQ(s.driver.voiceBuffer, s.app.imageStart);
    }
}

TEST(PrepareLoadedImage, RawFileLongerThanOneVoiceBlockIsRefused) {
    win::KernelConfig config;
    // The block is large enough for the file and its 35 bytes, so memory is no reason to refuse.
    // The length, one more than the 24-bit field can describe, is what decides.
    config.largestBlock = kMaxVoiceSamples + 1 + 35;
    config.heapSize = config.largestBlock + 0x100000;
    Session s(config);
    s.app.voiceHandle = win::GlobalAlloc(win::GMEM_FIXED, kMaxVoiceSamples + 1 + 35);
    ASSERT_NE(s.app.voiceHandle, 0);
    // Kept aside because the refusal clears app.voiceHandle, and the old handle is needed to see
    // that its block was freed.
    const win::HGLOBAL handle = s.app.voiceHandle;
    s.app.imageStart = win::GlobalLock(s.app.voiceHandle);
    s.driver.voiceBuffer = s.app.imageStart;
    s.app.imageLength = kMaxVoiceSamples + 1;
    EXPECT_EQ(prepareLoadedImage(s.app, s.driver), 0);
    ASSERT_EQ(s.presenter.boxes().size(), 1u);
    EXPECT_EQ(s.presenter.boxes()[0].text, kRawTooLong);
    EXPECT_EQ(win::GlobalSize(handle), 0u); // released
    EXPECT_EQ(s.app.voiceHandle, 0);
}

// --- .VOC files -----------------------------------------------------------------------------

struct AcceptRow {
    std::string name;
    std::vector<uint8_t> file;
    uint32_t firstBlock;
    bool voiceFirst;
    int32_t rate;    // expected sampleRate (starts at 4000)
    uint8_t packing; // expected packing (starts at 9)
    bool spareTerminator;
};

// The first block alone sets the rate and packing: with a marker first, the voice block after it
// with constant 131 leaves them at 4000 and 9. A voice block without samples still counts as
// voice, and its sampleData then points at the terminator.
std::vector<AcceptRow> acceptRows() {
    const auto samples = bytesOf({0x80, 0x90, 0xA0});
    return {
        {"v1.10 voice block and terminator",
         VocBuilder().voice(156, 0, samples).terminator().bytes(), 26, true, 10000, 0, false},
        {"v1.20 with any signature",
         VocBuilder({.signature = "Not a voice file!!!", .version = 0x0114, .checkWord = 0x111F})
             .voice(131, 1, samples)
             .terminator()
             .bytes(),
         26, true, 8000, 1, false},
        {"header of 32 bytes",
         VocBuilder({.headerSize = 32, .padding = 'h'}).voice(0, 2, samples).terminator().bytes(),
         32, true, 3906, 2, false},
        {"no terminator: the spare byte gets one", VocBuilder().voice(211, 0, samples).bytes(), 26,
         true, 22222, 0, true},
        {"header only: an empty chain", VocBuilder().bytes(), 26, false, 4000, 9, true},
        {"terminator first", VocBuilder().terminator().bytes(), 26, false, 4000, 9, false},
        {"marker first", VocBuilder().marker(7).voice(131, 0, samples).terminator().bytes(), 26,
         false, 4000, 9, false},
        {"voice block without samples", VocBuilder().voice(131, 0, {}).terminator().bytes(), 26,
         true, 8000, 0, false},
        {"unknown types, and bytes after the terminator",
         VocBuilder()
             .block(8, {1, 2, 3, 4})
             .block(0x7F, {})
             .block(0x80, {5})
             .block(0xFF, {})
             .terminator()
             .append({1, 0xFF, 0xFF, 0xFF})
             .bytes(),
         26, false, 4000, 9, false},
        {"endless loop of markers",
         VocBuilder().repeatStart(0xFFFF).marker(1).repeatEnd().terminator().bytes(), 26, false,
         4000, 9, false},
        {"repeat start without end", VocBuilder().repeatStart(2).voice(131, 0, samples).bytes(), 26,
         false, 4000, 9, true},
        {"continuation after a 16-bit block",
         VocBuilder().newVoice(8000, 16, 1, 4, samples).continuation(samples).terminator().bytes(),
         26, false, 4000, 9, false},
    };
}

TEST(PrepareLoadedImage, AcceptedFilesKeepTheirBytesAndDescribeTheirFirstBlock) {
    for (const AcceptRow& row : acceptRows()) {
        Session s;
        s.app.sampleRate = 4000;
        s.app.packing = 9;
        // Must be cleared when the first block is not voice; otherwise it would still point into
        // memory of an earlier image.
        s.app.sampleData = {0x1000, 0x4567}; // left over from an earlier image
        s.load(row.file, true);
        const uint32_t f = uint32_t(row.file.size());
        ASSERT_EQ(prepareLoadedImage(s.app, s.driver), 1) << row.name;
        EXPECT_TRUE(s.presenter.boxes().empty()) << row.name;
        // A terminator added in the spare byte is not counted, so the length remains that of the
        // file. Code that walks the chain to its terminator must allow for one byte more.
        EXPECT_EQ(s.app.imageLength, f) << row.name;
        EXPECT_EQ(s.bytes(s.app.imageStart, f), row.file) << row.name;
        EXPECT_EQ(s.bytes(pc::hugeAdvance(s.app.imageStart, f), 2),
                  row.spareTerminator ? bytesOf({0, 0xEE}) : bytesOf({0xEE, 0xEE}))
            << row.name;
        EXPECT_EQ(s.offsetOf(s.app.firstBlock), row.firstBlock) << row.name;
        // Samples start after the four header bytes and the two fields, hence 6: with a 32-byte
        // file header, sampleData is at 38.
        if (row.voiceFirst)
            EXPECT_EQ(s.offsetOf(s.app.sampleData), row.firstBlock + 6) << row.name;
        else
            EXPECT_TRUE(s.app.sampleData.isNull()) << row.name;
        EXPECT_EQ(s.app.sampleRate, row.rate) << row.name;
        EXPECT_EQ(s.app.packing, row.packing) << row.name;
        EXPECT_EQ(s.driver.voiceBuffer, s.app.imageStart) << row.name;
    }
}

TEST(PrepareLoadedImage, LargeFileWithoutTerminatorAcrossSelectors) {
    // The file takes 26 + 6 + 150000 = 150032 bytes, so the added terminator lies in the third
    // selector and its address must be carried across two boundaries.
    std::vector<uint8_t> samples(150000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8_t(i);
    const auto file = VocBuilder().voice(166, 0, samples).bytes();
    Session s;
    s.load(file, true);
    ASSERT_EQ(prepareLoadedImage(s.app, s.driver), 1);
    EXPECT_EQ(s.bytes(s.app.imageStart, uint32_t(file.size())), file);
    EXPECT_EQ(s.memory().read8(pc::hugeAdvance(s.app.imageStart, uint32_t(file.size()))), 0);
    EXPECT_EQ(s.app.sampleRate, 11111);
}

// A file that must be turned away, with the message that names the first thing found wrong.
struct RefuseRow {
    std::string name;
    std::vector<uint8_t> file;
    const char* message;
};

// Both a cut block header and a cut block body give kBlockCut. Checks cover the whole chain, not
// just its first block: the silence block that lacks its time constant follows a good voice block
// and still has the file refused.
std::vector<RefuseRow> refuseRows() {
    const auto voice = [] { return VocBuilder().voice(131, 0, {1, 2, 3}); };
    // Shortens a good file without changing its length fields. The voice file is 26 + 9 = 35
    // bytes, so cutting it to 34 leaves a block that claims one byte too many.
    auto cutTo = [](std::vector<uint8_t> v, size_t n) {
        v.resize(n);
        return v;
    };
    return {
        {"empty file", {}, kHeaderCut},
        {"header cut before its size", cutTo(VocBuilder().bytes(), 20), kHeaderCut},
        {"header cut inside the check word", cutTo(VocBuilder().bytes(), 25), kHeaderCut},
        {"check word off by one",
         VocBuilder({.checkWord = 0x1128}).voice(131, 0, {1, 2, 3}).terminator().bytes(),
         kBadHeader},
        {"check word of another version",
         VocBuilder({.version = 0x0114, .checkWord = 0x1129})
             .voice(131, 0, {1, 2, 3})
             .terminator()
             .bytes(),
         kBadHeader},
        {"header size beyond the file",
         VocBuilder({.headerSize = 40, .padded = false}).terminator().append({1, 2, 3, 4}).bytes(),
         kFirstBlockBeyond},
        {"header size 0xFFFF",
         VocBuilder({.headerSize = 0xFFFF, .padded = false})
             .voice(131, 0, {1, 2, 3})
             .terminator()
             .bytes(),
         kFirstBlockBeyond},
        {"block length one beyond the file", cutTo(voice().bytes(), 26 + 8), kBlockCut},
        {"block length 0xFFFFFF",
         VocBuilder().block(1, {131, 0, 1, 2, 3}, 0xFFFFFF).terminator().bytes(), kBlockCut},
        {"second block beyond the file",
         voice().block(5, {'a', 'b'}).append({2, 9, 0, 0, 1}).bytes(), kBlockCut},
        {"type byte alone at the end", voice().append({1}).bytes(), kBlockCut},
        // The window keeps this message for SoX's files; only parvane-voc info reads them.
        {"a type-9 block 8 bytes short, as SoX writes 16-bit files",
         VocBuilder()
             .newVoiceAsSoxWrites(22050, 16, 1, 4, voctest::pattern(400))
             .terminator()
             .bytes(),
         kBlockCut},
        {"block header cut", voice().append({4, 2, 0}).bytes(), kBlockCut},
        {"header size 0 reads the signature as a block",
         VocBuilder(0).voice(131, 0, {1, 2, 3}).terminator().bytes(), kBlockCut},
        {"voice block of length 1", VocBuilder().block(1, {131}).terminator().bytes(),
         kBlockTooShort},
        {"voice block of length 0 at the end", VocBuilder().block(1, {}).bytes(), kBlockTooShort},
        {"silence without its time constant", voice().block(3, {9, 0}).terminator().bytes(),
         kBlockTooShort},
        {"marker of one byte", VocBuilder().block(4, {7}).terminator().bytes(), kBlockTooShort},
        {"repeat start without its count",
         VocBuilder().block(6, {}).voice(131, 0, {1, 2, 3}).repeatEnd().terminator().bytes(),
         kBlockTooShort},
    };
}

TEST(PrepareLoadedImage, MalformedFilesAreRefusedAndReleased) {
    for (const RefuseRow& row : refuseRows()) {
        Session s;
        s.load(row.file, true);
        // Taken before the call, which sets app.voiceHandle to 0.
        const win::HGLOBAL handle = s.app.voiceHandle;
        // Set so that the check below proves the refusal clears it, and does not merely find it at
        // its initial value.
        s.app.hasVoiceData = 1;
        EXPECT_EQ(prepareLoadedImage(s.app, s.driver), 0) << row.name;
        ASSERT_EQ(s.presenter.boxes().size(), 1u) << row.name;
        const win::MessageBoxRecord& box = s.presenter.boxes()[0];
        EXPECT_EQ(box.text, row.message) << row.name;
        EXPECT_EQ(box.caption, "Parvane Error") << row.name;
        EXPECT_EQ(box.style, win::MB_ICONEXCLAMATION) << row.name;
        EXPECT_EQ(box.owner, kMainWindow) << row.name;
        EXPECT_EQ(win::GlobalSize(handle), 0u) << row.name; // the block was freed
        EXPECT_EQ(s.app.voiceHandle, 0) << row.name;
        EXPECT_EQ(s.app.hasVoiceData, 0) << row.name;
        // The block is freed by now, so the application's and the driver's pointers into it must
        // be null; a stale one would lead to reads of released memory.
        EXPECT_TRUE(s.app.imageStart.isNull()) << row.name;
        EXPECT_TRUE(s.app.firstBlock.isNull()) << row.name;
        EXPECT_TRUE(s.driver.voiceBuffer.isNull()) << row.name;
    }
}

// Mutants of a file with every block type: each is refused with a message, or accepted with a
// chain that, read with the spare byte, ends at a terminator inside the block, and with the
// file's bytes as they were. A reader that strayed would fault and stop the test.
TEST(PrepareLoadedImage, MutatedFilesAreRefusedOrHoldTogether) {
    const auto base = VocBuilder()
                          .text("hi")
                          .voice(131, 0, {1, 2, 3, 4})
                          .silence(9, 131)
                          .repeatStart(1)
                          .marker(7)
                          .continuation({5, 6})
                          .repeatEnd()
                          .terminator()
                          .bytes();
    // A fixed seed makes the sequence of random numbers the same on every run, so a failing mutant
    // number can be looked up again.
    uint32_t seed = 12345;
    // The comma steps the generator first and then returns the new state. The shift drops the low
    // bits, which in a generator modulo a power of two repeat after short periods.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (int mutant = 0; mutant < 400; ++mutant) {
        std::vector<uint8_t> file = base;
        const int edits = 1 + int(next() % 3);
        for (int e = 0; e < edits; ++e) {
            switch (next() % 3) {
            case 0:
                // Changes a byte from offset 20 on, which is where the header's size field begins,
                // so this edit spares the signature. It needs a file longer than 20 bytes, as the
                // remainder would otherwise be taken by zero.
                file[20 + next() % (file.size() - 20)] = uint8_t(next());
                break; // a byte changed
            case 1:
                file.resize(next() % (file.size() + 1));
                break; // cut short
            default:
                file.insert(file.begin() + std::ptrdiff_t(next() % (file.size() + 1)),
                            uint8_t(next()));
            }
            // Leaves the edit loop, not just the switch, so that a further edit of the first kind
            // cannot meet a file of 20 bytes or fewer.
            if (file.size() < 21) break;
        }
        Session s;
        s.load(file, true);
        const uint16_t accepted = prepareLoadedImage(s.app, s.driver);
        if (!accepted) {
            EXPECT_EQ(s.presenter.boxes().size(), 1u) << mutant;
            EXPECT_EQ(s.app.voiceHandle, 0) << mutant;
            continue;
        }
        const uint32_t f = uint32_t(file.size());
        ASSERT_EQ(s.bytes(s.app.imageStart, f), file) << mutant;
        // The walk includes the first spare byte, hence f + 1. The terminator is then either the
        // file's own, before f, or the one the loader wrote at f. Ending merely at the end of the
        // image would mean that the loader had failed to close the chain.
        const ChainCheck chain =
            walkChain(s.memory(), s.app.imageStart, f + 1, s.offsetOf(s.app.firstBlock));
        EXPECT_EQ(chain.end, ChainEnd::Terminator) << mutant;
        EXPECT_LE(chain.endOffset, f) << mutant;
    }
}

} // namespace
} // namespace voice
