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

}  // namespace dictova
