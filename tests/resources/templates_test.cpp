// The program's four dialog templates as a user sees them in the host's font: every text the
// template gives a control fits in that control, on the lines its height holds, and no two
// controls (group boxes aside) lie over each other.
#include "platform/win/user/test_seams.h"
#include "platform/win/user/user.h"
#include "resources/resources.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace win;

BOOL plainDialog(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The controls' widgets in template order.
std::vector<QWidget*> controlsOf(HWND dialog) {
    std::vector<QWidget*> out;
    for (QObject* child : hostWidget(dialog)->children())
        if (auto* widget = qobject_cast<QWidget*>(child)) out.push_back(widget);
    return out;
}

// Why the control's text does not fit; empty when it does.
std::string misfit(QWidget* control) {
    const QFontMetrics metrics = control->fontMetrics();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->text().isEmpty()) return {};
        // Every word within the width (none shortened) and every line within the height.
        const QStringList words = label->text().split(QRegularExpression(QStringLiteral("[ \n]")));
        const int down = label->heightForWidth(label->width());
        const bool across = std::all_of(words.begin(), words.end(), [&](const QString& w) {
            return metrics.horizontalAdvance(w) <= label->width();
        });
        if (down <= label->height() && across) return {};
        return "\"" + label->text().toStdString() + "\" needs " + std::to_string(down) +
               " pixels down in " + std::to_string(label->height());
    }
    if (auto* box = qobject_cast<QGroupBox*>(control)) {
        if (metrics.horizontalAdvance(box->title()) <= box->width()) return {};
        return "group \"" + box->title().toStdString() + "\" is wider than its frame";
    }
    if (auto* push = qobject_cast<QPushButton*>(control)) {
        // A little room on each side, as the platform's button leaves around its text.
        if (metrics.horizontalAdvance(push->text()) + 6 <= push->width() &&
            metrics.height() <= push->height())
            return {};
        return "button \"" + push->text().toStdString() + "\" is too small";
    }
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        if (button->sizeHint().width() <= button->width() && metrics.height() <= button->height())
            return {};
        return "\"" + button->text().toStdString() + "\" is cut";
    }
    return {};
}

struct Opened {
    std::vector<std::string> misfits;
    std::vector<std::string> overlaps;
};

Opened open(const char* name, const std::function<void(HWND)>& prepare = {}) {
    Opened seen;
    setDialogHook(name, [&](HWND dialog) {
        if (prepare) prepare(dialog);
        const std::vector<QWidget*> controls = controlsOf(dialog);
        for (QWidget* c : controls)
            if (const std::string why = misfit(c); !why.empty()) seen.misfits.push_back(why);
        for (size_t i = 0; i < controls.size(); ++i)
            for (size_t j = i + 1; j < controls.size(); ++j) {
                QWidget* a = controls[i];
                QWidget* b = controls[j];
                if (qobject_cast<QGroupBox*>(a) || qobject_cast<QGroupBox*>(b)) continue;
                if (a->geometry().intersects(b->geometry()))
                    seen.overlaps.push_back(std::to_string(i) + " and " + std::to_string(j));
            }
        EndDialog(dialog, 1);
    });
    const DLGPROC proc = MakeProcInstance(plainDialog, 1);
    EXPECT_EQ(DialogBox(1, name, 0, proc), 1) << name;
    FreeProcInstance(proc);
    clearDialogHooks();
    return seen;
}

class Templates : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        resources::registerResources();
    }
    void TearDown() override { resetUser(); }
};

TEST_F(Templates, EveryTextFitsItsControl) {
    for (const char* name : {"OPENFILE", "SETTINGSBOX", "DATASETTINGS", "ABOUTBOX"}) {
        const Opened seen = open(name);
        EXPECT_EQ(seen.misfits, std::vector<std::string>{}) << name;
        EXPECT_EQ(seen.overlaps, std::vector<std::string>{}) << name;
    }
    // The label that the Open/Save dialog rewrites in save mode.
    const Opened save =
        open("OPENFILE", [](HWND dialog) { SetDlgItemText(dialog, -1, "Save File Name:"); });
    EXPECT_EQ(save.misfits, std::vector<std::string>{});
}

} // namespace
