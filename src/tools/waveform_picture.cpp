#include "tools/waveform_picture.h"

#include "app/waveform.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "program/program.h"

#include <QImage>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tools {

namespace {

constexpr char kClassName[] = "ParvWaveform";
constexpr win::HINSTANCE kInstance = 1;

win::LRESULT pictureProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam) {
    if (message != win::WM_PAINT) return win::DefWindowProc(window, message, wParam, lParam);
    win::PAINTSTRUCT paint;
    const win::HDC dc = win::BeginPaint(window, &paint);
    app::drawWaveform(dc);
    win::EndPaint(window, &paint);
    return 0;
}

// The main window's own measures of a client area and its font.
void measure(win::HWND window) {
    win::RECT client;
    win::GetClientRect(window, &client);
    // The client size is kept in 16 bits and the character size in 8, so the fields hold values up
    // to 65535 and 255 unchanged.
    app::appState.clientWidth = uint16_t(client.right - client.left);
    app::appState.clientHeight = uint16_t(client.bottom - client.top);
    const win::HDC dc = win::GetDC(window);
    win::TEXTMETRIC metrics;
    win::GetTextMetrics(dc, &metrics);
    win::ReleaseDC(window, dc);
    app::appState.charWidth = uint8_t(metrics.tmAveCharWidth);
    app::appState.charHeight = uint8_t(metrics.tmHeight);
}

// Qt's own warnings (a missing runtime folder, an offscreen platform without a session) are not
// the user's concern here; only what stops the drawing is said.
void quietQt(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "parvane-voc: %s\n", text.toLocal8Bit().constData());
}

} // namespace

std::string drawWaveformPicture(const std::string& path, const PictureSize& size) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(quietQt);
    win::ensureApplication();
    win::WNDCLASS wc;
    wc.lpfnWndProc = pictureProc;
    wc.hInstance = kInstance;
    wc.hbrBackground = win::HBRUSH(win::GetStockObject(win::WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    if (!win::RegisterClass(&wc)) return "cannot draw the waveform: no window class";
    const win::HWND window = win::CreateWindow(kClassName, "", win::WS_POPUP, 0, 0, size.width,
                                               size.height, 0, 0, kInstance, nullptr);
    std::string error;
    if (window == 0) {
        error = "cannot draw the waveform: no window";
    } else {
        // The client area is the frame of a window without caption, border or menu.
        measure(window);
        win::InvalidateRect(window, nullptr, win::TRUE);
        win::UpdateWindow(window);
        const QImage* image = win::backingImage(window);
        const int top = std::max(0, app::appState.clientHeight * 2 / 3 - app::appState.charHeight);
        if (!image || image->isNull()) {
            error = "cannot draw the waveform: no picture";
        } else {
            // The image has the screen's pixels (two to the client pixel at a scale factor of 2).
            const int from = int(top * image->devicePixelRatio());
            const QImage view = image->copy(0, from, image->width(), image->height() - from);
            if (!view.save(QString::fromStdString(path), "PNG")) error = "cannot write " + path;
        }
        win::DestroyWindow(window);
    }
    win::UnregisterClass(kClassName, kInstance);
    return error;
}

} // namespace tools
