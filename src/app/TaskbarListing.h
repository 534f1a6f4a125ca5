#pragma once

#include <QWidget>

namespace dictova {

// Asks the window manager to list the window in the taskbar or leave it out
// (_NET_WM_STATE_SKIP_TASKBAR), for a window already on screen. Nothing happens without an
// X11 connection or a window manager that reads the hint.
void setListedInTaskbar(QWidget& window, bool listed);

}  // namespace dictova
