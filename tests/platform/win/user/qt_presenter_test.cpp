// The Qt message box: its icon, its buttons in order, and the answer of the one pressed.
#include "platform/win/user/qt_presenter.h"
#include "user_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

using namespace usertest;

// Drives QtMessageBoxPresenter against real Qt message boxes and compares the answer of present()
// with the button clicked. Since present() does not return until its box is answered, each test
// plants the click beforehand, in a timer or a WM_TIMER handler that searches QApplication's
// top-level widgets for a visible QMessageBox. The table-driven test sends each BoxCase through a
// Presser, which notes what the box showed before clicking. The fixture tests cover the escape and
// default buttons, timer delivery during a box, and the parent a box gets while a dialog is open.
struct BoxCase {
    const char* name;
    UINT style;
    QMessageBox::Icon icon;
    std::vector<std::string> buttons; // left to right, as shown
    int press;                        // index of the button pressed
    int answer;
};

class QtPresenter : public UserTest, public ::testing::WithParamInterface<BoxCase> {};

// Presses button `index` of the box once it is open, noting what the box showed.
struct Presser {
    explicit Presser(int pressed) : index(pressed) {}
    int index;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::vector<std::string> buttons;
    std::string title, text;

    // Call this before present(): the timer can fire only once an event loop runs, which here is
    // the one behind the box. The callback holds `this`, so the Presser has to live until the box
    // is answered.
    void arm() {
        QTimer::singleShot(0, [this] { pressWhenOpen(); });
    }
    void pressWhenOpen() {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        // The first shot may come before the box is shown, so the search is repeated after 1 ms
        // until a visible box turns up.
        if (!box) {
            QTimer::singleShot(1, [this] { pressWhenOpen(); });
            return;
        }
        icon = box->icon();
        title = box->windowTitle().toStdString();
        text = box->text().toStdString();
        const QList<QAbstractButton*> all = box->buttons();
        std::vector<QAbstractButton*> ordered(all.begin(), all.end());
        // Qt's list of buttons need not follow their places on screen, so they are sorted by x to
        // match BoxCase::buttons. For Yes, No, Cancel, index 1 is then the No button wherever Qt
        // listed it.
        std::sort(ordered.begin(), ordered.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
        for (QAbstractButton* b : ordered) buttons.push_back(b->text().toStdString());
        // Clicking comes last because it ends the box; icon, texts and buttons must be noted by
        // then. The index has to be below the number of buttons.
        ordered[size_t(index)]->click();
    }
};

TEST_P(QtPresenter, ShowsTheStyleAndAnswersWithThePressedButton) {
    const BoxCase& c = GetParam();
    QtMessageBoxPresenter presenter;
    Presser presser(c.press);
    presser.arm();
    EXPECT_EQ(presenter.present(0, "Voice card fails!", "CT-VOICE", c.style), c.answer);
    EXPECT_EQ(presser.icon, c.icon);
    EXPECT_EQ(presser.buttons, c.buttons);
    EXPECT_EQ(presser.title, "CT-VOICE");
    EXPECT_EQ(presser.text, "Voice card fails!");
}

// The yes/no styles come twice with different presses, so a fixed answer would fail one of the
// pair. The ampersands are Qt's mnemonic markers, which text() keeps. MB_OK is zero, so a style
// with only an icon still gets the OK button.
INSTANTIATE_TEST_SUITE_P(
    Styles, QtPresenter,
    ::testing::Values(
        BoxCase{"HandOk", MB_OK | MB_ICONHAND, QMessageBox::Critical, {"OK"}, 0, IDOK},
        BoxCase{"ExclamationOk", MB_ICONEXCLAMATION, QMessageBox::Warning, {"OK"}, 0, IDOK},
        BoxCase{"QuestionYes",
                MB_YESNO | MB_ICONQUESTION,
                QMessageBox::Question,
                {"&Yes", "&No"},
                0,
                IDYES},
        BoxCase{"QuestionNo",
                MB_YESNO | MB_ICONQUESTION,
                QMessageBox::Question,
                {"&Yes", "&No"},
                1,
                IDNO},
        BoxCase{"YesNoCancelNo",
                MB_YESNOCANCEL | MB_ICONQUESTION,
                QMessageBox::Question,
                {"&Yes", "&No", "Cancel"},
                1,
                IDNO},
        BoxCase{"YesNoCancelCancel",
                MB_YESNOCANCEL,
                QMessageBox::NoIcon,
                {"&Yes", "&No", "Cancel"},
                2,
                IDCANCEL},
        BoxCase{
            "InformationOk", MB_OK | MB_ICONINFORMATION, QMessageBox::Information, {"OK"}, 0, IDOK},
        BoxCase{
            "RetryCancel", MB_RETRYCANCEL, QMessageBox::NoIcon, {"&Retry", "Cancel"}, 0, IDRETRY}),
    [](const auto& instance) { return std::string(instance.param.name); });

class QtPresenterKeys : public UserTest {};

TEST_F(QtPresenterKeys, EscapeAndTheDefaultButton) {
    QtMessageBoxPresenter presenter;
    // No key event is sent: Return clicks the button the box holds as default, and another key
    // clicks its escape button. The search happens once, 5 ms after the timer is started.
    auto pressKeyWhenOpen = [](int key) {
        QTimer::singleShot(5, [key] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    if (key == Qt::Key_Return)
                        b->defaultButton()->click();
                    else
                        b->escapeButton()->click();
                }
        });
    };
    pressKeyWhenOpen(Qt::Key_Escape);
    EXPECT_EQ(presenter.present(0, "t", "c", MB_YESNOCANCEL), IDCANCEL);
    // A box with a single button has that button for escape too, so the answer is IDOK although
    // there is no Cancel.
    pressKeyWhenOpen(Qt::Key_Escape);
    EXPECT_EQ(presenter.present(0, "t", "c", MB_OK), IDOK);
    // MB_DEFBUTTON2 moves the default to the second button, so Return means No here; without it,
    // as in the next case, it means Yes.
    pressKeyWhenOpen(Qt::Key_Return);
    EXPECT_EQ(presenter.present(0, "t", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    pressKeyWhenOpen(Qt::Key_Return);
    EXPECT_EQ(presenter.present(0, "t", "c", MB_YESNO), IDYES);
}

TEST_F(QtPresenterKeys, TimersTickWhileABoxIsOpen) {
    const HWND main = makeWindow();
    int ticks = 0;
    // The box is closed only from the second WM_TIMER, so present() returns only if the window's
    // timer messages are still delivered while it is open. Comparing with == 2 clicks once,
    // however many ticks follow.
    windowBehaviour() = [&](HWND, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (m == WM_TIMER && ++ticks == 2)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    b->buttons().front()->click();
        return std::nullopt;
    };
    SetTimer(main, 1, 2);
    QtMessageBoxPresenter presenter;
    EXPECT_EQ(
        presenter.present(main, "No voice data in memory!", "Parvane Error", MB_ICONEXCLAMATION),
        IDOK);
    EXPECT_GE(ticks, 2);
}

TEST_F(QtPresenterKeys, ABoxFromAnOpenDialogStandsOverTheDialog) {
    const HWND main = makeWindow();
    DialogTemplate t;
    t.cx = 100;
    t.cy = 40;
    t.style = WS_CAPTION | DS_MODALFRAME;
    t.controls = {dlg::pushButton("OK", 1, 10, 10, 30, 14, WS_TABSTOP)};
    // Registered in capitals but opened below as "SettingsBox": template names are matched without
    // regard to case.
    registerDialogTemplate("SETTINGSBOX", t);
    QWidget* parentSeen = nullptr;
    QWidget* dialogFrame = nullptr;
    // The hook runs while DialogBox is still busy, so the message box opens on top of a live
    // dialog.
    setDialogHook("SETTINGSBOX", [&](HWND dialog) {
        dialogFrame = hostFrame(dialog);
        QTimer::singleShot(5, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) {
                    parentSeen = b->parentWidget();
                    b->buttons().front()->click();
                }
        });
        QtMessageBoxPresenter presenter;
        // The owner passed is `main`, yet the parent expected below is the dialog's frame: the
        // presenter has to prefer the open dialog, or the box could end up behind it.
        EXPECT_EQ(presenter.present(main, "IRQ for DMA fails!", "CT-VOICE", MB_ICONEXCLAMATION),
                  IDOK);
        // This value becomes the result of DialogBox, and without the call the dialog would stay
        // open.
        EndDialog(dialog, 1);
    });
    EXPECT_EQ(DialogBox(1, "SettingsBox", main, loggingDialogProc), 1);
    clearDialogHooks();
    EXPECT_EQ(parentSeen, dialogFrame);
}

} // namespace
