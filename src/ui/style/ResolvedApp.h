// One installed application of a category, as the Style tab shows it.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/catalog/AppCategory.h"

namespace dictova {

namespace desktop {
class ApplicationIndex;
}

struct ResolvedApp {
    std::string bundleID;  // the category's identifier that found it
    QString name;          // the display name, every ".app" removed
    QIcon icon;

    friend bool operator==(const ResolvedApp& a, const ResolvedApp& b) {
        return a.bundleID == b.bundleID && a.name == b.name &&
               a.icon.cacheKey() == b.icon.cacheKey();
    }
};

// The category's installed applications, in the order of its identifier list. An application
// that several identifiers name (its application id and its window class) is listed once.
std::vector<ResolvedApp> resolvedApps(AppCategory category, const desktop::ApplicationIndex& index);

// An application's icon `size` points square, clipped to a rounded square of radius 4 the way
// the tab's rows and chips show it. Drawn at twice the size for sharp edges on scaled screens.
QPixmap roundedAppIcon(const QIcon& icon, int size);

}  // namespace dictova
