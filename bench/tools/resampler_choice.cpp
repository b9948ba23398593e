/*
 * Times and grades sample-rate converters on generated sine tones and prints two tables, each
 * followed by a spoken verdict. Each candidate wraps one converter as a function from a whole
 * input vector to a whole output vector, so the same timing and tone-fitting helpers serve them
 * all. Inside, a wrapper feeds the input in pieces, then drains the converter until it gives
 * nothing more. The first table covers the file-render rates, the second the live path's rates and
 * small runs. The verdicts pick their rows by position in the candidate lists.
 */
#include "resampler_choice.h"

#include "platform/audio/resampler.h"
#include "platform/audio/signal_util.h"
#include "platform/audio/sinc_resampler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <samplerate.h>
#include <soxr.h>
#include <string>
#include <vector>

namespace toolbench {

namespace {

// As in the rate-changing render: a block at 8000 Hz (time constant 131) in a file whose highest
// rate is 22222 Hz (211), in the whole hertz the card's stream carries.
constexpr double kIn = 8000;
// 1e6 / (256 - 211) is 22222.2, cut to whole hertz, just as 1e6 / (256 - 131) gives the 8000
// above. The ratio is therefore 2.77775 output samples per input sample.
constexpr double kOut = 22222;

// One whole stream from `in` at kIn to kOut.
using Convert = std::function<std::vector<float>(const std::vector<float>& in)>;

// Converts one mono stream with a fresh libsamplerate state, so the time measured includes
// creating and freeing it. Input goes in by pieces of up to 65536 frames, and `used` and `made`
// advance by what the library reports, not by what was offered.
std::vector<float> withLibsamplerate(int type, const std::vector<float>& in) {
    int error = 0;
    SRC_STATE* state = src_new(type, 1, &error);
    // The expected length plus 4096 samples of slack for rounding and the filter's tail: 100 input
    // samples give 277 + 4096 = 4373. The surplus is cut off at the end.
    std::vector<float> out(size_t(double(in.size()) * kOut / kIn) + 4096);
    SRC_DATA d{};
    size_t used = 0, made = 0;
    for (;;) {
        const size_t n = std::min<size_t>(65536, in.size() - used);
        d.data_in = in.data() + used;
        d.input_frames = long(n);
        d.data_out = out.data() + made;
        // Three times the input piece is room enough at this ratio: 65536 frames become about
        // 182043, under the 196608 allowed.
        d.output_frames = long(std::min<size_t>(out.size() - made, 65536 * 3));
        d.src_ratio = kOut / kIn;
        // Set as soon as the piece reaches the end of the input, and again on each later pass,
        // where n shrinks to 0 and the library only empties its filter. The loop may stop only
        // when such a pass yields nothing, or the tail would be lost.
        d.end_of_input = used + n == in.size();
        src_process(state, &d);
        used += size_t(d.input_frames_used);
        made += size_t(d.output_frames_gen);
        if (d.end_of_input && d.output_frames_gen == 0) break;
    }
    src_delete(state);
    out.resize(made);
    return out;
}

// The libsoxr counterpart of withLibsamplerate, with `recipe` choosing the quality. It too creates
// and frees its state on each call, so both libraries are timed on the same work.
std::vector<float> withSoxr(unsigned long recipe, const std::vector<float>& in) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    // One thread, so that the times compare the converters and not the number of cores.
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t state = soxr_create(kIn, kOut, 1, &error, &io, &quality, &runtime);
    std::vector<float> out(size_t(double(in.size()) * kOut / kIn) + 4096);
    size_t used = 0, made = 0;
    while (used < in.size()) {
        size_t took = 0, gave = 0;
        soxr_process(state, in.data() + used, std::min<size_t>(65536, in.size() - used), &took,
                     out.data() + made, out.size() - made, &gave);
        used += took;
        made += gave;
    }
    // A null input tells libsoxr that the stream has ended, and further calls hand out what it
    // still holds. The starting 1 only lets the loop begin: gave is reset before each call, so
    // that 1 is never added to `made`.
    for (size_t gave = 1; gave > 0; made += gave) {
        size_t took = 0;
        gave = 0;
        soxr_process(state, nullptr, 0, &took, out.data() + made, out.size() - made, &gave);
    }
    soxr_delete(state);
    out.resize(made);
    return out;
}

std::vector<float> tone(double frequency, size_t count, double rate = kIn) {
    std::vector<float> x(count);
    for (size_t i = 0; i < count; ++i)
        x[i] = float(0.7 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    return x;
}

struct Quality {
    double worstGainDb = 0; // the tone's level furthest from 0 dB
    // Starts so low that the first measured level replaces it through std::max.
    double worstRestDb = -999;
};

// The tones at a tenth, half and nine tenths of the input's Nyquist frequency, from `in` Hz to
// `out` Hz (converting up).
Quality measure(const Convert& convert, double in = kIn, double out = kOut) {
    Quality q;
    for (double share : {0.1, 0.5, 0.9}) {
        // For 8000 Hz input the tones lie at 400, 2000 and 3600 Hz; the last shows how early a
        // converter's filter starts to fall.
        const double f = share * in / 2;
        // As many samples as the rate has hertz, which is one second of sound.
        const std::vector<float> y = convert(tone(f, size_t(in), in));
        const audio_test::ToneFit fit =
            audio_test::fitTone(y, f, out, 0.7, y.size() / 8, y.size() * 7 / 8);
        const double gain = fit.gainDb;
        // Compared by size but stored with its sign, so -0.5 dB replaces +0.3 dB and the table
        // still shows whether the level fell or rose.
        if (std::abs(gain) > std::abs(q.worstGainDb)) q.worstGainDb = gain;
        q.worstRestDb = std::max(q.worstRestDb, fit.restDb);
    }
    return q;
}

// The live path: the card's 8000 Hz to the device's 22050 Hz, in runs of 256 input frames into room
// for 4096 output frames, as the device's sink feeds its converter.
constexpr double kLiveIn = 8000;
constexpr double kLiveOut = 22050;
// At 22050 / 8000 = 2.75625 a full run makes about 706 output frames, well within the 4096 of
// room.
constexpr size_t kLiveRun = 256;

// A converter with the live streams' interface (Resampler, SincResampler) over the whole of `in`.
template <typename Converter>
std::vector<float> live(const std::vector<float>& in, Converter& r) {
    std::vector<float> out, room(4096);
    out.reserve(size_t(double(in.size()) * kLiveOut / kLiveIn) + 4096);
    for (size_t done = 0; done < in.size();) {
        const size_t n = std::min(kLiveRun, in.size() - done);
        // A converter may take only part of a run, so the rest is offered again until all n frames
        // are used. The loop ends only if the converter keeps taking input.
        for (size_t used = 0; used < n;) {
            const auto step = r.convert(in.data() + done + used, n - used, room.data(), room.size(),
                                        kLiveOut / kLiveIn);
            out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(step.produced));
            used += step.used;
        }
        done += n;
    }
    for (;;) {
        const auto step =
            r.convert(in.data(), 0, room.data(), room.size(), kLiveOut / kLiveIn, true);
        out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(step.produced));
        if (step.produced == 0) break;
    }
    return out;
}

