/*
 * Answers permission questions by running the injected probes and passes a help topic to a
 * callback when the user has to act; no grant is changed here. client() wraps the methods as a
 * record of callables, each sharing ownership of the live object. Operations that take actor_ run
 * one at a time, while the accessibility and input monitoring status reads go ahead without it.
 * Activation changes take a separate path: two handlers feed the one stream that
 * observeAppActivation hands out.
 */
#include "clients/permission/PermissionClientLive.h"

#include "core/common/InterfaceText.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

// A probe answers yes or no, so the statuses reported here are only ever granted or denied.
PermissionStatus statusOf(bool granted) {
    return granted ? PermissionStatus::granted : PermissionStatus::denied;
}

}  // namespace

std::string_view permissionHelpText(PermissionHelp help) {
    switch (help) {
        case PermissionHelp::microphone:
            return interfaceText(
                "Dictova records through the sound server (PipeWire or PulseAudio) and could "
                "not connect to it. Make sure the sound server runs in your session and that "
                "a microphone is connected, then try again.");
        case PermissionHelp::accessibility:
            return interfaceText(
                "Dictova types text with the X server's XTest extension, which this session "
                "does not offer. Log in to an X11 session, or run Dictova under XWayland with "
                "XTest enabled, then try again.");
        case PermissionHelp::inputMonitoring:
            return interfaceText(
                "Dictova hears its hotkey through the X server's XInput2 extension, which this "
                "session does not offer. Log in to an X11 session, or run Dictova under "
                "XWayland, then try again.");
    }
    // Reached only for a value outside the three enumerators. The switch has no default, so a
    // compiler that checks enum switches can point out a newly added one.
    return "";
}

std::shared_ptr<PermissionClientLive> PermissionClientLive::create(
    PermissionProbes probes, std::function<void(PermissionHelp)> showHelp) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new inside
    // the shared_ptr.
    return std::shared_ptr<PermissionClientLive>(
        new PermissionClientLive(std::move(probes), std::move(showHelp)));
}

// The stream exists from construction on and its pointer is const, so the activation handlers can
// yield into it without a null check.
PermissionClientLive::PermissionClientLive(PermissionProbes probes,
                                           std::function<void(PermissionHelp)> showHelp)
    : probes_(std::move(probes)),
      showHelp_(std::move(showHelp)),
      activationStream_(std::make_shared<AppActivationStream>()) {
    DictovaLog::permissions().debug(
        "Initializing PermissionClient, setting up app activation observers");
}

// Every lambda copies `live`, so the object stays alive as long as any copy of the record or of
// one of its operations does.
PermissionClient PermissionClientLive::client(std::shared_ptr<PermissionClientLive> live) {
    PermissionClient client;
    client.microphoneStatus = [live] { return live->microphoneStatus(); };
    client.accessibilityStatus = [live] { return live->accessibilityStatus(); };
    client.inputMonitoringStatus = [live] { return live->inputMonitoringStatus(); };
    client.requestMicrophone = [live] { return live->requestMicrophone(); };
    client.registerAccessibility = [live] { live->registerAccessibility(); };
    client.requestAccessibility = [live] { live->requestAccessibility(); };
    client.requestInputMonitoring = [live] { return live->requestInputMonitoring(); };
    client.openMicrophoneSettings = [live] { live->openMicrophoneSettings(); };
    client.openAccessibilitySettings = [live] { live->openAccessibilitySettings(); };
    client.openInputMonitoringSettings = [live] { live->openInputMonitoringSettings(); };
    client.observeAppActivation = [live] { return live->observeAppActivation(); };
    return client;
}

// Takes actor_, so this read waits for a running request or help callback to finish, unlike the
// other two status reads.
PermissionStatus PermissionClientLive::microphoneStatus() {
    std::lock_guard lock(actor_);
    const PermissionStatus status = statusOf(probes_.microphone().granted);
    DictovaLog::permissions().info("Microphone status: %s", description(status));
    return status;
}

