/*
 * Sets the Motif hints on a window's native X11 window, asking the window manager to offer moving
 * alone while border and title bar stay.
 */
#include "platform/x11/X11WindowFunctions.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <QWindow>

#include <X11/Xlib.h>

namespace dictova::X11WindowFunctions {

namespace {

// The Motif hints' fields and the bits used here.
constexpr long functionsGiven = 1L << 0;
constexpr long decorationsGiven = 1L << 1;
constexpr long moveFunction = 1L << 2;
constexpr long borderDecoration = 1L << 1;
constexpr long titleDecoration = 1L << 3;

}  // namespace

void allowMovingOnly(QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display() || window.handle() == nullptr) {
        return;
    }
    Display* display = x11->display();
    const Atom hints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, so these five
    // fields must not become a 32-bit type.
    long data[5] = {functionsGiven | decorationsGiven, moveFunction,
                    borderDecoration | titleDecoration, 0, 0};
    XChangeProperty(display, static_cast<Window>(window.winId()), hints, hints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 5);
    XFlush(display);
}

}  // namespace dictova::X11WindowFunctions
