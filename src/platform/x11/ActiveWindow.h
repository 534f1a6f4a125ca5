#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/pasteboard/PasteboardBackend.h"

typedef struct _XDisplay Display;

namespace dictova {

// The top-level window that has the keyboard focus and what it says about itself.
struct ActiveWindow {
    unsigned long window = 0;
    std::string instanceName;      // WM_CLASS, first string
    std::string className;         // WM_CLASS, second string
    std::optional<int> processId;  // clientProcess of the window
};

// The process that runs the X client which made `window`: what the X server knows of the
// client's connection (the X-Resource extension), else the window's own word (_NET_WM_PID).
// Nothing when neither tells, as for a client on another machine. Run it under an X11ErrorTrap:
// the window may be gone.
std::optional<int> clientProcess(Display* display, unsigned long window);

// The window manager's _NET_ACTIVE_WINDOW, or, without a window manager, the window holding the
// input focus (under the pointer, when the focus follows it); either is walked up to the window
// that carries WM_CLASS (the focused window itself, unnamed, when none does). None when nothing
// has the focus.
std::optional<ActiveWindow> activeWindow(Display* display);

// Terminals paste with Ctrl+Shift+V (Ctrl+V is a control character for the shell); xterm and
// urxvt only paste the primary selection, with Shift+Insert. Everything else takes Ctrl+V.
PasteChord pasteChordForWindowClass(std::string_view instanceName, std::string_view className);

// gnome-terminal and the terminals that kept its way look at the types of each new clipboard
// and drop a paste chord that comes before that look is answered (while the clipboard holds no
// text their Paste is off altogether). Other terminals paste whenever asked.
bool pasteOffUntilLookedForWindowClass(std::string_view instanceName, std::string_view className);

}  // namespace dictova
