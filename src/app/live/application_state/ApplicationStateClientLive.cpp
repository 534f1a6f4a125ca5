#include "app/live/application_state/ApplicationStateClientLive.h"

#include <QGuiApplication>

#include <atomic>
#include <memory>

namespace dictova {

ApplicationStateClient liveApplicationStateClient() {
    // Qt's state belongs to the main thread; effects ask from their own threads, so they read
    // a copy that the main thread keeps current.
    auto active = std::make_shared<std::atomic<bool>>(false);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        active->store(QGuiApplication::applicationState() == Qt::ApplicationActive);
        QObject::connect(application, &QGuiApplication::applicationStateChanged, application,
                         [active](Qt::ApplicationState state) {
                             active->store(state == Qt::ApplicationActive);
                         });
    }
    ApplicationStateClient client;
    client.isActive = [active] { return active->load(); };
    return client;
}

}  // namespace dictova
