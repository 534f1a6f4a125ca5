#include "platform/qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <mutex>

namespace dictova {
namespace {

// The application that takes posted work. A post routine runs first thing in
// ~QCoreApplication and waits out a post under way, so a worker never posts to
// an application that is being destroyed.
std::mutex applicationMutex;
QCoreApplication* acceptingApplication = nullptr;

void stopAccepting() {
    std::lock_guard lock(applicationMutex);
    acceptingApplication = nullptr;
}

// On the application's own thread only (a worker cannot tell whether the
// application it sees is already on its way out): an executor made there binds
// the application of the moment, the one made for a later application rebinds.
void acceptFromCurrentApplication() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread()) {
        return;
    }
    std::lock_guard lock(applicationMutex);
    if (acceptingApplication != application) {
        acceptingApplication = application;
        qAddPostRoutine(stopAccepting);
    }
}

}  // namespace

QtMainExecutor::QtMainExecutor() {
    acceptFromCurrentApplication();
}

void QtMainExecutor::post(std::function<void()> work) {
    std::lock_guard lock(applicationMutex);
    if (!acceptingApplication) {
        return;
    }
    // Queued on the application object, so it runs on the thread that owns the loop
    // and is discarded with the application if the loop never gets to it.
    QMetaObject::invokeMethod(acceptingApplication, std::move(work), Qt::QueuedConnection);
}

bool QtMainExecutor::isMainThread() const {
    std::lock_guard lock(applicationMutex);
    return acceptingApplication && QThread::currentThread() == acceptingApplication->thread();
}

void QtMainExecutor::install() {
    setMainExecutor(std::make_shared<QtMainExecutor>());
}

}  // namespace dictova
