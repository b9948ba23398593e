/*
 * Shows a Windows message box as a Qt one and returns the platform id of the button pressed. The
 * style word is split by masks into icon, button set and default button. The button ids drive the
 * rest: their order sets the layout, the default index counts into them, and a map leads from each
 * Qt button back to its id. The call returns only after its nested modal loop ends.
 */
#include "platform/win/user/qt_presenter.h"

#include "platform/win/user/message_loop.h"
#include "platform/win/user/user_internal.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <map>

namespace win {

namespace {

// IDOK has no case of its own: it takes the default branch, as does any id not listed here.
QString labelOf(int id) {
    switch (id) {
    case IDCANCEL:
        return QStringLiteral("Cancel");
    case IDABORT:
        return QStringLiteral("&Abort");
    case IDRETRY:
        return QStringLiteral("&Retry");
    case IDIGNORE:
        return QStringLiteral("&Ignore");
    case IDYES:
        return QStringLiteral("&Yes");
    case IDNO:
        return QStringLiteral("&No");
    default:
        return QStringLiteral("OK");
    }
}

QMessageBox::Icon iconOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

// The order is part of the result, since the default-button number of the style is used as an
// index into this list. An unlisted type gives a lone OK, so the list is never empty and element 0
// can be taken unchecked.
std::vector<int> messageBoxButtons(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    default:
        return {IDOK};
    }
}

int QtMessageBoxPresenter::present(HWND owner, const std::string& text, const std::string& caption,
                                   UINT style) {
    // A QWidget cannot be constructed before the QApplication exists, so this comes first.
    ensureApplication();
    // Over the modal dialog that is open, if any, so that the box is not stacked behind it.
    const detail::WindowRecord* ownerRecord = detail::findWindow(owner);
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent && ownerRecord) parent = ownerRecord->frame.data();
    QMessageBox box(parent);
    box.setIcon(iconOf(style));
    box.setWindowTitle(QString::fromStdString(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(text));

    // One role for all keeps the platform's left-to-right order, and leaves a Yes/No box without
    // an Escape answer, as the platform's has none.
    const std::vector<int> ids = messageBoxButtons(style);
    std::map<QAbstractButton*, int> answers;
    std::vector<QPushButton*> buttons;
    for (int id : ids) {
        QPushButton* button = box.addButton(labelOf(id), QMessageBox::ActionRole);
        answers[button] = id;
        buttons.push_back(button);
    }
    // MB_DEFBUTTON2 is 0x100, so the shift gives 1, which for MB_YESNO picks No. A number beyond
    // the last button, such as the third of two, falls back to the first.
    const size_t defaultIndex = (style & MB_DEFMASK) >> 8;
    box.setDefaultButton(buttons[defaultIndex < buttons.size() ? defaultIndex : 0]);
    for (QPushButton* button : buttons)
        if (answers[button] == IDCANCEL) box.setEscapeButton(button);
    if (buttons.size() == 1) box.setEscapeButton(buttons.front());

    bool finished = false;
    QObject::connect(&box, &QMessageBox::finished, &box, [&finished] { finished = true; });
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    // The flag and the box are locals captured by reference, so the loop has to end before this
    // function returns. A box that was hidden without the signal also ends it.
    detail::runModalLoop([&] { return finished || !box.isVisible(); });
    // The clicked button is null if the box went away without one. Null is not a key in the map,
    // so the default button's id is returned instead.
    if (auto it = answers.find(box.clickedButton()); it != answers.end()) return it->second;
    return ids[defaultIndex < ids.size() ? defaultIndex : 0];
}

void QtMessageBoxPresenter::beep(UINT) {
    ensureApplication();
    QApplication::beep();
}

} // namespace win
