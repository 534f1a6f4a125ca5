#pragma once

#include <QIcon>

namespace dictova {

// The application's own icon from the resources, or a theme microphone when it is missing.
QIcon appIcon();

// An icon of the desktop's icon theme, or its symbolic variant (the only one some themes
// ship); Adwaita stands in when the desktop names no theme.
QIcon themeIcon(const char* name);

}  // namespace dictova
