#include "platform/qt/QtMainExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <memory>
#include <mutex>
#include <utility>

namespace dictova {
namespace {

// The application that takes posted work. A post routine runs first thing in
// ~QCoreApplication and waits out a post under way, so a worker never posts to
// an application that is being destroyed.
std::mutex applicationMutex;
QCoreApplication* acceptingApplication = nullptr;

void stopAccepting() {
    QCoreApplication* application = nullptr;
    {
        std::lock_guard lock(applicationMutex);
        application = std::exchange(acceptingApplication, nullptr);
    }
    // Work still queued is dropped here rather than with the application's event queue: Qt
    // destroys that queue's events holding the queue's lock, and whatever the work's last
    // references take with them (a watch, a connection) may post an event itself.
    if (application != nullptr) {
        QCoreApplication::removePostedEvents(application, QEvent::MetaCall);
    }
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
                         [serving = serving_, onReadable = std::move(onReadable)] {
                             ++*serving;
                             onReadable();
                             --*serving;
                         });
    }
    ~NotifierWatch() override {
        notifier_->setEnabled(false);
        QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
        // The watch may end inside its own callback (a backend that drops its connection
        // there): the notifier then goes away once the loop has left it. Anywhere else it goes
        // at once. Handing it to the loop would post an event, and a watch can end while Qt
        // discards the posted events of an ending application, holding the very lock that
        // posting takes.
        if (*serving_ > 0) {
            notifier_.release()->deleteLater();
        }
    }
    NotifierWatch(const NotifierWatch&) = delete;
    NotifierWatch& operator=(const NotifierWatch&) = delete;

  private:
    // How deep the notifier's own callbacks are running; shared with the callback, which
    // outlives the watch when the watch ends inside it.
    std::shared_ptr<int> serving_ = std::make_shared<int>(0);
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
