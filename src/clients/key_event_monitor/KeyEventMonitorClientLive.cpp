/*
 * Shares one backend tap among the registered key and input handlers. Registrations, permission
 * changes and explicit start or stop calls update state under mutex_, then post the resulting
 * start or suspension to the main thread, where the tap is made and removed. The tap is meant to
 * run while monitoring is wanted, both grants are held and a handler exists. A watchdog thread
 * rereads the grants and retries a tap that could not be made; it holds the monitor weakly while
 * it waits, so it does not keep it alive.
 */
#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"

#include <pthread.h>

#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

// The name becomes part of the restart reason, as in "tap_disabled_timeout"; any cause other than
// a timeout is reported as user input.
std::string_view causeName(TapDisabledCause cause) {
    return cause == TapDisabledCause::timeout ? "timeout" : "userInput";
}

// A handler that throws must not keep the other handlers of the same event from running.
template <class Handler, class Event>
bool callHandler(const Handler& handler, const Event& event) {
    // A throwing handler counts as a "no", so its failure alone never swallows the event.
    try {
        return handler(event);
    } catch (...) {
        return false;
    }
}

}  // namespace

// Posted work, tokens and backend callbacks reach the monitor through weak_from_this(), which
// stays empty unless a shared_ptr owns the object; creating it here guarantees that owner.
std::shared_ptr<KeyEventMonitorClientLive> KeyEventMonitorClientLive::create(
    std::shared_ptr<KeyEventBackend> backend, std::shared_ptr<MainExecutor> mainThread,
    Options options) {
    return std::shared_ptr<KeyEventMonitorClientLive>(new KeyEventMonitorClientLive(
        std::move(backend), std::move(mainThread), std::move(options)));
}

KeyEventMonitorClientLive::KeyEventMonitorClientLive(std::shared_ptr<KeyEventBackend> backend,
                                                     std::shared_ptr<MainExecutor> mainThread,
                                                     Options options)
    : backend_(std::move(backend)),
      mainThread_(std::move(mainThread)),
      options_(std::move(options)) {
    DictovaLog::keyEvent().info("Initializing HotKeyClient with CGEvent tap.");
}

KeyEventMonitorClientLive::~KeyEventMonitorClientLive() {
    std::unique_ptr<std::jthread> watchdog;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined outside it, when the local pointer goes out of
        // scope.
        watchdog = std::move(trustMonitorTask_);
    }
    if (watchdog) {
        watchdog->request_stop();
        // The watchdog may hold the last reference for a moment; it cannot join itself.
        if (watchdog->get_id() == std::this_thread::get_id()) {
            watchdog->detach();
        }
    }
    if (!isMonitoring_) {
        return;
    }
    // Removing the tap is main-thread work (the backend's connection and grabs live there), and
    // the last reference may be dropped elsewhere: by the watchdog, or by a client on a worker.
    if (mainThread_->isMainThread()) {
        backend_->removeTap();
    } else {
        // Captures the backend alone: the monitor is gone by the time this runs, so runOnMain()
        // with its weak reference would drop the removal.
        mainThread_->post([backend = backend_] { backend->removeTap(); });
    }
}

KeyEventMonitorClient KeyEventMonitorClientLive::client(
    std::shared_ptr<KeyEventMonitorClientLive> monitor) {
    KeyEventMonitorClient client;
    // Each closure here owns the monitor, so the monitor lives as long as a closure does. Tokens
    // hold it only weakly and cannot prolong its life.
    client.listenForKeyPress = [monitor] { return monitor->listenForKeyPress(); };
    client.handleKeyEvent = [monitor](KeyEventHandler handler) {
        return monitor->addKeyHandler(std::move(handler));
    };
    client.handleInputEvent = [monitor](InputEventHandler handler) {
        return monitor->addInputHandler(std::move(handler));
    };
    client.startMonitoring = [monitor] { monitor->startMonitoringSequence(); };
    client.stopMonitoring = [monitor] { monitor->stopMonitoringSequence(); };
    client.setSwallowableChords = [monitor](const std::string& owner,
                                            std::vector<ChordGrab> chords) {
        monitor->setSwallowableChords(owner, std::move(chords));
    };
    client.maskLoneModifier = [monitor](MaskTapRequest request) {
        monitor->maskLoneModifier(std::move(request));
    };
    return client;
}

