#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "clients/permission/PermissionClient.h"

namespace dictova {

// One probe's answer: whether the grant holds, and a raw description for the log.
struct PermissionProbeResult {
    bool granted = false;
    std::string detail;
};

// Where the grants are read. The live probes (livePermissionProbes in src/app) ask the X server
// and the sound server afresh on every call; tests give their own.
struct PermissionProbes {
    std::function<PermissionProbeResult()> microphone;
    std::function<PermissionProbeResult()> accessibility;
    std::function<PermissionProbeResult()> inputMonitoring;
};

// Which help text an "open settings" operation shows.
enum class PermissionHelp { microphone, accessibility, inputMonitoring };

// The text shown for a permission that cannot be granted from inside the program.
std::string_view permissionHelpText(PermissionHelp help);

class PermissionClientLive : public std::enable_shared_from_this<PermissionClientLive> {
  public:
    // `showHelp` puts a help text on screen (the application shows a dialog).
    static std::shared_ptr<PermissionClientLive> create(
        PermissionProbes probes, std::function<void(PermissionHelp)> showHelp);

    static PermissionClient client(std::shared_ptr<PermissionClientLive> live);

    PermissionStatus microphoneStatus();
    PermissionStatus accessibilityStatus() const;
    PermissionStatus inputMonitoringStatus() const;
    bool requestMicrophone();
    void registerAccessibility();
    void requestAccessibility();
    bool requestInputMonitoring();
    void openMicrophoneSettings();
    void openAccessibilitySettings();
    void openInputMonitoringSettings();
    std::shared_ptr<AppActivationStream> observeAppActivation() const { return activationStream_; }

    // The application reports its activation changes here (from its event loop).
    void applicationDidBecomeActive();
    void applicationWillResignActive();

  private:
    PermissionClientLive(PermissionProbes probes, std::function<void(PermissionHelp)> showHelp);
    void openSettingsLocked(PermissionHelp help);

    const PermissionProbes probes_;
    const std::function<void(PermissionHelp)> showHelp_;
    const std::shared_ptr<AppActivationStream> activationStream_;
    // The operations that run "on the actor" take this: one at a time.
    std::mutex actor_;
};

}  // namespace dictova
