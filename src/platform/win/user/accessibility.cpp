/*
 * Gives windows the names and descriptions that Qt's accessibility interfaces pass on, and stands
 * an empty child widget in for a drawn picture. A control's label is kept as a property of its
 * widget; applyAccessibleName joins it with the text shown, once when the label is set and again
 * when that text is replaced. A picture keeps a callback instead of a text, and PictureAccessible
 * runs it when the description is asked for. The factory that makes this interface is installed
 * before the first picture widget is created.
 */
#include "platform/win/user/accessibility.h"

#include "platform/win/user/user_internal.h"
#include "platform/win/user/window_table.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace win {

namespace detail {

namespace {

constexpr const char* kLabelProperty = "win.accessibleLabel";
constexpr const char* kPictureName = "win.accessiblePicture";

QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// The element of a picture: a child of the client area that is only there to be found.
class PictureWidget : public QWidget {
public:
    explicit PictureWidget(QWidget* parent) : QWidget(parent) {
        setObjectName(QLatin1String(kPictureName));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    std::function<std::string()> describe;
};

class PictureAccessible : public QAccessibleWidget {
public:
    explicit PictureAccessible(PictureWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Graphic) {}
    QString text(QAccessible::Text kind) const override {
        const auto* picture = static_cast<const PictureWidget*>(widget());
        if (kind == QAccessible::Description && picture->describe)
            return qText(picture->describe());
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* pictureFactory(const QString&, QObject* object) {
    // dynamic_cast, because PictureWidget has no Q_OBJECT and qobject_cast could not tell it from
    // a plain QWidget. Null leaves other objects to Qt's own factories.
    if (auto* picture = dynamic_cast<PictureWidget*>(object)) return new PictureAccessible(picture);
    return nullptr;
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(pictureFactory);
        return true;
    }();
    (void)installed;
}

PictureWidget* pictureOf(QWidget* client) {
    // The child list is the one record of a window's picture: Qt deletes the child with its
    // parent, so no pointer is left to go stale.
    for (QObject* child : client->children())
        if (auto* picture = dynamic_cast<PictureWidget*>(child)) return picture;
    return nullptr;
}

} // namespace

void applyAccessibleName(QWidget* widget, const QString& shownText) {
    if (!widget) return;
    const QString label = widget->property(kLabelProperty).toString();
    if (label.isEmpty()) return;
    // With the label "Speed", a static showing "12" is named "Speed 12"; one showing nothing is
    // named "Speed".
    const bool showsText = qobject_cast<QLabel*>(widget) && !shownText.isEmpty();
    widget->setAccessibleName(showsText ? label + QLatin1Char(' ') + shownText : label);
}

} // namespace detail

using namespace detail;

void setAccessibleName(HWND window, std::string_view label) {
    WindowRecord* record = findWindow(window);
    if (!record || !record->widget) return;
    QWidget* widget = record->widget;
    // An empty label is stored too: applyAccessibleName then returns early, and later text changes
    // do not bring the old name back.
    widget->setProperty(kLabelProperty, qText(label));
    if (label.empty()) {
        widget->setAccessibleName(QString());
        return;
    }
    const auto* shown = qobject_cast<QLabel*>(widget);
    applyAccessibleName(widget, shown ? shown->text() : QString());
}

void setAccessibleDescription(HWND window, std::string_view description) {
    WindowRecord* record = findWindow(window);
    if (record && record->widget) record->widget->setAccessibleDescription(qText(description));
}

void setAccessiblePicture(HWND window, const RECT& area, std::string_view name,
                          std::function<std::string()> describe) {
    WindowRecord* record = findWindow(window);
    if (!record || !record->widget || record->isControl()) return;
    PictureWidget* picture = pictureOf(record->widget);
    if (name.empty()) {
        delete picture;
        return;
    }
    installFactory();
    if (!picture) {
        picture = new PictureWidget(record->widget);
        picture->lower(); // under the controls
    }
    picture->setAccessibleName(qText(name));
    picture->describe = std::move(describe);
    // An inverted area gets size zero: left 10 and right 4 give a width of 0, not -6.
    picture->setGeometry(area.left, area.top, std::max(area.right - area.left, 0),
                         std::max(area.bottom - area.top, 0));
    picture->show();
}

} // namespace win
