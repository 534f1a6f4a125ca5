#include "ui/common/InterfaceFont.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontInfo>
#include <QWidget>

namespace dictova::InterfaceFont {

QString hanFamily(const QString& language) {
    if (language == QStringLiteral("zh-Hant")) {
        return QStringLiteral("Noto Sans CJK TC");
    }
    if (language == QStringLiteral("ja")) {
        return QStringLiteral("Noto Sans CJK JP");
    }
    if (language == QStringLiteral("ko")) {
        return QStringLiteral("Noto Sans CJK KR");
    }
    return {};
}

void apply(const QString& language) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    // The desktop's font as the application started, before any language changed it.
    static const QFont desktop = QApplication::font();
    QFont font = desktop;
    if (const QString han = hanFamily(language); !han.isEmpty()) {
        // The Han font comes first and writes the Latin letters too, as it does on a desktop
        // in that language; Qt keeps one cached fallback list per first family, so a Han font
        // behind the desktop's family would stay that of the first language shown. The
        // desktop's family stays behind it for a system without the Han font.
        font.setFamilies({han, QFontInfo(desktop).family()});
    }
    if (font == QApplication::font()) {
        return;
    }
    QApplication::setFont(font);
    // Widgets made from now on take the new font. Qt tells those already open on its next
    // event pass; they are told here so that they have it at once (a page rendered again for
    // the new language measures its texts in the new font), and pass it on to their children.
    QEvent change(QEvent::ApplicationFontChange);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        QApplication::sendEvent(window, &change);
    }
}

}  // namespace dictova::InterfaceFont
