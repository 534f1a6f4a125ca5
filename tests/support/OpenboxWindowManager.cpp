#include "support/OpenboxWindowManager.h"

#include "support/Polling.h"

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace dictova::testing {

OpenboxWindowManager::OpenboxWindowManager(const std::string& display) : display_(display) {
    // A home of its own: no configuration of the user's is read, the stock one in /etc/xdg is.
    ChildProcess::Options options;
    options.arguments = {"openbox"};
    const auto environment = privateEnvironment(display, home_.path());
    options.environment.insert(environment.begin(), environment.end());
    options.environment.insert({"DBUS_SESSION_BUS_ADDRESS", std::nullopt});
    options.outputFile = (home_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
}

OpenboxWindowManager::~OpenboxWindowManager() {
    process_->stop(std::chrono::seconds(5));
}

namespace {

bool grabRefused = false;

int noteRefusedGrab(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) {
        grabRefused = true;
    }
    return 0;
}

// Whether another client holds Alt+Escape: our own passive grab of it is then refused. Only
// safe once openbox has caught up (see below): a grab of ours that lands while it grabs its keys
// takes Alt+Escape from it for good.
bool altEscapeIsHeld(Display* display) {
    grabRefused = false;
    const auto previous = XSetErrorHandler(noteRefusedGrab);
    const Window root = DefaultRootWindow(display);
    const int escape = XKeysymToKeycode(display, XK_Escape);
    XGrabKey(display, escape, Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    if (!grabRefused) {
        XUngrabKey(display, escape, Mod1Mask, root);
        XSync(display, False);
    }
    XSetErrorHandler(previous);
    return grabRefused;
}

bool announced(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool found =
        XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                           &type, &format, &count, &after, &data) == Success &&
        count == 1;
    if (data != nullptr) {
        XFree(data);
    }
    return found;
}

}  // namespace

bool OpenboxWindowManager::waitUntilManaging(std::chrono::milliseconds timeout) {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) {
        return false;
    }
    const Window root = DefaultRootWindow(display);
    const Atom answer = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window question = XCreateWindow(display, root, -1, -1, 1, 1, 0, CopyFromParent, InputOnly,
                                          CopyFromParent, CWEventMask, &attributes);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = question;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    // openbox announces itself before it grabs its keys, and takes them all anew after a
    // keyboard change (the first key an XTest client types is one). It answers a frame-extents
    // request from its event loop, in order: once it has answered one, its grabs are in.
    bool caughtUp = false;
    const bool managing = pollUntil(
        [&] {
            if (!announced(display)) {
                return false;
            }
            if (!caughtUp) {
                // Asked again each time: a request sent before it listens on the root is lost.
                XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                           &request);
                XSync(display, False);
                while (XPending(display) > 0) {
                    XEvent event;
                    XNextEvent(display, &event);
                    caughtUp = caughtUp || (event.type == PropertyNotify &&
                                            event.xproperty.window == question &&
                                            event.xproperty.atom == answer &&
                                            event.xproperty.state == PropertyNewValue);
                }
            }
            return caughtUp && altEscapeIsHeld(display);
        },
        timeout, std::chrono::milliseconds(50));
    XCloseDisplay(display);
    return managing;
}

std::string OpenboxWindowManager::output() const {
    return readFile(home_ / "output");
}

}  // namespace dictova::testing
