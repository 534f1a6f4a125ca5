// A desktop panel's tray on a test's private session bus (fake_status_notifier_watcher.py): the
// StatusNotifierWatcher with a host registered. A program started while it runs docks its tray
// icon as a StatusNotifierItem over the bus; the watcher reads each item that registers as a
// panel would (its title and its menu's labels) and notes one line per item:
//     "Registered :1.7: Dictova: Check for Updates…|Paste Last Transcript|Settings...|Quit"
//     "Registered :1.7: unreadable (org.freedesktop.DBus.Error.ServiceUnknown)"
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/SessionBus.h"
#include "support/TemporaryFolder.h"

namespace dictova::testing {

class FakeStatusNotifierWatcher {
  public:
    explicit FakeStatusNotifierWatcher(const SessionBus& bus);
    FakeStatusNotifierWatcher(const FakeStatusNotifierWatcher&) = delete;
    FakeStatusNotifierWatcher& operator=(const FakeStatusNotifierWatcher&) = delete;

    // True once the watcher owns its name on the bus.
    bool started() const { return started_; }
    // A line per item that registered, in order.
    std::vector<std::string> items() const;
    // Waits until `count` items registered and were read; false on timeout.
    bool waitForItems(std::size_t count, std::chrono::milliseconds timeout) const;

  private:
    TemporaryFolder folder_;
    std::unique_ptr<ChildProcess> service_;
    bool started_ = false;
};

}  // namespace dictova::testing
