#include "platform/x11/X11Display.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace dictova {
namespace {

std::mutex trapMutex;
std::atomic<int> trappedErrors{0};

int countError(Display*, XErrorEvent*) {
    ++trappedErrors;
    return 0;
}

}  // namespace

std::unique_ptr<X11Display> X11Display::open(const std::string& name) {
    Display* display = XOpenDisplay(name.empty() ? nullptr : name.c_str());
    if (display == nullptr) {
        return nullptr;
    }
    return std::unique_ptr<X11Display>(new X11Display(display));
}

X11Display::X11Display(Display* display) : display_(display) {
    XSetIOErrorExitHandler(display_, &X11Display::onIOError, this);
}

X11Display::~X11Display() {
    if (isGone()) {
        // Xlib leaves a connection whose I/O error met one thread locked to every other: a call
        // from here, XCloseDisplay's first request included, would wait forever. And a server
        // that went has nothing to be told. So the socket is closed, and Xlib's memory of it is
        // left as it is.
        ::close(ConnectionNumber(display_));
        return;
    }
    XCloseDisplay(display_);
}

bool X11Display::isGone() const {
    if (broken_ || xcb_connection_has_error(XGetXCBConnection(display_)) != 0) {
        return true;
    }
    // The server closed its end, which no request of ours has met yet: seen on the socket alone.
    pollfd socket{ConnectionNumber(display_), POLLRDHUP, 0};
    return ::poll(&socket, 1, 0) == 1 &&
           (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void X11Display::onIOError(Display*, void* self) {
    // Returning here, instead of exiting, leaves the connection marked dead inside Xlib.
    static_cast<X11Display*>(self)->broken_ = true;
}

X11ErrorTrap::X11ErrorTrap(Display* display) : display_(display) {
    trapMutex.lock();
    trappedErrors = 0;
    previous_ = reinterpret_cast<int (*)(Display*, void*)>(XSetErrorHandler(&countError));
}

X11ErrorTrap::~X11ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(reinterpret_cast<XErrorHandler>(previous_));
    trapMutex.unlock();
}

bool X11ErrorTrap::sync() {
    XSync(display_, False);
    return trappedErrors.exchange(0) != 0;
}

bool announceRawInput(Display* display) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
        return false;
    }
    int major = 2, minor = 2;
    // Raw events reach every client, grabs or not, from XInput 2.1 on.
    return XIQueryVersion(display, &major, &minor) == Success &&
           (major > 2 || (major == 2 && minor >= 1));
}

std::vector<unsigned long> windowPropertyItems(Display* display, unsigned long window,
                                               unsigned long property, unsigned long type,
                                               long limit) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, property, 0, limit, False, type, &actualType, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr && actualType == type && format == 32) {
        // Xlib hands 32-bit items over as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

X11Capabilities probeX11Capabilities(Display* display) {
    X11Capabilities capabilities;
    capabilities.rawInput = announceRawInput(display);
    int event = 0, error = 0, major = 0, minor = 0;
    capabilities.syntheticInput = XTestQueryExtension(display, &event, &error, &major, &minor);
    return capabilities;
}

namespace {

// Xlib's XInput library keeps one process-wide record of the connections that used it and frees
// that record, without any lock, when the last of them closes. A probe connection closed on one
// thread while another thread makes its first XInput request on a fresh connection then hands
// that thread a freed record, and the process crashes. So the probes share one connection per
// display, opened once and kept: while it lives the record is never freed, whatever other
// connections come and go.
//
// What a server offers does not change while it runs, so each connection asks once and keeps the
// answer. Later checks only read what the connection has received, which notices a server that
// went away without a round trip: the permission watchdog checks ten times a second while the
// key tap is down.
struct ProbeConnection {
    std::unique_ptr<X11Display> display;
    std::optional<X11Capabilities> capabilities;
};

struct SharedProbes {
    std::mutex mutex;
    std::map<std::string, ProbeConnection> connections;
};

SharedProbes& sharedProbes() {
    // Never destroyed: closing the connections at exit would race with threads still probing.
    static SharedProbes& probes = *std::make_unique<SharedProbes>().release();
    return probes;
}

}  // namespace

X11DisplayProbe probeX11Display(const std::string& name) {
    SharedProbes& probes = sharedProbes();
    std::lock_guard lock(probes.mutex);
    ProbeConnection& connection = probes.connections[name];
    // A kept connection may have outlived its server; a server that came back under the same
    // name gets a fresh connection before the display counts as lost.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (connection.display && connection.display->isBroken()) {
            connection = {};
        }
        if (!connection.display) {
            connection.display = X11Display::open(name);
            if (!connection.display) {
                return {{}, "no X display"};
            }
        }
        if (connection.capabilities) {
            // Reads what arrived without waiting: a closed connection shows as broken here.
            XPending(connection.display->get());
        } else {
            connection.capabilities = probeX11Capabilities(connection.display->get());
        }
        if (!connection.display->isBroken()) {
            return {*connection.capabilities, ""};
        }
    }
    return {{}, "X display lost"};
}

}  // namespace dictova
