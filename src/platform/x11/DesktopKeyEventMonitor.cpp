#include "platform/x11/DesktopKeyEventMonitor.h"

#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"
#include "platform/x11/X11KeyEventBackend.h"

namespace dictova {

KeyEventMonitorClient makeKeyEventMonitorClientLive(std::shared_ptr<MainRunLoop> runLoop) {
    auto backend = makeDesktopKeyEventBackend(runLoop);
    return KeyEventMonitorClientLive::client(
        KeyEventMonitorClientLive::create(std::move(backend), std::move(runLoop), {}));
}

}  // namespace dictova
