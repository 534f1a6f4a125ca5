// The application font for the interface language. Han characters take different forms in
// Taiwan, Japan and Korea, and fontconfig picks the Han font by the desktop's locale (under
// LANG=C, a Japanese one), so the Chinese interface would show Japanese forms. The Han font of
// the interface language leads the application font's family list, which every window, menu
// and the overlay take.
#pragma once

#include <QString>

namespace dictova::InterfaceFont {

// The font family for Han text in `language`'s forms; empty for languages that leave Han
// text to the desktop's choice.
QString hanFamily(const QString& language);

// Makes the application font (`language`'s Han family, then the desktop's font) the font of
// every window now open and of those made later. Main thread only; nothing happens
// without a QApplication.
void apply(const QString& language);

}  // namespace dictova::InterfaceFont