// The weak reference lets the monitor die with work still queued; the body is then skipped. During
// the body the locked pointer keeps the monitor alive.
void KeyEventMonitorClientLive::runOnMain(std::function<void(KeyEventMonitorClientLive&)> body) {
    mainThread_->post([weak = weak_from_this(), body = std::move(body)] {
        if (auto self = weak.lock()) {
            body(*self);
        }
    });
}

// Stores the handler under a fresh id and starts monitoring when it is the first of either kind.
// The token remembers the id and the matching remove method, so one template serves both maps.
template <class Handler>
KeyEventMonitorToken KeyEventMonitorClientLive::addHandler(
    std::map<Uuid, Handler>& handlers, Handler handler,
    void (KeyEventMonitorClientLive::*remove)(const Uuid&)) {
    const Uuid id = Uuid::random();
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        handlers.emplace(id, std::move(handler));
        // Counts both maps together: one input handler and no key handler gives 1 and starts
        // monitoring, while a second handler of either kind gives 2 and does not.
        first = continuations_.size() + inputContinuations_.size() == 1;
    }
    // Runs after the lock is released, because the start sequence takes mutex_ itself.
    if (first) {
        startMonitoringSequence();
    }
    return KeyEventMonitorToken{[weak = weak_from_this(), id, remove] {
        if (auto self = weak.lock()) {
            ((*self).*remove)(id);
        }
    }};
}

// Mirror of addHandler(): erases the id, then stops monitoring outside the lock once both maps are
// empty. An unknown id erases nothing, which makes a repeated cancel harmless.
template <class Handler>
void KeyEventMonitorClientLive::removeHandler(std::map<Uuid, Handler>& handlers, const Uuid& id) {
    bool last = false;
    {
        std::lock_guard lock(mutex_);
        handlers.erase(id);
        // Only emptiness counts: a removal that finds nothing with no handler left stops again.
        last = continuations_.empty() && inputContinuations_.empty();
    }
    if (last) {
        stopMonitoringSequence();
    }
}

KeyEventMonitorToken KeyEventMonitorClientLive::addKeyHandler(KeyEventHandler handler) {
    return addHandler(continuations_, std::move(handler),
                      &KeyEventMonitorClientLive::removeKeyHandler);
}

KeyEventMonitorToken KeyEventMonitorClientLive::addInputHandler(InputEventHandler handler) {
    return addHandler(inputContinuations_, std::move(handler),
                      &KeyEventMonitorClientLive::removeInputHandler);
}

void KeyEventMonitorClientLive::removeKeyHandler(const Uuid& id) {
    removeHandler(continuations_, id);
}

void KeyEventMonitorClientLive::removeInputHandler(const Uuid& id) {
    removeHandler(inputContinuations_, id);
}

// Builds the stream on an ordinary key handler that forwards events and answers false. Ending the
// stream runs the token's cancelHandler, which removes that handler again.
std::shared_ptr<KeyEventStream> KeyEventMonitorClientLive::listenForKeyPress() {
    auto stream = std::make_shared<KeyEventStream>();
    auto token =
        addKeyHandler([weakStream = std::weak_ptr<KeyEventStream>(stream)](const KeyEvent& event) {
            if (auto stream = weakStream.lock()) {
                stream->yield(event);
            }
            return false;
        });
    stream->setOnTermination(std::move(token.cancelHandler));
    return stream;
}

void KeyEventMonitorClientLive::setSwallowableChords(const std::string& owner,
                                                     std::vector<ChordGrab> chords) {
    {
        std::lock_guard lock(mutex_);
        if (chords.empty()) {
            swallowableChords_.erase(owner);
        } else {
            swallowableChords_[owner] = std::move(chords);
        }
    }
    // The union is read when the posted body runs, not when it is posted, so a declaration made in
    // between is included and the newest state reaches the backend.
    runOnMain([](KeyEventMonitorClientLive& self) {
        self.backend_->setGrabs(self.allSwallowableChords());
    });
}

// Merges the chords of the owners without duplicates. If one owner declares X and Y and another
// declares Y, the result is X and Y; when the second withdraws, Y stays because the first still
// needs it.
std::vector<ChordGrab> KeyEventMonitorClientLive::allSwallowableChords() const {
    std::lock_guard lock(mutex_);
    std::vector<ChordGrab> all;
    for (const auto& [owner, chords] : swallowableChords_) {
        for (const auto& chord : chords) {
            if (std::find(all.begin(), all.end(), chord) == all.end()) {
                all.push_back(chord);
            }
        }
    }
    return all;
}

