// Driving the OPENFILE dialog from a test as a user does: typing into the name field, clicking
// its buttons, clicking and double-clicking the list; and reading what it shows.
//
// DialogSteps installs the dialog hook: each time the dialog opens, the next step runs with its
// handle. Behind every step a Cancel is posted to the dialog, which a dialog that the step ended
// never sees; one that stayed open is cancelled by it, so that no test can hang in a modal loop.
#pragma once

#include "platform/win/messagebox.h"
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "resources/openfile_template.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace voice::test {

using namespace win;

using DialogStep = std::function<void(HWND dialog)>;

class DialogSteps {
public:
    DialogSteps() {
        setDialogHook(resources::kOpenFileTemplate, [this](HWND dialog) { run(dialog); });
    }
    ~DialogSteps() { setDialogHook(resources::kOpenFileTemplate, nullptr); }
    DialogSteps(const DialogSteps&) = delete;
    DialogSteps& operator=(const DialogSteps&) = delete;

    void then(DialogStep step) { steps_.push_back(std::move(step)); }
    int opened() const { return opened_; }

private:
    void run(HWND dialog) {
        ++opened_;
        if (!steps_.empty()) {
            const DialogStep step = std::move(steps_.front());
            steps_.pop_front();
            step(dialog);
        }
        PostMessage(dialog, WM_COMMAND, WPARAM(IDCANCEL), 0);
    }

    std::deque<DialogStep> steps_;
    int opened_ = 0;
};

// What a user does in the dialog.
inline void type(HWND dialog, const std::string& text) {
    SetDlgItemText(dialog, resources::kOpenFileName, text.c_str());
}
inline void click(HWND dialog, int id) {
    QTest::mouseClick(hostWidget(GetDlgItem(dialog, id)), Qt::LeftButton);
}
inline void typeAndOk(HWND dialog, const std::string& text) {
    type(dialog, text);
    click(dialog, IDOK);
}
// Picks the ".VOC" or ".SND" button, then the name.
inline DialogStep choose(const std::string& name, bool voc) {
    return [name, voc](HWND dialog) {
        click(dialog, voc ? resources::kOpenFileVocButton : resources::kOpenFileSndButton);
        typeAndOk(dialog, name);
    };
}
inline std::string textOfControl(HWND dialog, int id) {
    std::string text(size_t(SendDlgItemMessage(dialog, id, WM_GETTEXTLENGTH, 0, 0)) + 1, '\0');
    GetDlgItemText(dialog, id, text.data(), int(text.size()));
    text.resize(text.size() - 1);
    return text;
}
inline std::vector<std::string> entries(HWND dialog) {
    std::vector<std::string> out;
    const LRESULT count = SendDlgItemMessage(dialog, resources::kOpenFileList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        std::string line(size_t(SendDlgItemMessage(dialog, resources::kOpenFileList, LB_GETTEXTLEN,
                                                   WPARAM(i), 0)) +
                             1,
                         '\0');
        SendDlgItemMessage(dialog, resources::kOpenFileList, LB_GETTEXT, WPARAM(i),
                           static_cast<void*>(line.data()));
        line.resize(line.size() - 1);
        out.push_back(line);
    }
    return out;
}
// A double click on a list entry, as the window system delivers it: press, release, then the
// double-click event.
inline void doubleClickEntry(HWND dialog, const std::string& entry) {
    auto* list =
        qobject_cast<QListWidget*>(hostWidget(GetDlgItem(dialog, resources::kOpenFileList)));
    ASSERT_NE(list, nullptr);
    const QList<QListWidgetItem*> found =
        list->findItems(QString::fromStdString(entry), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << entry;
    QWidget* viewport = list->viewport();
    const QPoint at = list->visualItemRect(found.front()).center();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(at), viewport->mapToGlobal(QPointF(at)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

} // namespace voice::test
