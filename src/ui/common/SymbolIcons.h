// Icons for symbol names. Each name maps to a freedesktop icon-theme name, used when the
// desktop's theme has it, and to a small SVG of our own in the resources' icons folder, used
// otherwise and whenever the screen asks for a colour (theme icons cannot be tinted).
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <optional>
#include <span>
#include <string_view>

#include "ui/common/Symbol.h"

namespace dictova::SymbolIcons {

struct Entry {
    std::string_view symbol;
    std::string_view themeName;
    std::string_view fallback;  // file name in resources/icons, without ".svg"
};

std::span<const Entry> table();
std::optional<Entry> entry(std::string_view symbol);

// Our SVG drawn `size` pixels square in `colour` (the palette's text colour when invalid);
// an empty pixmap for a name without an entry or a missing file.
QPixmap fallbackPixmap(std::string_view symbol, int size, const QColor& colour = {});

// The icon for a symbol: tinted SVG when `colour` is valid, else the theme's icon when the
// desktop has one, else the SVG in the palette's text colour.
QIcon icon(Symbol symbol, const QColor& colour = {});

// Tests and screenshots use our own icons only, so pictures do not depend on the desktop.
void setThemeIconsEnabled(bool enabled);

}  // namespace dictova::SymbolIcons
