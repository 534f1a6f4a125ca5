#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "arch/AsyncStream.h"
#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/records/PermissionStatus.h"

namespace dictova {

enum class AppActivation { didBecomeActive, willResignActive };

using AppActivationStream = AsyncStream<AppActivation>;

// The three grants dictation needs, as a Linux desktop gives them: the microphone (a sound
// server that accepts us), accessibility (the X server's XTest, for posting keys) and input
// monitoring (XInput2 raw events, for the hotkey). There are no prompts on Linux: requests
// probe again, and the "open settings" operations show a short help text instead of a page.
// Status reads never show anything.
struct PermissionClient {
    static constexpr std::string_view key = DependencyKeys::permissions;

    Operation<PermissionStatus()> microphoneStatus{"PermissionClient.microphoneStatus",
                                                   PermissionStatus::notDetermined};
    Operation<PermissionStatus()> accessibilityStatus{"PermissionClient.accessibilityStatus",
                                                      PermissionStatus::notDetermined};
    Operation<PermissionStatus()> inputMonitoringStatus{"PermissionClient.inputMonitoringStatus",
                                                        PermissionStatus::notDetermined};
    Operation<bool()> requestMicrophone{"PermissionClient.requestMicrophone", false};
    Operation<void()> registerAccessibility{"PermissionClient.registerAccessibility"};
    Operation<void()> requestAccessibility{"PermissionClient.requestAccessibility"};
    Operation<bool()> requestInputMonitoring{"PermissionClient.requestInputMonitoring", false};
    Operation<void()> openMicrophoneSettings{"PermissionClient.openMicrophoneSettings"};
    Operation<void()> openAccessibilitySettings{"PermissionClient.openAccessibilitySettings"};
    Operation<void()> openInputMonitoringSettings{"PermissionClient.openInputMonitoringSettings"};
    Operation<std::shared_ptr<AppActivationStream>()> observeAppActivation{
        "PermissionClient.observeAppActivation", finishedStream()};

    // Every operation unimplemented. The live value runs the desktop's probes, so it is
    // assembled where the application wires its clients (PermissionClientLive::client).
    static PermissionClient testValue() { return {}; }

  private:
    static std::shared_ptr<AppActivationStream> finishedStream() {
        auto stream = std::make_shared<AppActivationStream>();
        stream->finish();
        return stream;
    }
};

}  // namespace dictova
