#include "app/LostDisplay.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#include <unistd.h>

#include <atomic>

#include "core/log/DictovaLog.h"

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

void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
    // Xlib reports a broken connection of our own the same way; only the application's own
    // connection ends the program.
    if (!message.startsWith(QLatin1String("The X11 connection broke")) ||
        !LostDisplay::connectionBroken()) {
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (application != nullptr && QThread::currentThread() == application->thread()) {
        // Qt ends the process as soon as this returns.
        endProcess();
    } else if (application != nullptr) {
        QMetaObject::invokeMethod(application, &endProcess, Qt::QueuedConnection);
    }
}

}  // namespace

bool LostDisplay::connectionBroken() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

LostDisplay::LostDisplay(std::function<void()> saveAndRestore) {
    saveAndRestoreOnMain = std::move(saveAndRestore);
    // Installed once and kept to the very end: the display may go while the application is
    // being torn down, too.
    if (!installed) {
        installed = true;
        previousHandler = qInstallMessageHandler(&handleMessage);
    }
}

LostDisplay::~LostDisplay() {
    saveAndRestoreOnMain = nullptr;
}

}  // namespace dictova