// libsoxr's variable-rate mode, set up for ratios up to the card's 44100 Hz against the device.
std::vector<float> liveSoxrVariable(const std::vector<float>& in) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    soxr_error_t error = nullptr;
    // In variable-rate mode the two rates given here only set the largest input-to-output ratio
    // allowed, 2 to 1, which is 44100 / 22050. The ratio really used is set next.
    soxr_t state = soxr_create(2, 1, 1, &error, &io, &quality, nullptr);
    // libsoxr wants input over output, here about 0.363, the inverse of the ratio live() passes.
    // The 0 makes it take effect at once instead of gliding there.
    soxr_set_io_ratio(state, kLiveIn / kLiveOut, 0);
    std::vector<float> out, room(4096);
    out.reserve(size_t(double(in.size()) * kLiveOut / kLiveIn) + 4096);
    for (size_t done = 0; done < in.size();) {
        size_t took = 0, gave = 0;
        soxr_process(state, in.data() + done, std::min(kLiveRun, in.size() - done), &took,
                     room.data(), room.size(), &gave);
        out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(gave));
        done += took;
    }
    for (size_t gave = 1; gave > 0;) {
        size_t took = 0;
        gave = 0;
        soxr_process(state, nullptr, 0, &took, room.data(), room.size(), &gave);
        out.insert(out.end(), room.begin(), room.begin() + ptrdiff_t(gave));
    }
    soxr_delete(state);
    return out;
}