// Sends a mask tap now or after the request's delay. Calls from other threads are posted back to
// this method, so the generation counter and the pending thread are touched on the main thread
// alone and need no lock.
void KeyEventMonitorClientLive::maskLoneModifier(MaskTapRequest request) {
    if (!mainThread_->isMainThread()) {
        runOnMain([request = std::move(request)](KeyEventMonitorClientLive& self) {
            self.maskLoneModifier(request);
        });
        return;
    }
    // Makes older requests stale. If request 1 has finished waiting and is already queued when
    // request 2 arrives, the counter is 2, and request 1 is dropped by the comparison in
    // sendMaskTap().
    const std::uint64_t generation = ++maskGeneration_;
    // Destroying the jthread requests its stop and joins it; the wait below wakes on that request,
    // so the main thread is not held up for the rest of the delay.
    pendingMask_.reset();
    if (request.delay <= std::chrono::nanoseconds::zero()) {
        // The press is being handled right now; its release may follow at any moment.
        sendMaskTap(request, generation);
        return;
    }
    // The wait runs off the main thread and never holds the monitor, so the monitor's end is
    // never up to it.
    pendingMask_ = std::make_unique<std::jthread>(
        [weak = weak_from_this(), mainThread = mainThread_, request = std::move(request),
         generation](std::stop_token stop) {
            std::mutex sleepMutex;
            std::condition_variable_any sleeper;
            {
                std::unique_lock lock(sleepMutex);
                // An interruptible sleep: the predicate never becomes true and nobody notifies, so
                // only the delay or a stop request ends it.
                sleeper.wait_for(lock, stop, request.delay, [] { return false; });
            }
            if (stop.stop_requested()) {
                return;
            }
            // Goes back to the main thread because sendMaskTap() compares against maskGeneration_
            // there, after any newer request has been counted.
            mainThread->post([weak, request, generation] {
                if (auto self = weak.lock()) {
                    self->sendMaskTap(request, generation);
                }
            });
        });
}

void KeyEventMonitorClientLive::sendMaskTap(const MaskTapRequest& request,
                                            std::uint64_t generation) {
    // A newer request or a tap that has gone down cancels this one.
    if (generation != maskGeneration_ || !isMonitoring_) {
        return;
    }
    // Asked last, right before the key is sent, since the modifier may have been released during
    // the delay. A request without this check counts as still due.
    if (request.stillDue && !request.stillDue()) {
        return;
    }
    if (backend_->maskModifierTap(request.modifiers)) {
        DictovaLog::keyEvent().debug(
            "Sent a mask key tap so that the hotkey's modifier does not count as a lone tap.");
    }
}

// The order matters: setTapActive() decides from the wanted flag and the stored grants, so both
// must be fresh before it runs. The watchdog's first pass may post a second start, which returns
// early if the tap is already up.
void KeyEventMonitorClientLive::startMonitoringSequence() {
    setWantsMonitoring(true);
    startTrustMonitor();
    refreshTrust();
    setTapActive("startMonitoring");
}

// Clears the wanted flag first, because both later steps read it: setTapActive() then posts a
// suspension, and stopTrustMonitor() gives up the watchdog. Handlers stay registered, so a later
// start serves them again.
void KeyEventMonitorClientLive::stopMonitoringSequence() {
    setWantsMonitoring(false);
    setTapActive("stopMonitoring");
    stopTrustMonitor();
}

void KeyEventMonitorClientLive::setWantsMonitoring(bool wants) {
    std::lock_guard lock(mutex_);
    wantsMonitoring_ = wants;
}

void KeyEventMonitorClientLive::startTrustMonitor() {
    std::lock_guard lock(mutex_);
    // A running watchdog is kept, so repeated starts do not create a second one.
    if (trustMonitorTask_) {
        return;
    }
    trustMonitorTask_ = std::make_unique<std::jthread>(
        [weak = weak_from_this(), backend = backend_, tap = tapState_, clock = options_.clock,
         interval = options_.trustCheckInterval](std::stop_token stop) {
            // Named, so that a profile of the program at rest tells this loop from the others.
            pthread_setname_np(pthread_self(), "key-watchdog");
            runTrustMonitor(weak, backend, tap, clock, interval, std::move(stop));
        });
}

