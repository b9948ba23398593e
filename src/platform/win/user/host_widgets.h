// The Qt widgets that windows and controls are shown with. They hold no state of their own beyond
// what Qt needs to draw: each forwards what the user does to a callback, and the window's record
// (window_table.h) stays the truth.
//
// ClientWidget shows a window's backing image and reports its size changes. FrameWidget is a
// top-level window: the close box becomes WM_CLOSE, so the window procedure decides. Radio buttons
// and check boxes of the non-automatic kinds do not change their own check when clicked.
// ScrollBarWidget reports the user's actions with the platform's scroll codes and puts the thumb
// back where the program last set it.
#pragma once

#include "platform/win/win_types.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QWidget>
#include <functional>

namespace win::detail {

class ClientWidget : public QWidget {
public:
    ClientWidget(HWND window, QWidget* parent);
    std::function<void(int width, int height)> onResize;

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

private:
    HWND window_;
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
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void action(int qtAction);
    void endScroll();
    bool scrolled_ = false; // an action since the press that SB_ENDSCROLL has not closed yet
};

// The platform's scroll code for one of Qt's slider actions; SB_ENDSCROLL for none.
WPARAM scrollCodeFor(int qtAction);

} // namespace win::detail
