// What the window manager may do with a window of ours. Qt asks for every function (close,
// minimise, maximise) when a window wants no buttons, so a window that must stay as it is
// says so itself in the Motif hints, which every X11 window manager reads.
#pragma once

class QWindow;

namespace dictova::X11WindowFunctions {

// Lets the window manager only move `window` (title bar and border stay): no close, minimise,
// maximise or resize. Call it once the native window exists and before it is mapped (a
// widget's first show event). Nothing happens off X11.
void allowMovingOnly(QWindow& window);

}  // namespace dictova::X11WindowFunctions
