#include "app/live/application_state/ApplicationStateClientLive.h"

#include <QGuiApplication>

namespace dictova {

ApplicationStateClient liveApplicationStateClient() {
    ApplicationStateClient client;
    client.isActive = [] {
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    };
    return client;
}

}  // namespace dictova
