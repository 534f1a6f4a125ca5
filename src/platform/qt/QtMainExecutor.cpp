#include "platform/qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace dictova {

void QtMainExecutor::post(std::function<void()> work) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) {
        return;
    }
    // Queued on the application object, so it runs on the thread that owns the loop
    // and is discarded with the application if the loop never gets to it.
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

bool QtMainExecutor::isMainThread() const {
    QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void QtMainExecutor::install() {
    setMainExecutor(std::make_shared<QtMainExecutor>());
}

}  // namespace dictova
