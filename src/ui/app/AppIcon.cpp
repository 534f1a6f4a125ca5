#include "ui/app/AppIcon.h"

#include <QString>

#include "core/files/Resources.h"

namespace dictova {

QIcon appIcon() {
    if (const auto path = Resources::pathForResource("DictovaIcon", "svg", "appicon")) {
        QIcon icon(QString::fromStdString(path->string()));
        if (!icon.isNull()) {
            return icon;
        }
    }
    return QIcon::fromTheme("audio-input-microphone");
}

QIcon themeIcon(const char* name) {
    static const bool fallbackSet = [] {
        // Without a desktop (a bare X server, the offscreen platform) Qt names no theme, or
        // only hicolor, which holds no action icons.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor")) {
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        }
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)fallbackSet;
    const QString themeName = QString::fromUtf8(name);
    QIcon icon = QIcon::fromTheme(themeName);
    if (icon.isNull()) {
        icon = QIcon::fromTheme(themeName + QStringLiteral("-symbolic"));
    }
    return icon;
}

}  // namespace dictova
