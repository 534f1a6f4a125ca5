/*
 * Sends the window manager one client message that adds or removes the skip-taskbar state of a
 * window already shown.
 */
#include "app/TaskbarListing.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace dictova {

void setListedInTaskbar(QWidget& window, bool listed) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Visibility is tested before winId(), which would create a native window for a widget that
    // has none.
    if (!x11 || !x11->display() || !window.isVisible()) {
        return;
    }
    Display* display = x11->display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window>(window.winId());
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    // The state means "skip", so the sense is inverted: listing the window removes it.
    event.xclient.data.l[0] = listed ? 0 : 1;  // remove : add
    event.xclient.data.l[1] =
        static_cast<long>(XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False));
    event.xclient.data.l[2] = 0;
    event.xclient.data.l[3] = 1;  // an ordinary application asks
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // XSendEvent only queues the message; the flush sends it now.
    XFlush(display);
}

}  // namespace dictova
