#pragma once

#include <memory>

#include "arch/MainExecutor.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"

namespace dictova {

// The live "keyEventMonitor" client of this desktop session: one monitor on the session's
// backend (X11 when a display can be opened), fed on `mainThread`, the application's main loop.
KeyEventMonitorClient makeKeyEventMonitorClientLive(std::shared_ptr<MainExecutor> mainThread);

}  // namespace dictova
