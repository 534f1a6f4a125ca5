#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <semaphore>
#include <thread>

#include "arch/TestClock.h"
#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using Type = BackendEvent::Type;

class FakeBackend final : public KeyEventBackend {
  public:
    std::atomic<bool> accessibility{true};
    std::atomic<bool> inputMonitoring{true};
    std::atomic<bool> tapCreationWorks{true};
    // False: the grants stay as they are while a tap runs, as on X11.
    std::atomic<bool> permissionsChange{true};
    std::atomic<int> createAttempts{0};
    std::mutex removalMutex;
    std::vector<std::thread::id> removedOn;

    bool accessibilityTrusted() override { return accessibility; }
    bool inputMonitoringGranted() override { return inputMonitoring; }
    bool permissionsCanChange() const override { return permissionsChange; }
    bool createTap(EventHandler onEvent, DisabledHandler onDisabled) override {
        ++createAttempts;
        if (!tapCreationWorks) {
            return false;
        }
        onEvent_ = std::move(onEvent);
        onDisabled_ = std::move(onDisabled);
        return true;
    }
    void removeTap() override {
        std::lock_guard lock(removalMutex);
        removedOn.push_back(std::this_thread::get_id());
        onEvent_ = nullptr;
        onDisabled_ = nullptr;
    }
    void setGrabs(const std::vector<ChordGrab>& grabs) override { grabs_ = grabs; }
    // Main thread, like every tap request.
    bool maskModifierTap(const Modifiers& modifiers) override {
        maskTaps.push_back(modifiers);
        return modifierHeld;
    }
    std::vector<Modifiers> maskTaps;
    bool modifierHeld = true;

    bool hasTap() const { return onEvent_ != nullptr; }
    // What the system would do with the event: swallow it (true) or pass it on.
    bool deliver(const BackendEvent& event) { return onEvent_ ? onEvent_(event) : false; }
    void disable(TapDisabledCause cause) { onDisabled_(cause); }
    const std::vector<ChordGrab>& grabs() const { return grabs_; }

  private:
    EventHandler onEvent_;
    DisabledHandler onDisabled_;
    std::vector<ChordGrab> grabs_;
};

BackendEvent keyDown(Key key, std::uint64_t flags = 0) {
    return {Type::keyDown, key, flags, false};
}
BackendEvent keyUp(Key key, std::uint64_t flags = 0) {
    return {Type::keyUp, key, flags, false};
}
BackendEvent flagsChanged(std::uint64_t flags, bool isFnKey = false) {
    return {Type::flagsChanged, std::nullopt, flags, isFnKey};
}
BackendEvent mouseDown() {
    return {Type::mouseDown, std::nullopt, 0, false};
}

class KeyEventMonitorTest : public ::testing::Test {
  protected:
    KeyEventMonitorTest() {
        KeyEventMonitorClientLive::Options options;
        options.trustCheckInterval = interval;
        options.clock = clock;
        options.publishedPermissions = permissionState;
        monitor = KeyEventMonitorClientLive::create(backend, loop, options);
        client = KeyEventMonitorClientLive::client(monitor);
    }

    bool runUntil(const std::function<bool()>& done) { return loop->runUntil(done, 3s); }
    // Runs what is already posted. The watchdog only moves with the test clock, so nothing
    // else can happen meanwhile.
    void settle() { loop->runPending(); }
    // One check of the watchdog: it is asleep, its interval passes, and it is asleep again
    // (so whatever that check posts is posted), then the posts run.
    void watchdogRound() {
        ASSERT_TRUE(clock->waitForSleepers(1, 3s));
        clock->advance(interval);
        ASSERT_TRUE(clock->waitForSleepers(1, 3s));
        settle();
    }
    HotkeyPermissionState published() const { return permissionState.get(); }

    LogCapture capture{LogCapture::Output::silenced};
    ScopedPrivateLogging showReasons{true};
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::shared_ptr<ManualMainExecutor> loop = std::make_shared<ManualMainExecutor>();
    static constexpr std::chrono::milliseconds interval = 100ms;
    std::shared_ptr<TestClock> clock = std::make_shared<TestClock>();
    std::shared_ptr<KeyEventMonitorClientLive> monitor;
    KeyEventMonitorClient client;
    Shared<HotkeyPermissionState> permissionState =
        Shared<HotkeyPermissionState>::inMemory("hotkeyPermissionState", {});
};

