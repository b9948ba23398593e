// The Qt widgets that windows and controls are shown with. They hold no state of their own beyond
// what Qt needs to draw: each forwards what the user does to a callback, and the window's record
// (window_table.h) stays the truth.
//
// ClientWidget shows a window's backing image and reports its size changes and a change of the
// screen's pixel density. FrameWidget is a
// top-level window: the close box becomes WM_CLOSE, so the window procedure decides. Radio buttons
// and check boxes of the non-automatic kinds do not change their own check when clicked.
// ScrollBarWidget reports the user's actions with the platform's scroll codes, the keys' too, and
// puts the thumb back where the program last set it; with the focus its thumb wears a dotted
// frame, as the platform marks a focused bar on its thumb. TypedLengthLimit is an edit's
// EM_LIMITTEXT. GroupFrame is a group box drawn the platform's way: the frame's top edge runs
// through the middle of the title. ListBoxWidget is a list box's view. StaticText is a static's
// text, laid out the platform's way.
#pragma once

#include "platform/win/win_types.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollBar>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <vector>

namespace win::detail {

class ClientWidget : public QWidget {
public:
    ClientWidget(HWND window, QWidget* parent);
    std::function<void(int width, int height)> onResize;
    // The window now stands on a screen of another pixel density than its backing image's.
    std::function<void()> onScaleChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HWND window_;
};

class FrameWidget : public QWidget {
public:
    FrameWidget(HWND window, QWidget* parent, Qt::WindowFlags flags);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Drops of local files on a window that takes them (drop_files.h).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    HWND window_;
};

// Qt's own group box puts the frame below its title, half a line lower than templates expect:
// radio buttons placed just under the title would stand on the frame's top edge.
class GroupFrame : public QGroupBox {
public:
    GroupFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The lines a static shows its text in, `width` pixels wide: "\n" ends a line; with `wrap`, a line
// breaks at spaces only, as the platform breaks it (not at hyphens or slashes, as Qt would, which
// put half of a path on a second line the box has no room for), and a word wider than the line
// stands on a line of its own with its middle left out, so that both ends of a long path show.
// Without `wrap` a line is cut at the box's edge.
std::vector<QString> staticLines(const QString& text, const QFontMetrics& metrics, int width,
                                 bool wrap);

// A static's text: aligned in its lines as the label's alignment says, from the top, cut at the
// bottom edge. An icon (a pixmap) is shown as a label shows it.
class StaticText : public QLabel {
public:
    StaticText(bool wrap, QWidget* parent) : QLabel(parent), wrap_(wrap) {}
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool wrap_;
};

// A list box without a selection takes the first arrow key as a choice of the line it stands
// on (Qt's view, given the focus, stands on the first line unselected, and would step past it).
class ListBoxWidget : public QListWidget {
public:
    explicit ListBoxWidget(QWidget* parent) : QListWidget(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A check box or radio button whose check only the program changes (unless `automatic`).
template <class Base>
class ProgramCheckedButton : public Base {
public:
    ProgramCheckedButton(bool automatic, QWidget* parent) : Base(parent), automatic_(automatic) {}

protected:
    void nextCheckState() override {
        if (automatic_) Base::nextCheckState();
    }

private:
    bool automatic_;
};

class ScrollBarWidget : public QScrollBar {
public:
    ScrollBarWidget(Qt::Orientation orientation, QWidget* parent);
    // A scroll code and, for the thumb codes, the thumb's position.
    std::function<void(WPARAM code, int position)> onScroll;
    // Where the program has the thumb now.
    std::function<int()> programPosition;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void action(int qtAction);
    void endScroll();
    bool scrolled_ = false; // an action since the press that SB_ENDSCROLL has not closed yet
};

// An edit's limit on what the user types or pastes (EM_LIMITTEXT, kept in the edit's record): a
// change may not make the text longer than the limit, nor longer than the record's text, which is
// the text before the change. Text that the program sets is not checked and is shown whole, as the
// platform shows it; the user can still shorten it.
class TypedLengthLimit : public QValidator {
public:
    TypedLengthLimit(HWND edit, QObject* parent);
    State validate(QString& input, int& position) const override;

private:
    HWND edit_;
};

// The platform's scroll code for one of Qt's slider actions; SB_ENDSCROLL for none.
WPARAM scrollCodeFor(int qtAction);

// The scroll code a focused scroll bar sends for a key, as the platform's scroll bars do: Left
// and Up SB_LINEUP, Right and Down SB_LINEDOWN, Page Up SB_PAGEUP, Page Down SB_PAGEDOWN, Home
// SB_TOP, End SB_BOTTOM, whichever way the bar lies (Qt's own slider keys would step up for Up
// and Page Up); SB_ENDSCROLL for any other key.
WPARAM scrollCodeForKey(int qtKey);

} // namespace win::detail
