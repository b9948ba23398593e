/*
 * Turns a recording into the card's 8-bit samples in separate steps. readSignal fills the caller's
 * Signal; the steps after it take one by const reference and return a new value, so the caller
 * chooses their order and no state is shared. The rate travels with the frames, as trimming needs
 * it to turn seconds into frames and resampling to find its ratio.
 */
#include "tools/samplegen/signal.h"

#include "platform/audio/resampler.h"
#include "platform/audio/sample_convert.h"
#include "platform/audio/wav_file.h"

#include <algorithm>
#include <cmath>

namespace samplegen {

std::string readSignal(const std::string& path, Signal& signal) {
    audio::Opened<audio::WavReader> opened = audio::WavReader::open(path);
    if (!opened) return opened.error;
    audio::WavReader& reader = *opened.value;
    signal.rateHz = reader.rateHz();
    signal.frames.assign(size_t(reader.length()), 0.0f);
    // take's count decides the final size, so frames it did not deliver do not stay behind as
    // zeros.
    signal.frames.resize(reader.take(signal.frames.data(), signal.frames.size()));
    return "";
}

Signal trimmed(const Signal& signal, float threshold, double marginSeconds) {
    const auto loud = [threshold](float x) { return std::fabs(x) >= threshold; };
    const auto first = std::find_if(signal.frames.begin(), signal.frames.end(), loud);
    if (first == signal.frames.end()) return Signal{signal.rateHz, {}};
    // base() of the reverse hit is one past the last loud frame, an exclusive end. The search
    // cannot fail here, as a loud frame was found above.
    const auto last = std::find_if(signal.frames.rbegin(), signal.frames.rend(), loud).base();
    const long margin = std::lround(marginSeconds * signal.rateHz);
    const auto begin =
        signal.frames.begin() + std::max(0L, long(first - signal.frames.begin()) - margin);
    const auto end = last + std::min(margin, long(signal.frames.end() - last));
    return Signal{signal.rateHz, std::vector<float>(begin, end)};
}

Signal normalised(const Signal& signal, float peak) {
    float largest = 0;
    for (float x : signal.frames) largest = std::max(largest, std::fabs(x));
    Signal out = signal;
    if (largest > 0)
        for (float& x : out.frames) x *= peak / largest;
    return out;
}

Signal resampled(const Signal& signal, uint32_t rateHz) {
    if (signal.rateHz == rateHz || signal.frames.empty()) return Signal{rateHz, signal.frames};
    const double ratio = double(rateHz) / signal.rateHz;
    audio::Resampler resampler(audio::Resampler::Quality::SincBest);
    Signal out{rateHz, {}};
    std::vector<float> room(4096);
    size_t used = 0;
    for (;;) {
        // Once the input is used up the loop still runs until a call produces nothing, which
        // collects what the converter held back.
        const audio::Resampler::Step step =
            resampler.convert(signal.frames.data() + used, signal.frames.size() - used, room.data(),
                              room.size(), ratio, true);
        used += step.used;
        out.frames.insert(out.frames.end(), room.begin(), room.begin() + long(step.produced));
        if (step.produced == 0 && used == signal.frames.size()) break;
    }
    return out;
}

std::vector<uint8_t> toCardSamples(const Signal& signal) {
    std::vector<uint8_t> out(signal.frames.size());
    audio::toUnsigned8(signal.frames.data(), signal.frames.size(), out.data());
    return out;
}

} // namespace samplegen
