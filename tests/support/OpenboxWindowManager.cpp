#include "support/OpenboxWindowManager.h"

#include <thread>

#include "support/Polling.h"

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace dictova::testing {

OpenboxWindowManager::OpenboxWindowManager(const std::string& display) : display_(display) {
    // A home of its own: no configuration of the user's is read, the stock one in /etc/xdg is.
    ChildProcess::Options options;
    options.arguments = {"openbox"};
    options.environment = {{"DISPLAY", display},
                           {"HOME", home_.path().string()},
                           {"XDG_CONFIG_HOME", (home_ / "config").string()},
                           {"XDG_CACHE_HOME", (home_ / "cache").string()},
                           {"XDG_DATA_HOME", (home_ / "data").string()},
                           {"DBUS_SESSION_BUS_ADDRESS", std::nullopt}};
    options.outputFile = (home_ / "output").string();
    process_ = std::make_unique<ChildProcess>(std::move(options));
}

OpenboxWindowManager::~OpenboxWindowManager() {
    process_->stop(std::chrono::seconds(5));
}

bool OpenboxWindowManager::waitUntilManaging(std::chrono::milliseconds timeout) {
    Display* display = XOpenDisplay(display_.c_str());
    if (display == nullptr) {
        return false;
    }
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool managing = pollUntil(
        [&] {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            const bool found =
                XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                   XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                count == 1;
            if (data != nullptr) {
                XFree(data);
            }
            return found;
        },
        timeout, std::chrono::milliseconds(50));
    XCloseDisplay(display);
    // It takes its key grabs right after announcing itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return managing;
}

std::string OpenboxWindowManager::output() const {
    return readFile(home_ / "output");
}

}  // namespace dictova::testing
