#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "arch/Clock.h"
#include "arch/MainExecutor.h"
#include "arch/Shared.h"
#include "clients/key_event_monitor/KeyEventMonitorClient.h"
#include "core/hotkey/KeyEventBackend.h"
#include "core/records/HotkeyPermissionState.h"
#include "core/values/Uuid.h"

namespace dictova {

// The live key-event monitor. Runs one tap of its backend while three things hold at once:
// monitoring is wanted, both permissions are granted and at least one handler is registered. A
// watchdog thread polls the permissions, publishes them, suspends the tap when one is lost and
// restarts it when both are back; with a backend whose grants cannot change under a running tap
// it sleeps while the tap runs and polls only while the tap is down. Key contents are never
// logged: the monitor sees passwords.
class KeyEventMonitorClientLive : public std::enable_shared_from_this<KeyEventMonitorClientLive> {
  public:
    struct Options {
        std::chrono::nanoseconds trustCheckInterval = std::chrono::milliseconds(100);
        // The watchdog waits its interval on this clock (a TestClock in tests).
        std::shared_ptr<Clock> clock = std::make_shared<ContinuousClock>();
        // Where every permission check is published (the application's
        // "hotkeyPermissionState"); nowhere when absent.
        std::optional<Shared<HotkeyPermissionState>> publishedPermissions;
    };

    static std::shared_ptr<KeyEventMonitorClientLive> create(
        std::shared_ptr<KeyEventBackend> backend, std::shared_ptr<MainExecutor> mainThread,
        Options options);
    ~KeyEventMonitorClientLive();

    // The client record bound to this monitor (each field holds it strongly).
    static KeyEventMonitorClient client(std::shared_ptr<KeyEventMonitorClientLive> monitor);

    KeyEventMonitorToken addKeyHandler(KeyEventHandler handler);
    KeyEventMonitorToken addInputHandler(InputEventHandler handler);
    void removeKeyHandler(const Uuid& id);
    void removeInputHandler(const Uuid& id);
    std::shared_ptr<KeyEventStream> listenForKeyPress();
    void setSwallowableChords(const std::string& owner, std::vector<ChordGrab> chords);
    // Main thread (a request from elsewhere is moved there).
    void maskLoneModifier(MaskTapRequest request);

    // The client operations startMonitoring and stopMonitoring.
    void startMonitoringSequence();
    void stopMonitoringSequence();

    void setWantsMonitoring(bool wants);
    void startTrustMonitor();
    void stopTrustMonitor();
    void handlePermissionUpdate(bool accessibility, bool inputMonitoring,
                                const std::string& reason);
    void setTapActive(const std::string& reason);
    void updatePermissionState(bool accessibility, bool inputMonitoring);
    void refreshTrust();
    bool hasHandlers() const;
    bool shouldRunTap() const;

    // Main thread only.
    void startMonitoring(const std::string& reason);
    void suspendMonitoring(const std::string& reason);
    void handleTapDisabled(TapDisabledCause cause);
    bool handleTapEvent(const BackendEvent& event);
    bool isMonitoring() const { return isMonitoring_; }

    static KeyEvent makeKeyEvent(const BackendEvent& event, bool fnHeld);

  private:
    KeyEventMonitorClientLive(std::shared_ptr<KeyEventBackend> backend,
                              std::shared_ptr<MainExecutor> mainThread, Options options);

    template <class Handler>
    KeyEventMonitorToken addHandler(std::map<Uuid, Handler>& handlers, Handler handler,
                                    void (KeyEventMonitorClientLive::*remove)(const Uuid&));
    template <class Handler>
    void removeHandler(std::map<Uuid, Handler>& handlers, const Uuid& id);
    // Whether a tap is installed, for the watchdog to wait on. Held apart from the monitor so
    // that the watchdog can wait on it without keeping the monitor alive.
    struct TapState {
        std::mutex mutex;
        std::condition_variable_any down;
        bool installed = false;
    };

    void runOnMain(std::function<void(KeyEventMonitorClientLive&)> body);
    static void runTrustMonitor(std::weak_ptr<KeyEventMonitorClientLive> weakSelf,
                                std::shared_ptr<KeyEventBackend> backend,
                                std::shared_ptr<TapState> tap, std::shared_ptr<Clock> clock,
                                std::chrono::nanoseconds interval, std::stop_token stop);
    // Main thread: records whether the tap is up; a tap going down wakes the watchdog.
    void noteTapInstalled(bool installed);
    std::vector<ChordGrab> allSwallowableChords() const;
    void sendMaskTap(const MaskTapRequest& request, std::uint64_t generation);

    const std::shared_ptr<KeyEventBackend> backend_;
    const std::shared_ptr<MainExecutor> mainThread_;
    const Options options_;

    // Guarded by mutex_.
    mutable std::mutex mutex_;
    std::map<Uuid, KeyEventHandler> continuations_;
    std::map<Uuid, InputEventHandler> inputContinuations_;
    bool wantsMonitoring_ = false;
    bool accessibilityTrusted_ = false;
    bool inputMonitoringTrusted_ = false;
    std::unique_ptr<std::jthread> trustMonitorTask_;
    std::map<std::string, std::vector<ChordGrab>> swallowableChords_;

    // Written on the main thread only; the watchdog reads it so that its keep-alive leaves the
    // main thread alone while a tap is installed.
    std::atomic<bool> isMonitoring_ = false;
    // Set with isMonitoring_, and cleared as soon as the backend reports the tap disabled.
    const std::shared_ptr<TapState> tapState_ = std::make_shared<TapState>();
    // Main thread only.
    bool isFnPressed_ = false;
    // The mask tap waiting for its delay; a newer request stops it and bumps the generation so
    // that a tap it already handed to the main thread is dropped there.
    std::uint64_t maskGeneration_ = 0;
    std::unique_ptr<std::jthread> pendingMask_;
};

}  // namespace dictova
