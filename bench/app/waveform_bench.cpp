// The main window's paint with the longest first block one voice block can hold (16,777,213
// samples, 16 MiB), at a client area of 1280 x 720: the whole WM_PAINT (controls, texts, the
// waveform) and the waveform view alone, against a peer measured in the same run that does the
// least any such view must do: one pass over the same bytes in host memory for each column's
// smallest and largest value, and the same number of lines drawn with QPainter into an image of
// the same size.
//
// Prints the median of each and the ratios: paint time over 50 ms (below 1 meets the target) and
// over the peer's. Usage: waveform_bench [--runs N]
#include "app/waveform.h"
#include "voice_image.h"
#include "window_rig.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double medianMs(int runs, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Samples that move, so that every column's range differs.
apptest::Bytes samples(size_t n) {
    apptest::Bytes b(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = uint8_t(128 + int((i / 997) % 100) - 50 + int(x >> 28));
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    constexpr int kWidth = 1280, kHeight = 720;
    const apptest::Bytes data = samples(voice::kMaxVoiceSamples);
    apptest::MainWindowRig rig;
    const win::HWND main = rig.open(kWidth, kHeight);
    if (!apptest::loadImage(apptest::VocBuilder().voice(131, 0, data).terminator().bytes(), true,
                            "long.voc")) {
        std::fprintf(stderr, "waveform_bench: the image was refused\n");
        return 1;
    }
    win::pumpMessages();

    const double paint = medianMs(runs, [&] {
        win::InvalidateRect(main, nullptr, win::TRUE);
        win::UpdateWindow(main);
    });
    const double view = medianMs(runs, [&] {
        const win::HDC dc = win::GetDC(main);
        app::drawWaveform(dc);
        win::ReleaseDC(main, dc);
    });

    const int x0 = kWidth / 16, columns = kWidth - x0;
    const size_t perColumn = data.size() / size_t(columns);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const double peer = medianMs(runs, [&] {
        image.fill(Qt::white);
        QPainter painter(&image);
        QPointF last(x0, kHeight * 5 / 6);
        for (int j = 0; j < columns; ++j) {
            const auto first = data.begin() + std::ptrdiff_t(size_t(j) * perColumn);
            const auto [lo, hi] = std::minmax_element(first, first + std::ptrdiff_t(perColumn));
            const QPointF low(x0 + j, kHeight - 1 - *lo * (kHeight / 3) / 255.0);
            const QPointF high(x0 + j, kHeight - 1 - *hi * (kHeight / 3) / 255.0);
            painter.drawLine(last, low);
            painter.drawLine(low, high);
            last = high;
        }
    });

    std::printf("first block: %u samples, client area %d x %d, median of %d runs\n",
                unsigned(data.size()), kWidth, kHeight, runs);
    std::printf("whole paint:            %8.2f ms\n", paint);
    std::printf("waveform view alone:    %8.2f ms\n", view);
    std::printf("peer (scan and lines):  %8.2f ms\n", peer);
    std::printf("ratio paint / 50 ms:    %8.3f (target well below 1)\n", paint / 50.0);
    std::printf("ratio paint / peer:     %8.3f\n", paint / peer);
    return 0;
}
