// Fuzz target: the loader alone. The input is a file, loaded as the program loads a .VOC file and
// then, the same bytes, as a raw .SND file, on a machine that lasts the whole process and has no
// card (LoaderRig): nothing is played, so nothing more is needed.
//
// As a .VOC file, it is refused exactly when an independent reader says so (vocRefusal), with
// that reader's message, and then no block is held. Accepted, it keeps its bytes; the first
// block is where the header size says; a chain that runs to the very end of the file gets a
// terminator in the first spare byte, which no file byte is; a leading voice data block gives
// the first sample's address, its rate (1000000 div (256 - time constant)) and its pack code,
// and any other first block leaves no sample address and the record format as it was.
//
// As a raw file, it is always accepted, and the image is the one the program builds around the
// samples: the 26-byte header this program writes, one voice block of R samples at time constant
// 131, the samples from offset 32, the terminator at 32 + R, imageLength R + 33, 8000 Hz and
// pack code 0 in the record format.
//
// After each load the block is released and the heap checked to be as it was.
#include "fuzz_check.h"
#include "fuzz_target.h"
#include "loader_rig.h"
#include "voc_bytes.h"
#include "voc_seeds.h"
#include "voice/voc_format.h"

#include <algorithm>

namespace fuzz {

namespace {

// A record format no file gives, to see that loading leaves it alone.
constexpr int32_t kUntouchedRate = -7;
constexpr uint8_t kUntouchedPacking = 0xEE;

LoaderRig& loaderRig() {
    static LoaderRig rig{uint32_t(kLongestVocFile)};
    return rig;
}

void loadAsVoc(LoaderRig& rig, std::span<const uint8_t> file) {
    const VocChain chain = readVocChain(file);
    const char* refusal = vocRefusal(file, chain);
    app::AppState& app = rig.app();
    app.sampleRate = kUntouchedRate;
    app.packing = kUntouchedPacking;
    if (!rig.load(file, true)) {
        require(refusal != nullptr, "a file that fits its chain and its fields is accepted");
        require(rig.presenter().boxes().size() == 1 &&
                    rig.presenter().boxes().back().text == refusal,
                "a refused file is refused once, with its reason");
        return;
    }
    require(refusal == nullptr, "a file is refused when its chain or fields do not fit");
    require(rig.presenter().boxes().empty(), "an accepted file shows no message");
    require(app.imageLength == file.size(), "a .VOC image is as long as its file");
    require(app.firstBlock == pc::hugeAdvance(app.imageStart, chain.headerSize),
            "the first block is where the header says");
    if (chain.stop == ChainStop::EndOfFile)
        require(heldBytes(app, uint32_t(file.size()), 1)[0] == 0,
                "a chain that runs to the end of the file ends at a terminator after it");

    const bool leadingVoice = !chain.blocks.empty() && chain.blocks[0].offset == chain.headerSize &&
                              chain.blocks[0].type == 1;
    if (leadingVoice) {
        const uint8_t timeConstant = file[chain.headerSize + 4];
        require(app.sampleData == pc::hugeAdvance(app.firstBlock, 6),
                "a leading voice block's samples start 6 bytes into it");
        require(app.sampleRate == int32_t(1000000 / (256 - timeConstant)),
                "a leading voice block gives its rate");
        require(app.packing == file[chain.headerSize + 5],
                "a leading voice block gives its packing");
    } else {
        require(app.sampleData.isNull(), "without a leading voice block there are no samples");
        require(app.sampleRate == kUntouchedRate && app.packing == kUntouchedPacking,
                "without a leading voice block the record format stays");
    }
}

void loadAsRaw(LoaderRig& rig, std::span<const uint8_t> file) {
    constexpr uint32_t kSamplesFrom = 32, kFraming = 33;
    const uint32_t length = uint32_t(file.size());
    require(rig.load(file, false), "a raw file is accepted");
    const app::AppState& app = rig.app();
    require(app.imageLength == length + kFraming, "a raw image is its samples and 33 bytes");
    const std::vector<uint8_t> image = heldBytes(app, 0, length + kFraming);
    std::vector<uint8_t> expected = VocBuilder().bytes();
    const uint32_t blockLength = length + 2;
    const uint8_t blockHeader[] = {
        1, uint8_t(blockLength), uint8_t(blockLength >> 8), uint8_t(blockLength >> 16), 131, 0};
    expected.insert(expected.end(), std::begin(blockHeader), std::end(blockHeader));
    expected.insert(expected.end(), file.begin(), file.end());
    expected.push_back(0);
    require(image == expected, "a raw image is the header, one 8000 Hz voice block and the "
                               "terminator around the samples");
    require(app.firstBlock == pc::hugeAdvance(app.imageStart, 26) &&
                app.sampleData == pc::hugeAdvance(app.imageStart, kSamplesFrom) &&
                app.sampleRate == 8000 && app.packing == 0,
            "the program's record describes the raw image");
}

} // namespace

const TargetDescription& fuzzTarget() {
    static const TargetDescription target{"voc_load", vocSeeds, vocFields, kLongestVocFile, 20000};
    return target;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz;
    if (size > kLongestVocFile) return 0;
    const std::span<const uint8_t> file(data, size);
    LoaderRig& rig = loaderRig();
    loadAsVoc(rig, file);
    rig.release();
    loadAsRaw(rig, file);
    rig.release();
    return 0;
}