void KeyEventMonitorClientLive::stopTrustMonitor() {
    std::unique_ptr<std::jthread> watchdog;
    {
        std::lock_guard lock(mutex_);
        // A start that followed this stop quickly keeps the watchdog alive.
        if (wantsMonitoring_) {
            return;
        }
        // Moved out so that the join happens without mutex_: the watchdog takes that lock when it
        // stores the grants, and joining while holding it could deadlock.
        watchdog = std::move(trustMonitorTask_);
    }
    if (!watchdog) {
        return;
    }
    watchdog->request_stop();
    if (watchdog->get_id() == std::this_thread::get_id()) {
        watchdog->detach();
    }
    // Otherwise the jthread joins here; the watchdog never waits for the main thread.
}

// Reports the grants once as "initial", then checks them again after each interval. A change is
// passed to handlePermissionUpdate(); an unchanged reading only serves to retry a missing tap. The
// loop ends on a stop request or when the monitor is gone.
void KeyEventMonitorClientLive::runTrustMonitor(std::weak_ptr<KeyEventMonitorClientLive> weakSelf,
                                                std::shared_ptr<KeyEventBackend> backend,
                                                std::shared_ptr<TapState> tap,
                                                std::shared_ptr<Clock> clock,
                                                std::chrono::nanoseconds interval,
                                                std::stop_token stop) {
    bool accessibility = backend->accessibilityTrusted();
    bool inputMonitoring = backend->inputMonitoringGranted();
    if (auto self = weakSelf.lock()) {
        self->handlePermissionUpdate(accessibility, inputMonitoring, "initial");
    } else {
        return;
    }
    while (!stop.stop_requested()) {
        const bool previousAccessibility = accessibility;
        const bool previousInputMonitoring = inputMonitoring;
        if (!backend->permissionsCanChange()) {
            // Nothing can change under a running tap, and a tap that runs needs no keep-alive:
            // the program at rest sleeps here until the tap goes down or the watchdog is stopped.
            // No reference to the monitor is held meanwhile.
            std::unique_lock lock(tap->mutex);
            tap->down.wait(lock, stop, [&] { return !tap->installed; });
        }
        if (stop.stop_requested() || !clock->sleep(interval, stop)) {
            return;
        }
        accessibility = backend->accessibilityTrusted();
        inputMonitoring = backend->inputMonitoringGranted();
        // Lives only until the end of this pass. If it turns out to be the last reference, the
        // destructor runs on this thread, requests the stop and detaches, and the loop then ends.
        auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        if (accessibility == previousAccessibility && inputMonitoring == previousInputMonitoring) {
            // Keep-alive: retries a tap that could not be made while everything says it should run.
            // With a tap installed the retry would do nothing, so the main thread is not woken
            // for it: at rest the program sleeps.
            if (accessibility && inputMonitoring && !self->isMonitoring_ && self->shouldRunTap()) {
                self->runOnMain([](KeyEventMonitorClientLive& monitor) {
                    monitor.startMonitoring("watchdog_keepalive");
                });
            }
            continue;
        }
        std::string reason;
        // Something has changed here, so having held both before means one was lost. False and
        // true becoming true and true is "regained"; false and false becoming true and false is
        // "updated".
        if (previousAccessibility && previousInputMonitoring) {
            reason = "revoked";
        } else if (accessibility && inputMonitoring) {
            reason = "regained";
        } else {
            reason = "updated";
        }
        self->handlePermissionUpdate(accessibility, inputMonitoring, reason);
    }
}

void KeyEventMonitorClientLive::handlePermissionUpdate(bool accessibility, bool inputMonitoring,
                                                       const std::string& reason) {
    // Stored before setTapActive() at the end, which decides from these flags whether the tap runs
    // or is suspended.
    updatePermissionState(accessibility, inputMonitoring);
    const auto& log = DictovaLog::keyEvent();
    log.notice("Permission update: accessibility=%{bool}d, inputMonitoring=%{bool}d, reason=%s",
               accessibility, inputMonitoring, reason);
    if (!accessibility) {
        log.error("Accessibility permission missing (%s); suspending tap.", reason);
        if (!inputMonitoring) {
            log.error(
                "Input Monitoring permission missing (%s); waiting for approval before "
                "restarting hotkeys.",
                reason);
        }
    } else if (inputMonitoring) {
        log.notice("Keyboard monitoring permissions granted (%s).", reason);
    } else {
        log.error(
            "Input Monitoring permission missing (%s); waiting for approval before restarting "
            "hotkeys.",
            reason);
    }
    setTapActive("trust_" + reason);
}

// Decides now and acts later on the main thread. Starting a running tap and suspending an absent
// one both do nothing, so overlapping requests from the watchdog and the handlers are harmless.
void KeyEventMonitorClientLive::setTapActive(const std::string& reason) {
    const bool run = shouldRunTap();
    runOnMain([run, reason](KeyEventMonitorClientLive& self) {
        if (run) {
            self.startMonitoring(reason);
        } else {
            self.suspendMonitoring(reason);
        }
    });
}

