/*
 * Joins the desktop's key event backend and the live monitor into one client.
 */
#include "platform/x11/DesktopKeyEventMonitor.h"

#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"
#include "platform/x11/X11KeyEventBackend.h"

namespace dictova {

KeyEventMonitorClient makeKeyEventMonitorClientLive(std::shared_ptr<MainExecutor> mainThread) {
    // The backend gets a copy of `mainThread`, because the next statement moves it away.
    auto backend = makeDesktopKeyEventBackend(mainThread);
    return KeyEventMonitorClientLive::client(
        KeyEventMonitorClientLive::create(std::move(backend), std::move(mainThread), {}));
}

}  // namespace dictova
