#include "platform/qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <memory>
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

namespace {

class NotifierWatch final : public MainExecutor::Watch {
  public:
    NotifierWatch(int fd, std::function<void()> onReadable)
        : notifier_(
              std::make_unique<QSocketNotifier>(static_cast<qintptr>(fd), QSocketNotifier::Read)) {
        QObject::connect(notifier_.get(), &QSocketNotifier::activated,
                         [onReadable = std::move(onReadable)] { onReadable(); });
    }
    // The watch may end inside its own callback (a backend that drops its connection
    // there): the notifier stops at once and goes away once the loop has left it.
    ~NotifierWatch() override {
        notifier_->setEnabled(false);
        QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
        notifier_.release()->deleteLater();
    }
    NotifierWatch(const NotifierWatch&) = delete;
    NotifierWatch& operator=(const NotifierWatch&) = delete;

  private:
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<MainExecutor::Watch> QtMainExecutor::watchReadable(
    int fd, std::function<void()> onReadable) {
    return std::make_unique<NotifierWatch>(fd, std::move(onReadable));
}

void QtMainExecutor::install() {
    setMainExecutor(std::make_shared<QtMainExecutor>());
}

}  // namespace dictova