TEST_F(KeyEventMonitorTest, StartWithoutHandlersMakesNoTap) {
    client.startMonitoring();
    ASSERT_TRUE(runUntil([&] { return capture.contains("reason=initial"); }));
    settle();
    EXPECT_FALSE(backend->hasTap());
    EXPECT_FALSE(capture.contains("Started monitoring"));
    EXPECT_FALSE(capture.contains("Suspended"));
    EXPECT_TRUE(capture.contains(LogLevel::info, "KeyEvent", "Initializing HotKeyClient"));
}

TEST_F(KeyEventMonitorTest, FirstHandlerStartsTheTapAndLastRemovalStopsIt) {
    auto token = client.handleKeyEvent([](const KeyEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    const auto started = capture.count("Started monitoring key events via CGEvent tap (reason: ");
    EXPECT_EQ(started, 1u);
    EXPECT_TRUE(capture.contains("(reason: startMonitoring).") ||
                capture.contains("(reason: trust_initial)."));
    settle();
    EXPECT_EQ(capture.count("Started monitoring"), 1u);

    // A second handler changes nothing; removing one of two keeps the tap.
    auto second = client.handleInputEvent([](const InputEvent&) { return false; });
    second.cancelHandler();
    settle();
    EXPECT_TRUE(backend->hasTap());

    token.cancelHandler();
    ASSERT_TRUE(runUntil([&] { return !monitor->isMonitoring(); }));
    EXPECT_TRUE(capture.contains("Suspended key event monitoring (reason: stopMonitoring)."));
    EXPECT_FALSE(backend->hasTap());
    // The watchdog is gone: however much time passes, nothing is published any more.
    const auto lastCheck = published().lastUpdated;
    EXPECT_EQ(clock->sleeperCount(), 0u);
    clock->advance(interval * 5);
    settle();
    EXPECT_EQ(published().lastUpdated, lastCheck);

    token.cancelHandler();
    settle();
    EXPECT_EQ(capture.count("Suspended"), 1u);
    EXPECT_FALSE(backend->hasTap());
}

TEST_F(KeyEventMonitorTest, VerdictsAreOredAndEveryHandlerRuns) {
    int keyCalls = 0, inputCalls = 0;
    bool firstAnswer = false, inputAnswer = false;
    std::vector<KeyEvent> inputSeen;
    auto a = client.handleKeyEvent([&](const KeyEvent&) {
        ++keyCalls;
        return firstAnswer;
    });
    auto b = client.handleKeyEvent([&](const KeyEvent&) {
        ++keyCalls;
        return false;
    });
    auto c = client.handleInputEvent([&](const InputEvent& event) {
        ++inputCalls;
        if (event.keyEvent()) {
            inputSeen.push_back(*event.keyEvent());
        }
        return inputAnswer;
    });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));

    struct Row {
        bool keyHandler, inputHandler, swallowed;
    };
    for (const Row row : {Row{false, false, false}, Row{true, false, true}, Row{false, true, true},
                          Row{true, true, true}}) {
        firstAnswer = row.keyHandler;
        inputAnswer = row.inputHandler;
        keyCalls = inputCalls = 0;
        EXPECT_EQ(backend->deliver(keyDown(
                      Key::v, ModifierFlags::forKey(Modifier::Kind::option, Modifier::Side::left))),
                  row.swallowed);
        EXPECT_EQ(keyCalls, 2);
        EXPECT_EQ(inputCalls, 1);
    }
    ASSERT_FALSE(inputSeen.empty());
    EXPECT_EQ(inputSeen.back(),
              (KeyEvent{Key::v, {Modifier{Modifier::Kind::option, Modifier::Side::left}}}));

    // A mouse press reaches only the input handlers and is never swallowed.
    keyCalls = inputCalls = 0;
    inputAnswer = true;
    EXPECT_FALSE(backend->deliver(mouseDown()));
    EXPECT_EQ(keyCalls, 0);
    EXPECT_EQ(inputCalls, 1);
}

