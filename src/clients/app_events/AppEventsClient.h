#pragma once

#include <memory>
#include <string_view>

#include "arch/AsyncStream.h"
#include "arch/DependencyKeys.h"
#include "arch/Operation.h"

namespace dictova {

// The application-wide notifications: features post them, the application's windows react.
enum class AppEvent {
    // A setting changed through the settings screen; the taskbar policy is applied again.
    updateAppMode,
    // Onboarding finished; its window gives way to the main window.
    onboardingCompleted,
};

// "UpdateAppMode", "OnboardingCompleted".
std::string_view notificationName(AppEvent event);

using AppEventStream = AsyncStream<AppEvent>;

// Posts and observes the application-wide notifications. The live value is backed by one
// application object whose signals the windows connect to; the record itself needs no Qt.
struct AppEventsClient {
    static constexpr std::string_view key = "appEvents";

    // Delivered on the main thread, after the call returns; callable from any thread.
    Operation<void(AppEvent)> post{"AppEventsClient.post"};
    // Every event posted from now on, until the stream is dropped or finished.
    Operation<std::shared_ptr<AppEventStream>()> observe{"AppEventsClient.observe"};
    // Brings the application to the front: its open windows come up with it; nothing is opened.
    Operation<void()> activate{"AppEventsClient.activate"};

    static AppEventsClient testValue() { return {}; }
};

}  // namespace dictova
