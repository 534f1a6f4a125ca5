/*
 * Opens an X connection of its own, maps a window on it and gives that window the focus before the
 * constructor returns.
 */
#include "support/FocusedX11Window.h"

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>

namespace dictova::testing {

FocusedX11Window::FocusedX11Window(const std::string& display, int width, int height,
                                   long eventMask)
    : display_(XOpenDisplay(display.c_str())) {
    const Window root = DefaultRootWindow(display_);
    window_ = XCreateSimpleWindow(display_, root, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0);
    // StructureNotifyMask brings the MapNotify that the loop below waits for, whatever the
    // caller's mask holds; events that arrive before it are dropped.
    XSelectInput(display_, window_, eventMask | StructureNotifyMask);
    XMapWindow(display_, window_);
    XEvent event;
    do {
        XNextEvent(display_, &event);
    } while (event.type != MapNotify);
    // Only after the wait: focusing a window that is not yet viewable is a BadMatch error.
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    // Returns once the server has handled the focus request; False keeps the queued events for the
    // caller.
    XSync(display_, False);
}

FocusedX11Window::~FocusedX11Window() {
    XCloseDisplay(display_);
}

}  // namespace dictova::testing
