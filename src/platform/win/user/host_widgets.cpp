#include "platform/win/user/host_widgets.h"

#include "platform/win/user/controls.h"
#include "platform/win/user/drop_files.h"
#include "platform/win/user/message_loop.h"
#include "platform/win/user/window_table.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QSignalBlocker>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>

namespace win::detail {

ClientWidget::ClientWidget(HWND window, QWidget* parent) : QWidget(parent), window_(window) {
    // Tells Qt that paintEvent covers every pixel, so the widget's background is not filled before
    // the image is drawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ClientWidget::paintEvent(QPaintEvent* event) {
    const WindowRecord* record = findWindow(window_);
    if (!record || record->backing.isNull()) return;
    const qreal scale = record->backing.devicePixelRatio();
    const QRect area = event->rect();
    QPainter painter(this);
    painter.drawImage(
        QRectF(area), record->backing,
        QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale));
    // Shown scaled this once; the window is drawn again at the new density.
    if (scale != devicePixelRatioF() && onScaleChange) onScaleChange();
}

void ClientWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (onResize) onResize(width(), height());
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    // Drawn here rather than by the style, which would put the frame below the title again.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::Window).darker(140));
    // With a title 16 high the top edge lies at 8. The right and bottom edges come in by one and
    // everything moves by half a pixel, so that a one-pixel pen runs through pixel centres and
    // stays inside the widget.
    painter.drawRoundedRect(
        QRectF(rect().adjusted(0, metrics.height() / 2, -1, -1)).translated(0.5, 0.5), 2, 2);
    if (title().isEmpty()) return;
    // The title on the window's colour over the frame, a character in from the left edge.
    const int pad = metrics.averageCharWidth() / 2;
    const QRect text(metrics.averageCharWidth(), 0, metrics.horizontalAdvance(title()) + 2 * pad,
                     metrics.height());
    // Hides the stretch of frame behind the title. The rectangle is wider than the text by two
    // pads, and centring leaves one on each side.
    painter.fillRect(text, palette().brush(backgroundRole()));
    style()->drawItemText(&painter, text, Qt::AlignCenter | Qt::TextShowMnemonic, palette(),
                          isEnabled(), title(), QPalette::WindowText);
}

// With wrap, words are added while the line still fits. At 10 pixels a letter and a width of 50,
// "ab cd ef" gives "ab cd" (exactly 50) and "ef". Empty text gives one empty line.
std::vector<QString> staticLines(const QString& text, const QFontMetrics& metrics, int width,
                                 bool wrap) {
    std::vector<QString> lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        if (!wrap) {
            lines.push_back(paragraph);
            continue;
        }
        QString line;
        for (const QString& word : paragraph.split(QLatin1Char(' '))) {
            // An empty line takes any word, even one that is too wide; otherwise an empty line
            // would be pushed before it. Spaces at the start of a paragraph are lost this way,
            // while repeated spaces inside a line are kept.
            const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (line.isEmpty() || metrics.horizontalAdvance(joined) <= width) {
                line = joined;
                continue;
            }
            lines.push_back(line);
            line = word;
        }
        // The rest is pushed even when empty, so a blank line in the text keeps its height.
        lines.push_back(line);
    }
    // Only a word that begins a line can be wider than the line.
    if (wrap)
        for (QString& line : lines)
            if (metrics.horizontalAdvance(line) > width)
                line = metrics.elidedText(line, Qt::ElideMiddle, width);
    return lines;
}

// Must break lines exactly as paintEvent does, or a layout would reserve the wrong height.
int StaticText::heightForWidth(int width) const {
    if (!pixmap().isNull()) return QLabel::heightForWidth(width);
    const QFontMetrics metrics = fontMetrics();
    return int(staticLines(text(), metrics, width, wrap_).size()) * metrics.height();
}

