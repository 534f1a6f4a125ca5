// The QApplication of widget tests, on Qt's offscreen platform so that no test opens a
// window on the user's desktop. Header-only: only test programs that link Qt Widgets include
// it. Call offscreenApplication() before building any widget.
#pragma once

#include <QApplication>
#include <QtGlobal>

#include <memory>

namespace dictova::testing {

inline QApplication& offscreenApplication() {
    static int argc = 1;
    static char name[] = "dictova-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Never destroyed: Qt's own objects may already be gone when static destructors
        // run at exit.
        auto* app = std::make_unique<QApplication>(argc, argv).release();
        // One fixed style, so pictures do not follow the machine's desktop settings.
        QApplication::setStyle("Fusion");
        return app;
    }();
    return *application;
}

}  // namespace dictova::testing
