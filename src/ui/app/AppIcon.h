#pragma once

#include <QIcon>

namespace dictova {

// The application's own icon from the resources, or a theme microphone when it is missing.
QIcon appIcon();

}  // namespace dictova
