#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "clients/sleep_management/SleepManagementClient.h"
#include "platform/dbus/DisplaySleepInhibitor.h"

namespace dictova {

// The display-sleep inhibition of a dictation. `currentAssertion` is present exactly while an
// inhibition we took is held; a failed attempt leaves none and tells nobody, so the display
// may sleep but the dictation goes on.
class SleepManagementClientLive {
  public:
    SleepManagementClientLive();
    ~SleepManagementClientLive();  // releases what is still held
    SleepManagementClientLive(const SleepManagementClientLive&) = delete;
    SleepManagementClientLive& operator=(const SleepManagementClientLive&) = delete;

    void preventSleep(const std::string& reason);
    void allowSleep();

    // A record whose operations share one live client.
    static SleepManagementClient client();

  private:
    void releaseLocked();

    std::mutex mutex_;
    DisplaySleepInhibitor inhibitor_;
    std::optional<DisplaySleepInhibitor::Hold> currentAssertion_;
};

}  // namespace dictova