void StaticText::paintEvent(QPaintEvent* event) {
    if (!pixmap().isNull() || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const Qt::Alignment across = alignment() & Qt::AlignHorizontal_Mask;
    int y = 0;
    for (const QString& line : staticLines(text(), metrics, width(), wrap_)) {
        // Stops at the first line that starts below the box; a line that starts inside it is drawn
        // and cut by the edge.
        if (y >= height()) break;
        style()->drawItemText(&painter, QRect(0, y, width(), metrics.height()),
                              int(across | Qt::AlignTop | Qt::TextSingleLine), palette(),
                              isEnabled(), line, foregroundRole());
        y += metrics.height();
    }
}

void ListBoxWidget::keyPressEvent(QKeyEvent* event) {
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    if (arrow && event->modifiers() == Qt::NoModifier && selectedItems().isEmpty() && count() > 0) {
        // The current row is -1 when there is none, which becomes the first row. Returning here
        // keeps Qt from also moving a line on.
        setCurrentRow(std::max(currentRow(), 0), QItemSelectionModel::ClearAndSelect);
        return;
    }
    QListWidget::keyPressEvent(event);
}

FrameWidget::FrameWidget(HWND window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), window_(window) {
    // The platform always marks the focused control, not only once Tab has been pressed.
    setAttribute(Qt::WA_KeyboardFocusChange);
}

void FrameWidget::closeEvent(QCloseEvent* event) {
    // The procedure decides: DefWindowProc destroys the window, a dialog turns it into IDCANCEL.
    event->ignore();
    // Must stay the last step: the procedure may destroy the window, so nothing here touches the
    // widget afterwards.
    SendMessage(window_, WM_CLOSE, 0, 0);
}

namespace {

// The local files a drag carries, as whole host paths; empty when it carries anything else too.
std::vector<std::string> localFiles(const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) return {};
        const QByteArray path = QFile::encodeName(url.toLocalFile());
        if (path.isEmpty()) return {};
        paths.emplace_back(path.constData(), size_t(path.size()));
    }
    return paths;
}

} // namespace

