/*
 * Finds the installed applications of a category through the application index and prepares their
 * names and icons for display. resolvedApps looks up each identifier, skips misses and repeats,
 * and picks an icon that can be drawn; roundedAppIcon later turns such an icon into a pixmap.
 */
#include "ui/style/ResolvedApp.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include <set>

#include "platform/desktop/ApplicationIndex.h"
#include "ui/common/SymbolIcons.h"

namespace dictova {

namespace {

QIcon applicationIcon(const std::string& icon) {
    const QString name = QString::fromStdString(icon);
    if (!name.isEmpty()) {
        // An absolute path is loaded as a file, anything else is looked up in the icon theme. A
        // path whose file is gone goes straight to the fallback.
        if (QFileInfo(name).isAbsolute()) {
            if (QFileInfo::exists(name)) {
                return QIcon(name);
            }
        } else if (QIcon::hasThemeIcon(name)) {
            return QIcon::fromTheme(name);
        }
    }
    // An application without a usable icon still gets a picture.
    static const QIcon fallback = SymbolIcons::icon("questionmark.app"_symbol);
    // Built once and shared, so applications without an icon have equal cache keys when
    // ResolvedApp values are compared.
    return fallback;
}

}  // namespace

std::vector<ResolvedApp> resolvedApps(AppCategory category,
                                      const desktop::ApplicationIndex& index) {
    std::vector<ResolvedApp> apps;
    std::set<std::string> seen;
    for (const std::string& identifier : AppCategories::linuxIdentifiers(category)) {
        const auto entry = index.find(identifier);
        // Repeats are recognised by the entry's id, not by the identifier, and the first
        // identifier that finds the entry is the one kept.
        if (!entry || !seen.insert(entry->id).second) {
            continue;
        }
        QString name = QString::fromStdString(entry->name);
        name.remove(QStringLiteral(".app"));
        apps.push_back({identifier, name, applicationIcon(entry->icon)});
    }
    return apps;
}

QPixmap roundedAppIcon(const QIcon& icon, int size) {
    const qreal ratio = 2;
    QPixmap source = icon.pixmap(QSize(size, size), ratio);
    QPixmap out(QSize(size, size) * ratio);
    // Set before the painter opens, so drawing is in points: size 20 covers 40 pixels.
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), 4, 4);
    painter.setClipPath(clip);
    painter.drawPixmap(QRectF(0, 0, size, size), source, QRectF(source.rect()));
    return out;
}

}  // namespace dictova
