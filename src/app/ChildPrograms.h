#pragma once

#include <QStringList>

namespace dictova {

// Starts a program on its own (xdg-open, the moved AppImage) with an argument vector, never
// through a shell. Our XDG_CACHE_HOME points into our own folder and is not passed on.
bool startDetachedProgram(const QStringList& argv);

}  // namespace dictova
