// A private D-Bus session bus for one test program. Its configuration names only a service
// folder of its own, empty until a test adds a service, so nothing is activated behind the
// test's back (no keyring, no portal): the test starts or names every service it wants on it.
// Programs the test starts get the bus through `environment()`; in-process code through
// `DBUS_SESSION_BUS_ADDRESS`, which `exportAddress` sets for the lifetime of the object.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class SessionBus {
  public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // "unix:path=...", or empty when the bus did not come up.
    const std::string& address() const { return address_; }
    // DBUS_SESSION_BUS_ADDRESS for a child process.
    std::map<std::string, std::optional<std::string>> environment() const;
    // Sets DBUS_SESSION_BUS_ADDRESS in this process until the bus goes away.
    void exportAddress();
    // Lets the bus start `command` (an absolute path and its arguments) with `environment`
    // when a client asks for `name`, as a desktop's bus activates its services. False when
    // the bus did not take the new service in.
    bool addService(const std::string& name, const std::vector<std::string>& command,
                    const std::map<std::string, std::string>& environment);
    // The process id of the connection owning `name`; 0 when nobody owns it.
    int ownerProcess(const std::string& name) const;

    // Ends the bus daemon, as a crashed or ended session loses it; every connection closes.
    void stop();
    // Starts a bus again at the same address; whether it came up.
    bool restart();

  private:
    void start();

    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
    std::optional<std::string> previousAddress_;
    bool exported_ = false;
};

}  // namespace dictova::testing