// Runs without actor_ and can overlap a request that is using the same probe, so the accessibility
// probe has to tolerate concurrent calls. The same holds for inputMonitoringStatus.
PermissionStatus PermissionClientLive::accessibilityStatus() const {
    const PermissionStatus status = statusOf(probes_.accessibility().granted);
    DictovaLog::permissions().info("Accessibility status: %s", description(status));
    return status;
}

PermissionStatus PermissionClientLive::inputMonitoringStatus() const {
    const PermissionProbeResult probe = probes_.inputMonitoring();
    const PermissionStatus status = statusOf(probe.granted);
    DictovaLog::permissions().info("Input monitoring status: %s (IOHIDAccess: %s)",
                                   description(status), probe.detail);
    return status;
}

// Only probes and reports; a refusal shows no help. A caller that wants the help text has to call
// openMicrophoneSettings itself.
bool PermissionClientLive::requestMicrophone() {
    std::lock_guard lock(actor_);
    const auto& log = DictovaLog::permissions();
    log.info("Requesting microphone permission...");
    const bool granted = probes_.microphone().granted;
    log.info("Microphone permission granted: %{bool}d", granted);
    return granted;
}

void PermissionClientLive::registerAccessibility() {
    std::lock_guard lock(actor_);
    DictovaLog::permissions().info(
        "Registering app in Accessibility list (prompt: true, no Settings open)");
    // The answer is dropped and no help is shown; callers read the outcome through
    // accessibilityStatus.
    probes_.accessibility();
}

// Shows the help whatever the probe answers, since its result is not looked at.
void PermissionClientLive::requestAccessibility() {
    std::lock_guard lock(actor_);
    DictovaLog::permissions().info("Requesting accessibility permission...");
    probes_.accessibility();
    openSettingsLocked(PermissionHelp::accessibility);
}

// The help appears only after two refusals in a row: a first probe that grants short-circuits the
// second, and a second that grants still returns true without help.
bool PermissionClientLive::requestInputMonitoring() {
    std::lock_guard lock(actor_);
    const auto& log = DictovaLog::permissions();
    log.info("Requesting input monitoring permission...");
    // The preflight and the request are both a fresh probe: there is nobody to ask on Linux.
    if (probes_.inputMonitoring().granted || probes_.inputMonitoring().granted) {
        log.info("Input monitoring permission granted: %{bool}d", true);
        return true;
    }
    log.info("Input monitoring not granted, opening Settings...");
    openSettingsLocked(PermissionHelp::inputMonitoring);
    return false;
}

void PermissionClientLive::openMicrophoneSettings() {
    std::lock_guard lock(actor_);
    openSettingsLocked(PermissionHelp::microphone);
}

void PermissionClientLive::openAccessibilitySettings() {
    std::lock_guard lock(actor_);
    openSettingsLocked(PermissionHelp::accessibility);
}

void PermissionClientLive::openInputMonitoringSettings() {
    std::lock_guard lock(actor_);
    openSettingsLocked(PermissionHelp::inputMonitoring);
}

// The caller must already hold actor_, which is not recursive. showHelp_ runs under that lock, so
// the callback must not call a locking operation on the same thread, and a callback that blocks
// holds up the other locked operations.
void PermissionClientLive::openSettingsLocked(PermissionHelp help) {
    const auto& log = DictovaLog::permissions();
    switch (help) {
        case PermissionHelp::microphone:
            log.info("Opening microphone settings in System Preferences...");
            break;
        case PermissionHelp::accessibility:
            log.info("Opening accessibility settings in System Preferences...");
            break;
        case PermissionHelp::inputMonitoring:
            log.info("Opening input monitoring settings in System Preferences...");
            break;
    }
    // An empty callback is allowed; the request then leaves only its log line.
    if (showHelp_) {
        showHelp_(help);
    }
}

// Does not take actor_, so an activation change gets through even while a probe or a help callback
// holds the lock.
void PermissionClientLive::applicationDidBecomeActive() {
    DictovaLog::permissions().debug("App became active");
    activationStream_->yield(AppActivation::didBecomeActive);
}

void PermissionClientLive::applicationWillResignActive() {
    DictovaLog::permissions().debug("App will resign active");
    activationStream_->yield(AppActivation::willResignActive);
}

}  // namespace dictova