TEST_F(KeyEventMonitorTest, KeyEventsCarryKeysOnlyOnPressAndFnOnlyWhileFnIsHeld) {
    std::vector<KeyEvent> seen;
    auto token = client.handleKeyEvent([&](const KeyEvent& event) {
        seen.push_back(event);
        return false;
    });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    const auto shiftRight = ModifierFlags::forKey(Modifier::Kind::shift, Modifier::Side::right);
    const Modifier shiftRightModifier{Modifier::Kind::shift, Modifier::Side::right};

    const std::pair<BackendEvent, KeyEvent> rows[] = {
        {keyDown(Key::a, shiftRight), {Key::a, {shiftRightModifier}}},
        {keyUp(Key::a, shiftRight), {std::nullopt, {shiftRightModifier}}},
        {flagsChanged(0), {std::nullopt, {}}},
        // The flag word says fn, but the Fn key is not held.
        {keyDown(Key::f5, ModifierFlags::fn), {Key::f5, {}}},
        {flagsChanged(ModifierFlags::fn, true), {std::nullopt, {Modifier::fn}}},
        {keyDown(Key::leftArrow, ModifierFlags::fn), {Key::leftArrow, {Modifier::fn}}},
        {flagsChanged(0, true), {std::nullopt, {}}},
        {keyDown(Key::b, ModifierFlags::fn), {Key::b, {}}},
    };
    for (const auto& [event, expected] : rows) {
        seen.clear();
        backend->deliver(event);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], expected);
    }
}

TEST_F(KeyEventMonitorTest, WatchdogSuspendsOnRevocationAndRestartsWhenRegained) {
    int calls = 0;
    auto token = client.handleKeyEvent([&](const KeyEvent&) {
        ++calls;
        return true;
    });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    ASSERT_TRUE(runUntil([&] { return capture.contains("reason=initial"); }));
    EXPECT_TRUE(capture.contains(LogLevel::notice, "KeyEvent",
                                 "Keyboard monitoring permissions granted (initial)."));

    backend->accessibility = false;
    watchdogRound();
    ASSERT_TRUE(runUntil([&] { return !monitor->isMonitoring(); }));
    EXPECT_TRUE(capture.contains(
        LogLevel::notice, "KeyEvent",
        "Permission update: accessibility=false, inputMonitoring=true, reason=revoked"));
    EXPECT_TRUE(capture.contains(LogLevel::error, "KeyEvent",
                                 "Accessibility permission missing (revoked); suspending tap."));
    EXPECT_TRUE(capture.contains("Suspended key event monitoring (reason: trust_revoked)."));

    backend->inputMonitoring = false;
    watchdogRound();
    ASSERT_TRUE(runUntil([&] { return capture.contains("reason=updated"); }));
    EXPECT_TRUE(capture.contains(LogLevel::error, "KeyEvent",
                                 "Input Monitoring permission missing (updated); waiting for "
                                 "approval before restarting hotkeys."));

    backend->accessibility = true;
    backend->inputMonitoring = true;
    watchdogRound();
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    EXPECT_TRUE(capture.contains("reason=regained"));
    EXPECT_TRUE(
        capture.contains("Started monitoring key events via CGEvent tap (reason: "
                         "trust_regained)."));
    EXPECT_TRUE(backend->deliver(keyDown(Key::a)));
    EXPECT_EQ(calls, 1);

    // Every check is published with its time, also when nothing changed.
    const auto state = published();
    EXPECT_EQ(state.accessibility, PermissionStatus::granted);
    EXPECT_EQ(state.inputMonitoring, PermissionStatus::granted);
    monitor->refreshTrust();
    EXPECT_GT(published().lastUpdated, state.lastUpdated);
}

TEST_F(KeyEventMonitorTest, NothingRunsOrIsSwallowedWithoutBothGrants) {
    int calls = 0;
    auto token = client.handleKeyEvent([&](const KeyEvent&) {
        ++calls;
        return true;
    });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    monitor->updatePermissionState(true, false);
    EXPECT_FALSE(backend->deliver(keyDown(Key::a)));
    EXPECT_FALSE(backend->deliver(flagsChanged(ModifierFlags::fn, true)));
    EXPECT_EQ(calls, 0);
    monitor->updatePermissionState(true, true);
    backend->deliver(keyDown(Key::a, ModifierFlags::fn));
    EXPECT_EQ(calls, 1);
}

TEST_F(KeyEventMonitorTest, AccessibilityMissingRefusesTheStart) {
    backend->accessibility = false;
    auto token = client.handleKeyEvent([](const KeyEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return capture.contains("reason=initial"); }));
    EXPECT_EQ(published().accessibility, PermissionStatus::denied);
    EXPECT_EQ(published().inputMonitoring, PermissionStatus::granted);
    settle();
    monitor->startMonitoring("manual");
    EXPECT_TRUE(capture.contains(LogLevel::error, "KeyEvent",
                                 "Cannot start key event monitoring (reason: manual); "
                                 "accessibility permission is not granted."));
    EXPECT_FALSE(backend->hasTap());
    EXPECT_EQ(backend->createAttempts, 0);
}