// Gives the shortest of `times` runs, since other load on the machine can only lengthen a run.
// `times` must be at least 1, or the 1e30 it starts from comes back.
double secondsOf(const std::function<void()>& work, int times) {
    double best = 1e30;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

// Measures and prints both comparisons. `seconds` must be above zero, as it sets the length of the
// streams and divides the live times.
void compareResamplers(double seconds) {
    struct Candidate {
        const char* name;
        Convert convert;
    };
    // The verdict below reads rows 1, 5 and 6 of this list, so adding or reordering entries means
    // changing those indices too.
    const Candidate candidates[] = {
        {"libsamplerate linear", [](const auto& in) { return withLibsamplerate(SRC_LINEAR, in); }},
        {"libsamplerate sinc fastest",
         [](const auto& in) { return withLibsamplerate(SRC_SINC_FASTEST, in); }},
        {"libsamplerate sinc medium",
         [](const auto& in) { return withLibsamplerate(SRC_SINC_MEDIUM_QUALITY, in); }},
        {"libsoxr quick (cubic)", [](const auto& in) { return withSoxr(SOXR_QQ, in); }},
        {"libsoxr low", [](const auto& in) { return withSoxr(SOXR_LQ, in); }},
        {"libsoxr 16-bit", [](const auto& in) { return withSoxr(SOXR_16_BITQ, in); }},
        {"libsoxr high (20-bit)", [](const auto& in) { return withSoxr(SOXR_HQ, in); }},
    };
    const std::vector<float> stream = tone(441.0, size_t(seconds * kIn));
    const std::vector<float> shortRun = tone(441.0, 100);
    std::printf("\nsample-rate converters, %.0f s at 8000 Hz to 22222 Hz as one stream:\n",
                seconds);
    std::printf("%-28s %9s %11s %10s %10s\n", "", "stream s", "100 samples", "level dB", "rest dB");
    struct Row {
        // setUp is the whole conversion of the 100-sample run, not creation alone; the live table
        // leaves it at 0.
        double stream = 0, setUp = 0;
        Quality quality;
    };
    std::vector<Row> rows;
    for (const Candidate& c : candidates) {
        Row r;
        r.stream = secondsOf([&] { c.convert(stream); }, 3);
        // So short a run is easily disturbed, so it gets 20 tries where the long stream gets 3.
        r.setUp = secondsOf([&] { c.convert(shortRun); }, 20);
        r.quality = measure(c.convert);
        std::printf("%-28s %9.3f %8.3f ms %+10.3f %10.1f\n", c.name, r.stream, r.setUp * 1e3,
                    r.quality.worstGainDb, r.quality.worstRestDb);
        rows.push_back(r);
    }
    const Row &sinc = rows[1], &chosen = rows[5], &high = rows[6];
    // Only the figures are measured; the wording and the choice it names are fixed text. The
    // sinc's gain is negated because the sentence speaks of a fall: -20 dB prints as 20.
    std::printf("file renders use libsoxr 16-bit: %.0fx as fast as libsamplerate's fastest sinc on "
                "a long stream,\n"
                "  and flat to 0.9 of the input's Nyquist frequency (%+.3f dB) where that one has "
                "fallen by %.0f dB, with\n"
                "  the rest at %.0f dB, far below 8-bit noise; %.2fx the time of libsoxr's 20-bit "
                "one on a long stream\n"
                "  and set up %.1fx faster, which counts for every short block at its own rate and "
                "every segment of\n"
                "  a long one (a long stretch runs in segments side by side). Quick and low lose "
                "the top of the band.\n",
                sinc.stream / chosen.stream, chosen.quality.worstGainDb, -sinc.quality.worstGainDb,
                chosen.quality.worstRestDb, chosen.stream / high.stream, high.setUp / chosen.setUp);

    // The live path: its converter must glide through a ratio that changes while it runs.
    const Candidate liveCandidates[] = {
        {"libsamplerate linear",
         [](const auto& in) {
             // Made inside the lambda, so each timed or measured run starts with no samples left
             // from the one before, and its construction counts in the time.
             audio::Resampler r(audio::Resampler::Quality::Linear);
             return live(in, r);
         }},
        {"libsamplerate sinc fastest",
         [](const auto& in) {
             audio::Resampler r;
             return live(in, r);
         }},
        {"libsoxr variable-rate", [](const auto& in) { return liveSoxrVariable(in); }},
        {"own windowed sinc",
         [](const auto& in) {
             audio::SincResampler r;
             return live(in, r);
         }},
    };
    const std::vector<float> liveStream = tone(441.0, size_t(seconds * kLiveIn), kLiveIn);
    std::printf(
        "\nlive converters, %.0f s at 8000 Hz to the device's 22050 Hz in runs of %zu frames:\n",
        seconds, kLiveRun);
    std::printf("%-28s %9s %11s %10s %10s\n", "", "stream s", "ms a second", "level dB", "rest dB");
    std::vector<Row> liveRows;
    for (const Candidate& c : liveCandidates) {
        Row r;
        // The best time is also shown per second of sound: 0.6 s for a 600 s stream prints as 1
        // ms.
        r.stream = secondsOf([&] { c.convert(liveStream); }, 3);
        r.quality = measure(c.convert, kLiveIn, kLiveOut);
        std::printf("%-28s %9.3f %8.3f ms %+10.3f %10.1f\n", c.name, r.stream,
                    r.stream / seconds * 1e3, r.quality.worstGainDb, r.quality.worstRestDb);
        liveRows.push_back(r);
    }
    // Tied to the order of liveCandidates, as the rows above are to candidates.
    const Row &linear = liveRows[0], &fastest = liveRows[1], &variable = liveRows[2],
              &own = liveRows[3];
    std::printf("the live path uses its own windowed sinc: %.1fx as fast as libsamplerate's "
                "fastest sinc, which it\n"
                "  replaced, and flat to 0.9 of the input's Nyquist frequency (%+.3f dB) where "
                "that one has fallen by\n"
                "  %.0f dB, with the rest at %.0f dB, far below 8-bit noise; %.1fx as fast as "
                "libsoxr's variable-rate\n"
                "  mode (whose rest, %.0f dB, is better than 8-bit samples can use). Linear "
                "interpolation costs\n"
                "  %.2fx as much as ours and leaves images of the band at %.0f dB.\n",
                fastest.stream / own.stream, own.quality.worstGainDb, -fastest.quality.worstGainDb,
                own.quality.worstRestDb, variable.stream / own.stream, variable.quality.worstRestDb,
                linear.stream / own.stream, linear.quality.worstRestDb);
}

} // namespace toolbench
