// Whether the desktop asks applications to keep still.
#pragma once

namespace dictova {

// GNOME's org.gnome.desktop.interface enable-animations (false means reduce) where that schema
// is installed; false elsewhere.
bool systemReducesMotion();

}  // namespace dictova