void FrameWidget::dragEnterEvent(QDragEnterEvent* event) {
    if (takesDropsNow(window_) && !localFiles(event->mimeData()).empty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FrameWidget::dragMoveEvent(QDragMoveEvent* event) {
    if (takesDropsNow(window_))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FrameWidget::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = localFiles(event->mimeData());
    if (!takesDropsNow(window_) || paths.empty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    postDroppedFiles(window_, std::move(paths));
}

TypedLengthLimit::TypedLengthLimit(HWND edit, QObject* parent) : QValidator(parent), edit_(edit) {}

QValidator::State TypedLengthLimit::validate(QString& input, int&) const {
    const WindowRecord* record = findWindow(edit_);
    if (!record) return Acceptable;
    // A stored limit of 0 stands for the default, not for an edit that takes no text.
    const int limit = record->control.textLimit ? record->control.textLimit : kDefaultEditLimit;
    // Both lengths are counted in QString units, not in the bytes of the stored text. With a limit
    // of 5 and a program-set text of 8, a change to 7 is accepted and one to 9 refused.
    const qsizetype before = QString::fromStdString(record->text).size();
    return input.size() <= limit || input.size() <= before ? Acceptable : Invalid;
}

WPARAM scrollCodeFor(int qtAction) {
    switch (qtAction) {
    case QAbstractSlider::SliderSingleStepAdd:
        return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return SB_THUMBTRACK;
    default:
        return SB_ENDSCROLL;
    }
}

WPARAM scrollCodeForKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        return SB_LINEUP;
    case Qt::Key_Right:
    case Qt::Key_Down:
        return SB_LINEDOWN;
    case Qt::Key_PageUp:
        return SB_PAGEUP;
    case Qt::Key_PageDown:
        return SB_PAGEDOWN;
    case Qt::Key_Home:
        return SB_TOP;
    case Qt::Key_End:
        return SB_BOTTOM;
    default:
        return SB_ENDSCROLL;
    }
}

// Qt reports an action after adjusting the slider position but before the value follows, so
// action() can still replace the position. Releasing the thumb sends SB_THUMBPOSITION and then
// SB_ENDSCROLL; scrolled_ is set so that the end is sent even if no move was reported.
ScrollBarWidget::ScrollBarWidget(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
    connect(this, &QAbstractSlider::actionTriggered, this,
            [this](int qtAction) { action(qtAction); });
    connect(this, &QAbstractSlider::sliderReleased, this, [this] {
        if (onScroll) onScroll(SB_THUMBPOSITION, sliderPosition());
        scrolled_ = true;
        endScroll();
    });
}

void ScrollBarWidget::action(int qtAction) {
    const WPARAM code = scrollCodeFor(qtAction);
    // Here the code means that Qt's action has no counterpart; the real end of a scroll comes from
    // endScroll.
    if (code == SB_ENDSCROLL) return;
    scrolled_ = true;
    if (onScroll) onScroll(code, sliderPosition());
    // Qt has already moved the thumb for the action; the program's answer decides where it is.
    // A drag keeps following the mouse until it is released, as the platform's thumb does.
    if (qtAction != SliderMove && programPosition) setSliderPosition(programPosition());
}

// Closes a scroll once, however many events report its end: after a drag, both sliderReleased and
// the mouse release arrive here, and the second finds scrolled_ false. The flag is cleared before
// the callback so that a nested call does not send the end again.
void ScrollBarWidget::endScroll() {
    if (!scrolled_) return;
    scrolled_ = false;
    if (onScroll) onScroll(SB_ENDSCROLL, 0);
    if (programPosition) {
        // Puts the thumb at the program's position without signals, so the correction is not taken
        // for another change.
        const QSignalBlocker blocker(this);
        setValue(programPosition());
    }
}

void ScrollBarWidget::mouseReleaseEvent(QMouseEvent* event) {
    // Qt's handler runs first because it may emit sliderReleased, whose SB_THUMBPOSITION has to
    // come before the end.
    QScrollBar::mouseReleaseEvent(event);
    endScroll();
}

void ScrollBarWidget::keyPressEvent(QKeyEvent* event) {
    const WPARAM code = scrollCodeForKey(event->key());
    const bool plain =
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (code == SB_ENDSCROLL || !plain) {
        event->ignore(); // for the window: a shortcut, or nothing
        return;
    }
    // Held down, the key repeats its code; SB_ENDSCROLL comes once, when it is let go.
    scrolled_ = true;
    if (onScroll) onScroll(code, sliderPosition());
    if (programPosition) {
        const QSignalBlocker blocker(this);
        setValue(programPosition());
    }
    event->accept();
}

void ScrollBarWidget::paintEvent(QPaintEvent* event) {
    QScrollBar::paintEvent(event);
    if (!hasFocus()) return;
    // The style's own mark of a focused bar is a faint tint; the platform's is on the thumb, and
    // plain to see: a dotted frame inside it.
    QStyleOptionSlider bar;
    initStyleOption(&bar);
    const QRect thumb =
        style()->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, this);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
    painter.drawRect(thumb.adjusted(2, 2, -3, -3));
}

void ScrollBarWidget::keyReleaseEvent(QKeyEvent* event) {
    QScrollBar::keyReleaseEvent(event);
    // A held key produces repeated release events; only the real one ends the scroll, so many line
    // codes share one SB_ENDSCROLL.
    if (!event->isAutoRepeat()) endScroll();
}

// Each event is one line up or down and its end, whatever the size of the delta: 120 and 240 both
// send one SB_LINEUP. The horizontal delta counts only when the vertical one is 0. Qt's own
// handler is not called, so the thumb moves only when endScroll fetches the program's position.
void ScrollBarWidget::wheelEvent(QWheelEvent* event) {
    const int delta =
        event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    if (delta == 0) return;
    // Not through action(): outside Qt's own action handling, moving the thumb would be taken for
    // a drag.
    scrolled_ = true;
    if (onScroll) onScroll(delta > 0 ? SB_LINEUP : SB_LINEDOWN, sliderPosition());
    endScroll();
    event->accept();
}

} // namespace win::detail
