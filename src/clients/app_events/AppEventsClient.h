// Application-wide notifications between features and the application object ("UpdateAppMode",
// "OnboardingCompleted"), and whether the application is the one the user works in.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

struct AppEventsToken {
    std::function<void()> cancel;
};

struct AppEventsClient {
    static constexpr std::string_view key = "appEvents";

    // Names of the notifications.
    static constexpr std::string_view updateAppMode = "UpdateAppMode";
    static constexpr std::string_view onboardingCompleted = "OnboardingCompleted";

    // Delivers the notification to its observers on the main thread.
    Operation<void(const std::string& name)> post{"AppEventsClient.post"};
    // `handler` runs on the main thread for every notification of that name until the token is
    // cancelled.
    Operation<AppEventsToken(const std::string& name, std::function<void()> handler)> observe{
        "AppEventsClient.observe", AppEventsToken{[] {}}};
    // True while one of our windows is the active one (or we own the tray menu the user opened).
    Operation<bool()> isApplicationActive{"AppEventsClient.isApplicationActive", false};

    static AppEventsClient testValue() { return {}; }
};

}  // namespace dictova
