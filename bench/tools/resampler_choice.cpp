#include "resampler_choice.h"

#include <samplerate.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace toolbench {

namespace {

// As in the rate-changing render: a block at 8000 Hz (time constant 131) in a file whose highest
// rate is 22222 Hz (211), in the whole hertz the card's stream carries.
constexpr double kIn = 8000;
constexpr double kOut = 22222;

// One whole stream from `in` at kIn to kOut.
using Convert = std::function<std::vector<float>(const std::vector<float>& in)>;

std::vector<float> withLibsamplerate(int type, const std::vector<float>& in) {
    int error = 0;
    SRC_STATE* state = src_new(type, 1, &error);
    std::vector<float> out(size_t(double(in.size()) * kOut / kIn) + 4096);
    SRC_DATA d{};
    size_t used = 0, made = 0;
    for (;;) {
        const size_t n = std::min<size_t>(65536, in.size() - used);
        d.data_in = in.data() + used;
        d.input_frames = long(n);
        d.data_out = out.data() + made;
        d.output_frames = long(std::min<size_t>(out.size() - made, 65536 * 3));
        d.src_ratio = kOut / kIn;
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

std::vector<float> withSoxr(unsigned long recipe, const std::vector<float>& in) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    soxr_t state = soxr_create(kIn, kOut, 1, &error, &io, &quality, &runtime);
    std::vector<float> out(size_t(double(in.size()) * kOut / kIn) + 4096);
    size_t used = 0, made = 0;
    while (used < in.size()) {
        size_t took = 0, gave = 0;
        soxr_process(state, in.data() + used, std::min<size_t>(65536, in.size() - used), &took, out.data() + made,
                     out.size() - made, &gave);
        used += took;
        made += gave;
    }
    for (size_t gave = 1; gave > 0; made += gave) {
        size_t took = 0;
        gave = 0;
        soxr_process(state, nullptr, 0, &took, out.data() + made, out.size() - made, &gave);
    }
    soxr_delete(state);
    out.resize(made);
    return out;
}

std::vector<float> tone(double frequency, size_t count) {
    std::vector<float> x(count);
    for (size_t i = 0; i < count; ++i) x[i] = float(0.7 * std::sin(2 * std::numbers::pi * frequency * double(i) / kIn));
    return x;
}

struct Quality {
    double worstGainDb = 0; // the tone's level furthest from 0 dB
    double worstRestDb = -999;
};

Quality measure(const Convert& convert) {
    Quality q;
    for (double share : {0.1, 0.5, 0.9}) {
        const double f = share * kIn / 2;
        const std::vector<float> y = convert(tone(f, size_t(kIn)));
        const size_t from = y.size() / 8, to = y.size() * 7 / 8;
        double cc = 0, ss = 0, cs = 0, yc = 0, ys = 0;
        for (size_t i = from; i < to; ++i) {
            const double w = 2 * std::numbers::pi * f * double(i) / kOut, c = std::cos(w), s = std::sin(w);
            cc += c * c, ss += s * s, cs += c * s, yc += y[i] * c, ys += y[i] * s;
        }
        const double det = cc * ss - cs * cs, a = (yc * ss - ys * cs) / det, b = (ys * cc - yc * cs) / det;
        double signal = 0, rest = 0;
        for (size_t i = from; i < to; ++i) {
            const double w = 2 * std::numbers::pi * f * double(i) / kOut, m = a * std::cos(w) + b * std::sin(w);
            signal += m * m;
            rest += (y[i] - m) * (y[i] - m);
        }
        const double gain = 20 * std::log10(std::hypot(a, b) / 0.7);
        if (std::abs(gain) > std::abs(q.worstGainDb)) q.worstGainDb = gain;
        q.worstRestDb = std::max(q.worstRestDb, 10 * std::log10(rest / signal));
    }
    return q;
}

double secondsOf(const std::function<void()>& work, int times) {
    double best = 1e30;
    for (int i = 0; i < times; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

void compareResamplers(double seconds) {
    struct Candidate {
        const char* name;
        Convert convert;
    };
    const Candidate candidates[] = {
        {"libsamplerate linear", [](const auto& in) { return withLibsamplerate(SRC_LINEAR, in); }},
        {"libsamplerate sinc fastest", [](const auto& in) { return withLibsamplerate(SRC_SINC_FASTEST, in); }},
        {"libsamplerate sinc medium", [](const auto& in) { return withLibsamplerate(SRC_SINC_MEDIUM_QUALITY, in); }},
        {"libsoxr quick (cubic)", [](const auto& in) { return withSoxr(SOXR_QQ, in); }},
        {"libsoxr low", [](const auto& in) { return withSoxr(SOXR_LQ, in); }},
        {"libsoxr 16-bit", [](const auto& in) { return withSoxr(SOXR_16_BITQ, in); }},
        {"libsoxr high (20-bit)", [](const auto& in) { return withSoxr(SOXR_HQ, in); }},
    };
    const std::vector<float> stream = tone(441.0, size_t(seconds * kIn));
    const std::vector<float> shortRun = tone(441.0, 100);
    std::printf("\nsample-rate converters, %.0f s at 8000 Hz to 22222 Hz as one stream:\n", seconds);
    std::printf("%-28s %9s %11s %10s %10s\n", "", "stream s", "100 samples", "level dB", "rest dB");
    struct Row {
        double stream = 0, setUp = 0;
        Quality quality;
    };
    std::vector<Row> rows;
    for (const Candidate& c : candidates) {
        Row r;
        r.stream = secondsOf([&] { c.convert(stream); }, 3);
        r.setUp = secondsOf([&] { c.convert(shortRun); }, 20);
        r.quality = measure(c.convert);
        std::printf("%-28s %9.3f %8.3f ms %+10.3f %10.1f\n", c.name, r.stream, r.setUp * 1e3, r.quality.worstGainDb,
                    r.quality.worstRestDb);
        rows.push_back(r);
    }
    const Row &sinc = rows[1], &chosen = rows[5], &high = rows[6];
    std::printf("file renders use libsoxr 16-bit: %.0fx as fast as libsamplerate's fastest sinc on a long stream,\n"
                "  and flat to 0.9 of the input's Nyquist frequency (%+.3f dB) where that one has fallen by %.0f dB, with\n"
                "  the rest at %.0f dB, far below 8-bit noise; %.2fx the time of libsoxr's 20-bit one on a long stream\n"
                "  and set up %.1fx faster, which counts for every short block at its own rate and every segment of\n"
                "  a long one (a long stretch runs in segments side by side). Quick and low lose the top of the band.\n"
                "  The live path keeps libsamplerate's fastest sinc: only libsamplerate glides through a ratio that\n"
                "  changes while it runs.\n",
                sinc.stream / chosen.stream, chosen.quality.worstGainDb, -sinc.quality.worstGainDb,
                chosen.quality.worstRestDb, chosen.stream / high.stream, high.setUp / chosen.setUp);
}

} // namespace toolbench
