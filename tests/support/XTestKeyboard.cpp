#include "support/XTestKeyboard.h"

#include <chrono>
#include <thread>

// Last: Xlib's macros (None, Bool, Status) clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace dictova::testing {

XTestKeyboard::XTestKeyboard(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
    if (display_) {
        // A test may stop the X server under the program; the keyboard then goes quietly
        // instead of Xlib ending the test on the spot.
        XSetIOErrorHandler([](Display*) { return 0; });
        XSetIOErrorExitHandler(
            static_cast<Display*>(display_), [](Display*, void*) {}, nullptr);
    }
}

XTestKeyboard::~XTestKeyboard() {
    if (display_) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

void XTestKeyboard::send(unsigned long keysym, bool down) {
    auto* display = static_cast<Display*>(display_);
    if (!display) {
        return;
    }
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
}

void XTestKeyboard::press(unsigned long keysym) {
    send(keysym, true);
}

void XTestKeyboard::release(unsigned long keysym) {
    send(keysym, false);
}

void XTestKeyboard::tap(unsigned long keysym) {
    press(keysym);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    release(keysym);
}

}  // namespace dictova::testing
