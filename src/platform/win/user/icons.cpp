/*
 * Hands out icon and cursor handles and turns them back into Qt pictures and shapes. LoadIcon
 * folds the name and looks it up in a table that lives for the process; on a miss it takes the
 * picture from the icon resource or the Qt style and stores it. iconFor and iconPixmap go the
 * other way, from the handle to the stored image. Cursors need no table, since the handle itself
 * encodes the id.
 */
#include "platform/win/user/icons.h"

#include "platform/win/user/message_loop.h"
#include "platform/win/user/resources.h"
#include "platform/win/user/user_internal.h"

#include <QApplication>
#include <QStyle>
#include <map>
#include <string>
#include <vector>

namespace win {

namespace detail {

namespace {

constexpr HICON kFirstIcon = 0x2000;
constexpr HCURSOR kFirstCursor = 0x3000;
constexpr int kIconSize = 32;

struct IconTable {
    std::vector<QImage> images;          // handle kFirstIcon + index
    std::map<std::string, HICON> byName; // folded names, and "#id" for stock icons
};

IconTable& icons() {
    static IconTable t;
    return t;
}

// The first row sets the width: shorter rows leave transparent pixels at their right, longer ones
// are cut. An icon without rows still gives a 1x1 transparent image.
QImage decode(const IconResource& icon) {
    const int height = int(icon.rows.size());
    const int width = height ? int(icon.rows.front().size()) : 0;
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < height; ++y) {
        const std::string& row = icon.rows[size_t(y)];
        for (int x = 0; x < width && x < int(row.size()); ++x)
            for (const IconColor& c : icon.palette)
                if (c.key == row[size_t(x)]) image.setPixel(x, y, c.argb);
    }
    return image;
}

QImage stockIcon(WORD id) {
    QStyle::StandardPixmap pixmap;
    switch (id) {
    case kIdiHand:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case kIdiQuestion:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case kIdiExclamation:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    case kIdiAsterisk:
        pixmap = QStyle::SP_MessageBoxInformation;
        break;
    case kIdiApplication:
        pixmap = QStyle::SP_DesktopIcon;
        break;
    default:
        return {};
    }
    return QApplication::style()->standardIcon(pixmap).pixmap(kIconSize, kIconSize).toImage();
}

// The handle is the image's index plus kFirstIcon, so the third image gets 0x2002. Images may only
// be appended: removing or reordering them would make handles already given out name other
// pictures.
HICON remember(const std::string& key, QImage image) {
    IconTable& t = icons();
    t.images.push_back(std::move(image));
    const HICON handle = HICON(kFirstIcon + t.images.size() - 1);
    t.byName[key] = handle;
    return handle;
}

// The pointer goes into the vector and holds only until the next remember, which may reallocate
// it.
const QImage* imageOf(HICON icon) {
    const IconTable& t = icons();
    if (icon < kFirstIcon || size_t(icon - kFirstIcon) >= t.images.size()) return nullptr;
    return &t.images[size_t(icon - kFirstIcon)];
}

} // namespace

QIcon iconFor(HICON icon) {
    const QImage* image = imageOf(icon);
    return image ? QIcon(QPixmap::fromImage(*image)) : QIcon();
}

QPixmap iconPixmap(HICON icon) {
    const QImage* image = imageOf(icon);
    if (!image) return {};
    return QPixmap::fromImage(
        image->scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::FastTransformation));
}

Qt::CursorShape cursorShape(HCURSOR cursor) {
    // Undoes LoadCursor's arithmetic: 0x3002 becomes kIdcArrow + 2.
    switch (WORD(cursor - kFirstCursor + kIdcArrow)) {
    case kIdcIbeam:
        return Qt::IBeamCursor;
    case kIdcWait:
        return Qt::WaitCursor;
    case kIdcCross:
        return Qt::CrossCursor;
    default:
        return Qt::ArrowCursor;
    }
}

} // namespace detail

using namespace detail;

HICON LoadIcon(HINSTANCE, LPCSTR name) {
    ensureApplication();
    if (!name) return 0;
    const std::string key =
        IS_INTRESOURCE(name) ? "#" + std::to_string(resourceId(name)) : std::string(name);
    std::string folded = key;
    // Folds ASCII letters only, so "App" and "APP" share one handle.
    for (char& c : folded) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    if (auto it = icons().byName.find(folded); it != icons().byName.end()) return it->second;
    if (IS_INTRESOURCE(name)) {
        QImage image = stockIcon(resourceId(name));
        // A failure is not stored, so a later call with the same id asks the style again.
        return image.isNull() ? 0 : remember(folded, std::move(image));
    }
    const IconResource* resource = findIcon(name);
    return resource ? remember(folded, decode(*resource)) : 0;
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR name) {
    if (!name || !IS_INTRESOURCE(name)) return 0;
    const WORD id = resourceId(name);
    if (id < kIdcArrow || id > kIdcCross) return 0;
    return HCURSOR(kFirstCursor + (id - kIdcArrow));
}

} // namespace win
