#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "arch/DependencyKeys.h"
#include "arch/Unimplemented.h"
#include "arch/AsyncStream.h"
#include "core/records/PermissionStatus.h"

namespace dictova {

enum class AppActivation { didBecomeActive, willResignActive };

using AppActivationStream = AsyncStream<AppActivation>;

// The three grants dictation needs, as a Linux desktop gives them: the microphone (a sound
// server that accepts us), accessibility (the X server's XTest, for posting keys) and input
// monitoring (XInput2 raw events, for the hotkey). There are no prompts on Linux: requests
// probe again, and the "open settings" operations show a short help text instead of a page.
// Status reads never show anything. A record built without operations reports each call as
// unimplemented and answers a neutral value.
struct PermissionClient {
    static constexpr std::string_view key = DependencyKeys::permissions;

    std::function<PermissionStatus()> microphoneStatus = unimplemented<PermissionStatus()>(
        "PermissionClient.microphoneStatus", PermissionStatus::notDetermined);
    std::function<PermissionStatus()> accessibilityStatus = unimplemented<PermissionStatus()>(
        "PermissionClient.accessibilityStatus", PermissionStatus::notDetermined);
    std::function<PermissionStatus()> inputMonitoringStatus = unimplemented<PermissionStatus()>(
        "PermissionClient.inputMonitoringStatus", PermissionStatus::notDetermined);
    std::function<bool()> requestMicrophone =
        unimplemented<bool()>("PermissionClient.requestMicrophone", false);
    std::function<void()> registerAccessibility =
        unimplemented<void()>("PermissionClient.registerAccessibility");
    std::function<void()> requestAccessibility =
        unimplemented<void()>("PermissionClient.requestAccessibility");
    std::function<bool()> requestInputMonitoring =
        unimplemented<bool()>("PermissionClient.requestInputMonitoring", false);
    std::function<void()> openMicrophoneSettings =
        unimplemented<void()>("PermissionClient.openMicrophoneSettings");
    std::function<void()> openAccessibilitySettings =
        unimplemented<void()>("PermissionClient.openAccessibilitySettings");
    std::function<void()> openInputMonitoringSettings =
        unimplemented<void()>("PermissionClient.openInputMonitoringSettings");
    std::function<std::shared_ptr<AppActivationStream>()> observeAppActivation =
        unimplemented<std::shared_ptr<AppActivationStream>()>(
            "PermissionClient.observeAppActivation", finishedStream());

    // The live client on this machine's probes, whose help texts go nowhere; the live, preview
    // and test values are built alike.
    static PermissionClient testValue();

  private:
    static std::shared_ptr<AppActivationStream> finishedStream() {
        auto stream = std::make_shared<AppActivationStream>();
        stream->finish();
        return stream;
    }
};

}  // namespace dictova