TEST_F(KeyEventMonitorTest, KeepAliveRetriesAFailedTapCreation) {
    backend->tapCreationWorks = false;
    auto token = client.handleKeyEvent([](const KeyEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return capture.contains("reason=initial"); }));
    settle();
    EXPECT_FALSE(capture.contains("watchdog_keepalive"));
    watchdogRound();
    ASSERT_TRUE(runUntil([&] {
        return capture.contains("Failed to create event tap (reason: watchdog_keepalive).");
    }));
    EXPECT_TRUE(capture.contains(LogLevel::error, "KeyEvent", "Failed to create event tap"));
    backend->tapCreationWorks = true;
    watchdogRound();
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    EXPECT_TRUE(
        capture.contains("Started monitoring key events via CGEvent tap (reason: "
                         "watchdog_keepalive)."));
}

// The program at rest: a tap runs and the grants stay as they are. The watchdog keeps checking,
// but a check that finds nothing to do must not wake the main thread.
TEST_F(KeyEventMonitorTest, SteadyChecksPostNothingToTheMainThreadWhileTheTapRuns) {
    auto token = client.handleKeyEvent([](const KeyEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    ASSERT_TRUE(runUntil([&] { return capture.contains("reason=initial"); }));
    settle();
    for (int check = 0; check < 5; ++check) {
        ASSERT_TRUE(clock->waitForSleepers(1, 3s));
        clock->advance(interval);
        ASSERT_TRUE(clock->waitForSleepers(1, 3s));
        EXPECT_FALSE(loop->hasPending()) << "check " << check;
        settle();
    }
    EXPECT_EQ(backend->createAttempts, 1);

    // Once the tap is gone (suspended here, as a failed rebuild leaves it) the keep-alive is
    // back at the next check.
    monitor->suspendMonitoring("test");
    watchdogRound();
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_TRUE(
        capture.contains("Started monitoring key events via CGEvent tap (reason: "
                         "watchdog_keepalive)."));
}

// The program at rest on a backend whose grants cannot change under a running tap: while the tap
// runs the watchdog does not wake at all, and each way the tap can go down brings its checks and
// its keep-alive back until the tap runs again.
TEST_F(KeyEventMonitorTest, WatchdogSleepsWhileTheTapRunsWhenGrantsCannotChange) {
    backend->permissionsChange = false;
    auto token = client.handleKeyEvent([](const KeyEvent&) { return false; });
    // Nothing has run on the main thread yet, so the first check finds no tap and waits its
    // interval on the clock.
    ASSERT_TRUE(clock->waitForSleepers(1, 3s));
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    settle();
    // Its next check finds the tap running, after which no check follows however long the
    // program rests.
    const auto expectNoMoreChecks = [&](const std::string& when) {
        clock->advance(interval);
        EXPECT_FALSE(clock->waitForSleepers(1, 300ms)) << when;
        clock->advance(interval * 100);
        EXPECT_FALSE(loop->hasPending()) << when;
        settle();
        EXPECT_TRUE(monitor->isMonitoring()) << when;
    };
    expectNoMoreChecks("first start");

    struct Row {
        std::string name;
        std::function<void()> takeTheTapDown;
    };
    const Row rows[] = {
        // The system took the tap down and the immediate rebuild failed.
        {"disabled", [&] { backend->disable(TapDisabledCause::timeout); }},
        // Suspended, as a failed rebuild leaves it.
        {"suspended", [&] { monitor->suspendMonitoring("test"); }},
    };
    for (const auto& row : rows) {
        backend->tapCreationWorks = false;
        const int attempts = backend->createAttempts;
        row.takeTheTapDown();
        ASSERT_TRUE(clock->waitForSleepers(1, 3s)) << row.name;
        loop->runFor(50ms);
        EXPECT_FALSE(monitor->isMonitoring()) << row.name;

        // The keep-alive retries at the next check, and its rebuild works. The watchdog posts
        // the retry and, the tap not being up before the main thread runs it, waits on the
        // clock once more.
        backend->tapCreationWorks = true;
        clock->advance(interval);
        ASSERT_TRUE(clock->waitForSleepers(1, 3s)) << row.name;
        ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); })) << row.name;
        EXPECT_GT(backend->createAttempts, attempts) << row.name;
        EXPECT_EQ(capture.count("Started monitoring key events via CGEvent tap (reason: "
                                "watchdog_keepalive)."),
                  &row == &rows[0] ? 1u : 2u);
        expectNoMoreChecks(row.name);
    }

    // A watchdog at rest still ends with the last handler.
    token.cancelHandler();
    ASSERT_TRUE(runUntil([&] { return !monitor->isMonitoring(); }));
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(KeyEventMonitorTest, DisabledTapIsRebuilt) {
    auto token = client.handleKeyEvent([](const KeyEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    // The watchdog's first check posts a start of its own before it sleeps; run late, that
    // start would be the one that rebuilds the tap below.
    ASSERT_TRUE(clock->waitForSleepers(1, 3s));
    settle();
    const int attempts = backend->createAttempts;
    backend->disable(TapDisabledCause::timeout);
    ASSERT_TRUE(
        runUntil([&] { return backend->createAttempts > attempts && monitor->isMonitoring(); }));
    const auto lines = capture.lines("KeyEvent");
    const auto position = [&](std::string_view text) {
        return std::find_if(
                   lines.begin(), lines.end(),
                   [&](const std::string& line) { return line.find(text) != std::string::npos; }) -
               lines.begin();
    };
    const auto disabled = position("Event tap disabled by timeout; scheduling restart.");
    const auto suspended =
        position("Suspended key event monitoring (reason: tap_disabled_timeout).");
    const auto restarted =
        position("Started monitoring key events via CGEvent tap (reason: tap_disabled_timeout).");
    EXPECT_LT(disabled, suspended);
    EXPECT_LT(suspended, restarted);
    EXPECT_LT(restarted, static_cast<long>(lines.size())) << [&] {
        std::string all;
        for (const auto& line : lines) {
            all += line + "\n";
        }
        return all;
    }();
}

TEST_F(KeyEventMonitorTest, SwallowableChordsAreGrabbedWhileTheTapRuns) {
    const ChordGrab hotkey{Key::x, Modifiers{Modifier::command, Modifier::shift}};
    const ChordGrab escape{Key::escape, std::nullopt};
    client.setSwallowableChords("dictationHotkey", {hotkey});
    client.setSwallowableChords("pasteLastTranscript", {hotkey});
    auto token = client.handleInputEvent([](const InputEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    EXPECT_EQ(backend->grabs(), std::vector<ChordGrab>{hotkey});

    client.setSwallowableChords("dictationEscape", {escape});
    ASSERT_TRUE(runUntil([&] { return backend->grabs().size() == 2; }));
    client.setSwallowableChords("dictationEscape", {});
    ASSERT_TRUE(runUntil([&] { return backend->grabs().size() == 1; }));
    EXPECT_EQ(backend->grabs(), std::vector<ChordGrab>{hotkey});
}

TEST_F(KeyEventMonitorTest, ListenerStreamNeverSwallowsAndEndsWithItsHandler) {
    auto stream = client.listenForKeyPress();
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    EXPECT_FALSE(backend->deliver(keyDown(Key::k)));
    EXPECT_FALSE(backend->deliver(flagsChanged(0)));
    EXPECT_EQ(stream->next(100ms), (KeyEvent{Key::k, {}}));
    EXPECT_EQ(stream->next(100ms), (KeyEvent{std::nullopt, {}}));
    EXPECT_EQ(stream->next(10ms), std::nullopt);

    stream->finish();
    ASSERT_TRUE(runUntil([&] { return !monitor->isMonitoring(); }));
    EXPECT_EQ(stream->next(), std::nullopt);
    EXPECT_FALSE(monitor->hasHandlers());

    // Dropping a stream without finishing it removes its handler as well.
    client.listenForKeyPress();
    settle();
    EXPECT_FALSE(monitor->hasHandlers());
}

TEST_F(KeyEventMonitorTest, TokensOutliveTheMonitorHarmlessly) {
    auto token = client.handleKeyEvent([](const KeyEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    client = {};
    monitor.reset();
    token.cancelHandler();
    EXPECT_FALSE(backend->hasTap());
}

// Holds the first task posted from another thread until released, so that the poster (the
// watchdog) is caught while it holds a reference to the monitor.
class GatedRunLoop final : public MainExecutor {
  public:
    explicit GatedRunLoop(std::shared_ptr<ManualMainExecutor> inner) : inner_(std::move(inner)) {}
    void post(std::function<void()> task) override {
        if (!inner_->isMainThread() && armed.exchange(false)) {
            caught.release();
            proceed.acquire();
        }
        inner_->post(std::move(task));
    }
    bool isMainThread() const override { return inner_->isMainThread(); }
    std::unique_ptr<Watch> watchReadable(int fd, std::function<void()> onReadable) override {
        return inner_->watchReadable(fd, std::move(onReadable));
    }

    std::atomic<bool> armed{false};
    std::binary_semaphore caught{0};
    std::binary_semaphore proceed{0};

  private:
    std::shared_ptr<ManualMainExecutor> inner_;
};

TEST_F(KeyEventMonitorTest, TapIsRemovedOnTheMainThreadWhenTheWatchdogLetsGoLast) {
    auto gated = std::make_shared<GatedRunLoop>(loop);
    KeyEventMonitorClientLive::Options options;
    options.trustCheckInterval = interval;
    options.clock = clock;
    auto live = KeyEventMonitorClientLive::create(backend, gated, options);
    auto token = live->addKeyHandler([](const KeyEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return live->isMonitoring(); }));

    // The watchdog posts its report of a lost grant while holding the monitor; the main thread
    // lets go then.
    ASSERT_TRUE(clock->waitForSleepers(1, 3s));
    gated->armed = true;
    backend->inputMonitoring = false;
    clock->advance(interval);
    ASSERT_TRUE(gated->caught.try_acquire_for(3s));
    std::weak_ptr<KeyEventMonitorClientLive> weak = live;
    live.reset();
    gated->proceed.release();

    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(backend->removalMutex);
        return weak.expired() && !backend->removedOn.empty();
    }));
    std::lock_guard lock(backend->removalMutex);
    EXPECT_EQ(backend->removedOn, std::vector<std::thread::id>{std::this_thread::get_id()});
}

}  // namespace
}  // namespace dictova

