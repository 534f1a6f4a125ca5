#pragma once

#include <string>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// Keeps the display awake while the user dictates: at most one inhibition is held at a time.
// Both operations block their caller until done, never fail and never log; operations of one
// client run one at a time.
struct SleepManagementClient {
    static constexpr std::string_view key = DependencyKeys::sleepManagement;

    // Releases the inhibition still held, then takes a new one named after `reason`.
    Operation<void(const std::string& reason)> preventSleep{"SleepManagementClient.preventSleep"};
    // Releases the held inhibition, if any.
    Operation<void()> allowSleep{"SleepManagementClient.allowSleep"};

    // The desktop's screen saver service, else logind.
    static SleepManagementClient liveValue();
    // Every operation unimplemented.
    static SleepManagementClient testValue() { return {}; }
};

}  // namespace dictova