void KeyEventMonitorClientLive::updatePermissionState(bool accessibility, bool inputMonitoring) {
    {
        std::lock_guard lock(mutex_);
        accessibilityTrusted_ = accessibility;
        inputMonitoringTrusted_ = inputMonitoring;
    }
    // Reached after mutex_ is released, so the published state's own lock is never taken inside
    // it.
    if (!options_.publishedPermissions) {
        return;
    }
    // Every check writes, also when nothing changed: the published time is that of the last
    // check, not of the last change.
    options_.publishedPermissions->withLock([&](HotkeyPermissionState& state) {
        state.accessibility = accessibility ? PermissionStatus::granted : PermissionStatus::denied;
        state.inputMonitoring =
            inputMonitoring ? PermissionStatus::granted : PermissionStatus::denied;
        state.lastUpdated = Date::now();
    });
}

void KeyEventMonitorClientLive::refreshTrust() {
    // Linux has no accessibility prompt to ask for; the check only reads the grants.
    updatePermissionState(backend_->accessibilityTrusted(), backend_->inputMonitoringGranted());
}

bool KeyEventMonitorClientLive::hasHandlers() const {
    std::lock_guard lock(mutex_);
    return !continuations_.empty() || !inputContinuations_.empty();
}

// Reads all conditions under one lock so that they belong to the same moment. Callers must not
// hold mutex_, which is taken here.
bool KeyEventMonitorClientLive::shouldRunTap() const {
    std::lock_guard lock(mutex_);
    return wantsMonitoring_ && accessibilityTrusted_ && inputMonitoringTrusted_ &&
           (!continuations_.empty() || !inputContinuations_.empty());
}

// Runs on the main thread and makes the tap. It returns early when a tap exists or the last
// handler has gone since the start was posted. The grants are read afresh for the same reason: the
// decision to start may be old.
void KeyEventMonitorClientLive::startMonitoring(const std::string& reason) {
    if (isMonitoring_ || !hasHandlers()) {
        return;
    }
    const bool accessibility = backend_->accessibilityTrusted();
    const bool inputMonitoring = backend_->inputMonitoringGranted();
    updatePermissionState(accessibility, inputMonitoring);
    const auto& log = DictovaLog::keyEvent();
    if (!accessibility) {
        log.error(
            "Cannot start key event monitoring (reason: %s); accessibility permission is not "
            "granted.",
            reason);
        return;
    }
    // Unlike missing accessibility, this does not end the attempt; handleTapEvent() passes events
    // through untouched until both grants are stored.
    if (!inputMonitoring) {
        log.notice(
            "Input Monitoring not yet granted; creating event tap will trigger permission prompt "
            "(reason: %s).",
            reason);
    }
    // The monitor owns the backend, so strong references in callbacks the backend keeps would form
    // a cycle. Once the monitor is gone, events are answered with false and pass through.
    std::weak_ptr<KeyEventMonitorClientLive> weak = weak_from_this();
    const bool created = backend_->createTap(
        [weak](const BackendEvent& event) {
            auto self = weak.lock();
            return self ? self->handleTapEvent(event) : false;
        },
        [weak](TapDisabledCause cause) {
            if (auto self = weak.lock()) {
                self->handleTapDisabled(cause);
            }
        });
    // isMonitoring_ stays false after a failure, which is what lets the watchdog's keep-alive try
    // again.
    if (!created) {
        log.error("Failed to create event tap (reason: %s).", reason);
        return;
    }
    // Hands over the chords declared so far, since owners may have set or changed them while no
    // tap was up.
    backend_->setGrabs(allSwallowableChords());
    isMonitoring_ = true;
    noteTapInstalled(true);
    log.info("Started monitoring key events via CGEvent tap (reason: %s).", reason);
}

// Takes the tap down but keeps handlers, chords and the wanted flag, so a later startMonitoring()
// can pick up where this left off.
void KeyEventMonitorClientLive::suspendMonitoring(const std::string& reason) {
    if (!isMonitoring_) {
        return;
    }
    backend_->removeTap();
    isMonitoring_ = false;
    noteTapInstalled(false);
    DictovaLog::keyEvent().info("Suspended key event monitoring (reason: %s).", reason);
}

