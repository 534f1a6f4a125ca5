// The Qt application of a test program whose windows must meet a real X server: a private
// Xvfb of its own, reached through Qt's xcb platform. Header only: the programs that use it
// link Qt Widgets, the support library does not.
#pragma once

#include <QApplication>

#include <cstdlib>

#include "support/XvfbServer.h"

namespace dictova::testing {

// The program's Xvfb, started on first use.
inline XvfbServer& xvfbServer() {
    static XvfbServer instance;
    return instance;
}

// The program's QApplication on xvfbServer(), made on first use.
inline QApplication& xvfbApplication() {
    static int argc = 1;
    static char name[] = "dictova-x11-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("DISPLAY", xvfbServer().display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static QApplication instance(argc, argv);
        return &instance;
    }();
    return *app;
}

}  // namespace dictova::testing
