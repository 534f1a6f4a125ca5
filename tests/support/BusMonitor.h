// Watches the method calls on a private SessionBus (dbus-monitor), so a test can check what a
// client asked a service: "org.freedesktop.Secret.Service.Unlock" must not be among them, say.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class BusMonitor {
  public:
    // Returns once the monitor sees the bus's traffic.
    explicit BusMonitor(const SessionBus& bus);
    BusMonitor(const BusMonitor&) = delete;
    BusMonitor& operator=(const BusMonitor&) = delete;

    bool started() const { return started_; }
    // Every method call made on the bus since the monitor started, up to this moment, as
    // "interface.member". The markers it sends to keep in step are left out (the Hello of the
    // program that sends them is not).
    std::vector<std::string> methodCalls();

  private:
    // Sends a call that the monitor must show and waits until it does.
    bool sync();

    const SessionBus& bus_;
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> monitor_;
    int markers_ = 0;
    bool started_ = false;
};

}  // namespace dictova::testing
