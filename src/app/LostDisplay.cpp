#include "app/LostDisplay.h"

#include <QtGui/qguiapplication_platform.h>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

#include "core/log/DictovaLog.h"

// Last: Xlib's macros clash with Qt's headers.
#include <X11/Xlib.h>

namespace dictova {
namespace {

QtMessageHandler previousHandler = nullptr;
bool installed = false;
// Main thread only, like every call of it.
std::function<void()> saveAndRestoreOnMain;
std::atomic<bool> ending{false};

void endProcess() {
    if (ending.exchange(true)) {
        return;
    }
    DictovaLog::app().error("Lost the X display; saving the documents and quitting");
    if (saveAndRestoreOnMain) {
        saveAndRestoreOnMain();
    }
    // The exit handlers are what crash: Qt's and the libraries' globals torn down under threads
    // that still use them. Everything worth keeping is written by now.
    ::_exit(LostDisplay::exitStatus);
}

// On the main thread at once, from elsewhere as soon as the main thread gets to it.
void endProcessOnMain(bool now) {
    QCoreApplication* application = QCoreApplication::instance();
    if (now && application != nullptr && QThread::currentThread() == application->thread()) {
        endProcess();
    } else if (application != nullptr) {
        QMetaObject::invokeMethod(application, &endProcess, Qt::QueuedConnection);
    }
}

// Qt's X11 layer reports its broken connection here, and ends the process as soon as this
// returns: the clean-up cannot wait for the loop.
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
    if (message.startsWith(QLatin1String("The X11 connection broke")) &&
        LostDisplay::connectionBroken()) {
        endProcessOnMain(true);
    }
}

// Xlib's own handler prints and exits at once, from whichever thread met the error first (the
// permission watchdog's probe, a clipboard hand-over), with every other thread still running.
// Ours returns: each connection of ours is marked broken by its own exit handler, and the
// application quits on the main thread if its display is really gone (a connection can also be
// dropped by the server alone).
int handleXlibIOError(Display*) {
    if (LostDisplay::connectionBroken()) {
        endProcessOnMain(false);
    }
    return 0;
}

}  // namespace

bool LostDisplay::connectionBroken() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    if (connection == nullptr) {
        return false;
    }
    // A server that went away shows on the next request, if Qt has not noticed yet.
    if (xcb_connection_has_error(connection) == 0) {
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    return xcb_connection_has_error(connection) != 0;
}

LostDisplay::LostDisplay(std::function<void()> saveAndRestore) {
    saveAndRestoreOnMain = std::move(saveAndRestore);
    // Installed once and kept to the very end: the display may go while the application is
    // being torn down, too.
    if (!installed) {
        installed = true;
        previousHandler = qInstallMessageHandler(&handleMessage);
        // After Qt's, which ends the process like Xlib's own.
        XSetIOErrorHandler(&handleXlibIOError);
        auto* x11 =
            qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (x11 != nullptr && x11->display() != nullptr) {
            // Qt's own Xlib connection (Qt reads events through XCB): a call on it after the
            // server went must return like ours do, not end the process.
            XSetIOErrorExitHandler(
                x11->display(), [](Display*, void*) {}, nullptr);
        }
    }
}

LostDisplay::~LostDisplay() {
    saveAndRestoreOnMain = nullptr;
}

}  // namespace dictova