void KeyEventMonitorClientLive::noteTapInstalled(bool installed) {
    {
        // The flag changes under the mutex the watchdog waits with, so the watchdog cannot miss
        // the change between testing the flag and going to sleep.
        std::lock_guard lock(tapState_->mutex);
        tapState_->installed = installed;
    }
    // Only the tap going down is waited for, so an installation wakes nobody.
    if (!installed) {
        tapState_->down.notify_all();
    }
}

void KeyEventMonitorClientLive::handleTapDisabled(TapDisabledCause cause) {
    const std::string name(causeName(cause));
    DictovaLog::keyEvent().error("Event tap disabled by %s; scheduling restart.", name);
    // The tap is down already; the watchdog's keep-alive covers a rebuild that fails.
    noteTapInstalled(false);
    runOnMain([reason = "tap_disabled_" + name](KeyEventMonitorClientLive& self) {
        // The suspension has to come first: isMonitoring_ is still true after the backend dropped
        // the tap, and startMonitoring() would return at once. setTapActive() then posts the
        // restart if the conditions still hold.
        self.suspendMonitoring(reason);
        self.setTapActive(reason);
    });
}

KeyEvent KeyEventMonitorClientLive::makeKeyEvent(const BackendEvent& event, bool fnHeld) {
    KeyEvent keyEvent;
    // Only a key press carries its key; for other event types the field keeps its default and the
    // modifiers alone tell what changed.
    if (event.type == BackendEvent::Type::keyDown) {
        keyEvent.key = event.key;
    }
    keyEvent.modifiers = modifiersFromEventFlags(event.flags);
    if (!fnHeld) {
        // fn counts only while the Fn key itself is held, whatever the flag word says.
        keyEvent.modifiers = removingKind(Modifier::Kind::fn, keyEvent.modifiers);
    }
    return keyEvent;
}

// Delivers one backend event to the handlers and returns whether to swallow it. Keyboard events go
// to the key handlers and then to the input handlers; mouse clicks go to the input handlers alone.
bool KeyEventMonitorClientLive::handleTapEvent(const BackendEvent& event) {
    std::vector<KeyEventHandler> keyHandlers;
    std::vector<InputEventHandler> inputHandlers;
    {
        std::lock_guard lock(mutex_);
        // Without both grants nothing runs and nothing is ever swallowed.
        if (!accessibilityTrusted_ || !inputMonitoringTrusted_) {
            return false;
        }
        // The handlers are copied so that they run without the lock and may add or cancel
        // registrations themselves. One cancelled meanwhile can still get this event. Map order
        // follows the random ids, so registration order has no influence.
        for (const auto& [id, handler] : continuations_) {
            keyHandlers.push_back(handler);
        }
        for (const auto& [id, handler] : inputContinuations_) {
            inputHandlers.push_back(handler);
        }
    }
    if (event.type == BackendEvent::Type::mouseDown) {
        const auto click = InputEvent::mouseClick();
        for (const auto& handler : inputHandlers) {
            // The answer is ignored, because a click is observed and never swallowed.
            callHandler(handler, click);
        }
        return false;
    }
    // Only the Fn key's own change updates the state, and it does so before the event is built, so
    // pressing Fn already reports fn as held.
    if (event.type == BackendEvent::Type::flagsChanged && event.isFnKey) {
        isFnPressed_ = (event.flags & ModifierFlags::fn) != 0;
    }
    const KeyEvent keyEvent = makeKeyEvent(event, isFnPressed_);
    bool keyVerdict = false;
    for (const auto& handler : keyHandlers) {
        // The call stands left of the "or" on purpose: with the verdict first, one handler
        // answering true would keep the later ones from seeing the event.
        keyVerdict = callHandler(handler, keyEvent) || keyVerdict;
    }
    const auto input = InputEvent::keyboard(keyEvent);
    bool inputVerdict = false;
    for (const auto& handler : inputHandlers) {
        inputVerdict = callHandler(handler, input) || inputVerdict;
    }
    return keyVerdict || inputVerdict;
}

// Runs the real registration and watchdog code over a silent backend. The returned closures hold
// the only lasting reference to the monitor, so it ends with them.
KeyEventMonitorClient KeyEventMonitorClient::inert() {
    auto mainThread = mainExecutor();
    KeyEventMonitorClientLive::Options options;
    options.trustCheckInterval = std::chrono::seconds(1);
    return KeyEventMonitorClientLive::client(KeyEventMonitorClientLive::create(
        std::make_shared<InertKeyEventBackend>(), mainThread, options));
}

}  // namespace dictova
