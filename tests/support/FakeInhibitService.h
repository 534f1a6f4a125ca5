// A stand-in for the desktop's display-sleep services on a private bus: the screen saver
// (org.freedesktop.ScreenSaver, Inhibit/UnInhibit with cookies) or logind's inhibitor locks
// (org.freedesktop.login1, Inhibit handing out a descriptor). It records every call, so a test
// checks the exact sequence. For logind, start it on a second SessionBus and point
// DBUS_SYSTEM_BUS_ADDRESS at that bus.
//
// Lines of calls():
//     "Inhibit(Dictova, Dictova Voice Recording) = 1"       screen saver, cookie 1
//     "Inhibit(Dictova, Dictova Voice Recording) refused"   with refuseInhibit
//     "UnInhibit(1)"
//     "Inhibit(idle, Dictova, Dictova Voice Recording, block) = lock 1"   logind
//     "Released(lock 1)"                                    the holder closed lock 1
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class FakeInhibitService {
  public:
    enum class Kind { screenSaver, logind };
    struct Options {
        Kind kind = Kind::screenSaver;
        // Every Inhibit answers an error (the service is there and refuses).
        bool refuseInhibit = false;
    };

    explicit FakeInhibitService(const SessionBus& bus);
    FakeInhibitService(const SessionBus& bus, Options options);
    FakeInhibitService(const FakeInhibitService&) = delete;
    FakeInhibitService& operator=(const FakeInhibitService&) = delete;

    // True once the service owns its name on the bus.
    bool started() const { return started_; }
    // Every call so far, in order. A call made synchronously is recorded before its reply.
    std::vector<std::string> calls() const;
    // Waits for a line that arrives on its own (a logind lock's release); false on timeout.
    bool waitForCall(const std::string& line,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

  private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> service_;
    bool started_ = false;
};

}  // namespace dictova::testing