namespace dictova {
namespace {

TEST_F(KeyEventMonitorTest, MaskTapWaitsItsDelayAndGoesOutOnlyWhileStillDue) {
    auto token = client.handleInputEvent([](const InputEvent&) { return false; });
    ASSERT_TRUE(runUntil([&] { return monitor->isMonitoring(); }));
    const Modifiers option{Modifier::option};
    const std::string sent = "Sent a mask key tap";

    // A press consumed at once gets its tap before the request returns.
    client.maskLoneModifier(MaskTapRequest{option, {}, {}});
    EXPECT_EQ(backend->maskTaps, std::vector<Modifiers>{option});
    EXPECT_TRUE(capture.contains(LogLevel::debug, "KeyEvent", sent));

    // A delayed one waits, then asks whether it is still due.
    backend->maskTaps.clear();
    bool due = true;
    client.maskLoneModifier(MaskTapRequest{option, 80ms, [&] { return due; }});
    EXPECT_TRUE(backend->maskTaps.empty());
    ASSERT_TRUE(runUntil([&] { return !backend->maskTaps.empty(); }));

    backend->maskTaps.clear();
    due = false;
    client.maskLoneModifier(MaskTapRequest{option, 20ms, [&] { return due; }});
    loop->runFor(200ms);
    EXPECT_TRUE(backend->maskTaps.empty());

    // A newer request replaces one still waiting.
    const Modifiers command{Modifier::command};
    client.maskLoneModifier(MaskTapRequest{option, 60ms, {}});
    client.maskLoneModifier(MaskTapRequest{command, 20ms, {}});
    loop->runFor(250ms);
    EXPECT_EQ(backend->maskTaps, std::vector<Modifiers>{command});

    // The backend found the modifier up: nothing was sent, nothing is logged.
    backend->maskTaps.clear();
    backend->modifierHeld = false;
    const auto logged = capture.count(sent);
    client.maskLoneModifier(MaskTapRequest{option, {}, {}});
    EXPECT_EQ(backend->maskTaps.size(), 1u);
    EXPECT_EQ(capture.count(sent), logged);

    // Without a tap there is nothing to mask, and a waiting request dies with the monitor.
    backend->maskTaps.clear();
    client.maskLoneModifier(MaskTapRequest{option, 30ms, {}});
    token.cancelHandler();
    ASSERT_TRUE(runUntil([&] { return !monitor->isMonitoring(); }));
    client.maskLoneModifier(MaskTapRequest{option, {}, {}});
    client.maskLoneModifier(MaskTapRequest{option, 10ms, {}});
    client = {};
    monitor.reset();
    loop->runFor(100ms);
    EXPECT_TRUE(backend->maskTaps.empty());
}

}  // namespace
}  // namespace dictova
