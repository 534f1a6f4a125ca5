/*
 * Fetches the clipboard over a second X connection, so the request comes from a client other than
 * Qt's. The constructor opens the display and makes a window that is never mapped, and
 * clipboardText() receives the owner's answer there. If the display cannot be opened, display_
 * stays null and clipboardText() returns nothing.
 */
#include "ApartConnection.h"

#include <poll.h>

#include <chrono>

#include "support/SelectionConversion.h"

ApartConnection::ApartConnection() : display_(XOpenDisplay(nullptr)) {
    if (display_ != nullptr) {
        window_ =
            XCreateSimpleWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, 0);
        XSync(display_, False);
    }
}

ApartConnection::~ApartConnection() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

std::optional<std::string> ApartConnection::clipboardText() {
    if (display_ == nullptr) {
        return std::nullopt;
    }
    return dictova::testing::convertSelection(
        display_, window_, "CLIPBOARD", "UTF8_STRING", "PROBE_PASTE", CurrentTime,
        [&](XEvent& event) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline) {
                // When no match is queued this call also flushes pending requests, so they are
                // sent before the poll below sleeps for up to 20 ms.
                if (XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event)) {
                    return true;
                }
                pollfd waiting{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&waiting, 1, 20);
            }
            return false;
        });
}
