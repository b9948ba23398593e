#include "app/waveform.h"

#include "app/main_window.h"
#include "platform/win/kernel.h"
#include "platform/win/user/gdi.h"
#include "program/program.h"
#include "voice/voc_format.h"
#include "voice/voice_buffer.h"

#include <algorithm>
#include <span>
#include <string>

namespace app {

namespace {

template <size_t N>
void drawText(win::HDC dc, TextPosition at, const char (&text)[N]) {
    win::TextOut(dc, at.x, at.y, text, int(N - 1));
}

// Reads the samples in order, a 64 KiB piece of the image at a time.
class SampleReader {
public:
    SampleReader(const pc::Memory& memory, pc::FarPtr first) : memory_(memory), next_(first) {}

    // The smallest and largest of the next `count` samples; `count` must not run past what the
    // caller has checked lies inside the image.
    std::pair<uint8_t, uint8_t> minMax(uint32_t count) {
        uint8_t lo = 255, hi = 0;
        while (count > 0) {
            if (at_ == piece_.size()) {
                piece_ = memory_.map(next_, std::min(count, pc::kSegmentSize - next_.offset));
                next_ = pc::hugeAdvance(next_, uint32_t(piece_.size()));
                at_ = 0;
            }
            const size_t n = std::min<size_t>(count, piece_.size() - at_);
            for (const uint8_t v : piece_.subspan(at_, n)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            at_ += n;
            count -= uint32_t(n);
        }
        return {lo, hi};
    }

private:
    const pc::Memory& memory_;
    pc::FarPtr next_;
    std::span<const uint8_t> piece_;
    size_t at_ = 0;
};

// The samples the first block says it holds, cut to what the image holds after its first sample.
int64_t samplesInImage(const pc::Memory& memory) {
    const voice::BlockHeader first = voice::readBlockHeader(memory, appState.firstBlock);
    const int64_t declared = int64_t(first.length) - voice::kVoiceFieldsSize;
    const int64_t inImage = int64_t(appState.imageLength) - offsetInImage(appState.sampleData);
    return std::min(declared, inImage);
}

} // namespace

std::string waveformDescription() {
    if (!appState.hasVoiceData || !voice::firstBlockIsVoiceData(appState)) return {};
    const pc::Memory& memory = win::machine().memory();
    const uint8_t timeConstant =
        memory.read8(pc::hugeAdvance(appState.firstBlock, voice::kTimeConstantOffset));
    const int64_t samples = std::max<int64_t>(samplesInImage(memory), 0);
    return std::to_string(voice::rateForTimeConstant(timeConstant)) + " Hz, " +
           std::to_string(samples) + " samples";
}

uint16_t drawWaveform(win::HDC dc) {
    const MainWindowLayout layout = currentLayout();
    const int width = appState.clientWidth;
    const int height = appState.clientHeight;
    const int x0 = layout.waveformLeft;
    const int yTop = layout.waveformTop;
    const int area = height - yTop;

    drawText(dc, layout.topLabel, kTopLabel);
    drawText(dc, layout.middleLabel, kMiddleLabel);
    drawText(dc, layout.bottomLabel, kBottomLabel);
    win::MoveTo(dc, x0 - 1, yTop - 1);
    win::LineTo(dc, x0 - 1, height - 1);
    win::MoveTo(dc, x0, yTop + area / 2 - 1);

    const pc::Memory& memory = win::machine().memory();
    const int64_t samples = samplesInImage(memory);
    if (samples <= 0) return 0;
    const uint32_t columns = uint32_t(width - x0);
    if (columns == 0) return 0;
    // N div w: the block's count is at most 24 bits, so the quotient is exact as an integer.
    const uint32_t perColumn = std::max<uint32_t>(uint32_t(samples) / columns, 1);

    SampleReader reader(memory, appState.sampleData);
    auto rowOf = [&](uint8_t v) {
        return int((height - 1) - (long double)(int32_t(v) * area) / 255.0L);
    };
    for (uint32_t j = 0, read = 0; j < columns && read < samples; ++j, read += perColumn) {
        const auto [lo, hi] = reader.minMax(perColumn);
        win::LineTo(dc, x0 + int(j), rowOf(lo));
        win::LineTo(dc, x0 + int(j), rowOf(hi));
    }
    return 0;
}

} // namespace app
