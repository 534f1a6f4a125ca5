// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include "arch/TestClock.h"
#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"
#include "core/log/DictovaLog.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyEventBackend.h"
#include "platform/x11/X11KeyboardLayout.h"
#include "support/FocusedX11Window.h"
#include "support/XvfbServer.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using Kind = Modifier::Kind;
using Side = Modifier::Side;

// One Xvfb for the whole program; each test makes its own connections.
testing::XvfbServer& server() {
    static testing::XvfbServer instance;
    return instance;
}

struct WindowEvent {
    bool press;
    KeySym keysym;
    bool operator==(const WindowEvent&) const = default;
};

// A focused window of another client, standing in for the application that has the focus.
class FocusedWindow {
  public:
    explicit FocusedWindow(const std::string& display)
        : window_(display, 200, 100, KeyPressMask | KeyReleaseMask) {}

    std::vector<WindowEvent> take() {
        std::vector<WindowEvent> events;
        while (XPending(window_.display()) > 0) {
            XEvent event;
            XNextEvent(window_.display(), &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                events.push_back({event.type == KeyPress, XLookupKeysym(&event.xkey, 0)});
            }
        }
        return events;
    }

  private:
    testing::FocusedX11Window window_;
};

// Types on the server's virtual XTest keyboard.
class Typist {
  public:
    explicit Typist(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~Typist() { XCloseDisplay(display_); }
    void press(KeySym keysym) { send(keysym, true); }
    void release(KeySym keysym) { send(keysym, false); }
    void tap(KeySym keysym) {
        press(keysym);
        release(keysym);
    }
    // Holds `modifier`, taps `key`, lets go of `modifier`.
    void chord(KeySym modifier, KeySym key) {
        press(modifier);
        tap(key);
        release(modifier);
    }
    void click(unsigned int button) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
        XFlush(display_);
    }
    unsigned int keycode(KeySym keysym) { return XKeysymToKeycode(display_, keysym); }
    Display* display() { return display_; }
    // Returns once the server has handled everything typed so far.
    void sync() { XSync(display_, False); }

  private:
    void send(KeySym keysym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, keysym), down, CurrentTime);
        XFlush(display_);
    }
    Display* display_;
};

// A window manager that takes its key bindings anew whenever the keyboard changes, as openbox
// does: it lets go of them all, then grabs them again, and a grab that another client took in
// between stays lost to it. Like every EWMH window manager it answers frame-extents requests,
// from its event loop and so in order. The test runs it step by step.
class RegrabbingWindowManager {
  public:
    explicit RegrabbingWindowManager(const std::string& display)
        : display_(XOpenDisplay(display.c_str())), root_(DefaultRootWindow(display_)) {
        check_ = XCreateSimpleWindow(display_, root_, 0, 0, 1, 1, 0, 0, 0);
        const Atom checkAtom = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
        for (Window window : {root_, check_}) {
            XChangeProperty(display_, window, checkAtom, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&check_), 1);
        }
        const Atom supported = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
        XChangeProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False), XA_ATOM,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&supported), 1);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~RegrabbingWindowManager() {
        XDeleteProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False));
        XDeleteProperty(display_, root_, XInternAtom(display_, "_NET_SUPPORTED", False));
        XCloseDisplay(display_);
    }

    // Grabs Alt+Escape with every lock; whether the server granted all of them.
    bool grabKeys() {
        refused = false;
        const auto previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
            refused = refused || error->error_code == BadAccess;
            return 0;
        });
        const int escape = XKeysymToKeycode(display_, XK_Escape);
        for (unsigned int locks :
             {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
            XGrabKey(display_, escape, Mod1Mask | locks, root_, True, GrabModeAsync, GrabModeAsync);
        }
        XSync(display_, False);
        XSetErrorHandler(previous);
        return !refused;
    }
    // Handles its events up to the announcement of a keyboard change and lets go of its keys.
    bool letGoOnKeyboardChange() {
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (std::chrono::steady_clock::now() < deadline) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (event.type == MappingNotify) {
                    XUngrabKey(display_, AnyKey, AnyModifier, root_);
                    XSync(display_, False);
                    return true;
                }
                serve(event);
            }
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // Handles the events that came so far.
    void serveAll() {
        XSync(display_, False);
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            serve(event);
        }
    }

  private:
    void serve(XEvent& event) {
        if (event.type == ClientMessage &&
            event.xclient.message_type ==
                XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False)) {
            const long extents[4] = {1, 1, 20, 1};
            XChangeProperty(display_, event.xclient.window,
                            XInternAtom(display_, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
            XFlush(display_);
        }
    }

    static inline bool refused = false;
    Display* display_;
    Window root_;
    Window check_ = 0;
};

class X11KeyEventMonitorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(server().display().empty()) << "Xvfb did not start";
        window = std::make_unique<FocusedWindow>(server().display());
        typist = std::make_unique<Typist>(server().display());
        backend = std::make_shared<X11KeyEventBackend>(loop, server().display());
        monitor = KeyEventMonitorClientLive::create(backend, loop, {});
        client = KeyEventMonitorClientLive::client(monitor);
    }
    void TearDown() override {
        token.cancelHandler ? token.cancelHandler() : void();
        if (loop && monitor) {
            loop->runUntil([&] { return !monitor->isMonitoring(); }, 2s);
        }
        client = {};
        monitor.reset();
        backend.reset();
    }

    void listen(std::function<bool(const KeyEvent&)> decide) {
        token = client.handleInputEvent([this, decide](const InputEvent& event) {
            if (event.isMouseClick()) {
                ++clicks;
                return true;
            }
            seen.push_back(*event.keyEvent());
            return decide(*event.keyEvent());
        });
        ASSERT_TRUE(loop->runUntil([&] { return monitor->isMonitoring(); }, 5s));
    }
    // Runs the main loop until the handler has seen `count` events in all.
    bool awaitSeen(std::size_t count) {
        return loop->runUntil([&] { return seen.size() >= count; }, 3s);
    }
    void grab(const std::string& owner, std::vector<ChordGrab> chords) {
        client.setSwallowableChords(owner, std::move(chords));
        loop->runFor(50ms);
    }
    std::vector<WindowEvent> windowEvents() {
        loop->runFor(100ms);
        return window->take();
    }

    LogCapture capture{LogCapture::Output::silenced};
    std::shared_ptr<ManualMainExecutor> loop = std::make_shared<ManualMainExecutor>();
    std::unique_ptr<FocusedWindow> window;
    std::unique_ptr<Typist> typist;
    std::shared_ptr<X11KeyEventBackend> backend;
    std::shared_ptr<KeyEventMonitorClientLive> monitor;
    KeyEventMonitorClient client;
    KeyEventMonitorToken token;
    std::vector<KeyEvent> seen;
    int clicks = 0;
};

TEST_F(X11KeyEventMonitorTest, ModifierOnlyChordsAreObservedWithTheirSides) {
    listen([](const KeyEvent&) { return true; });
    typist->chord(XK_Alt_R, XK_Shift_L);
    ASSERT_TRUE(awaitSeen(4));
    const Modifier optionRight{Kind::option, Side::right};
    const Modifier shiftLeft{Kind::shift, Side::left};
    const std::vector<KeyEvent> expected{{std::nullopt, {optionRight}},
                                         {std::nullopt, {optionRight, shiftLeft}},
                                         {std::nullopt, {optionRight}},
                                         {std::nullopt, {}}};
    EXPECT_EQ(seen, expected);
    // Handlers answered true, yet nothing was grabbed: the window saw every key.
    EXPECT_EQ(windowEvents(),
              (std::vector<WindowEvent>{
                  {true, XK_Alt_R}, {true, XK_Shift_L}, {false, XK_Shift_L}, {false, XK_Alt_R}}));
    EXPECT_TRUE(
        capture.contains(LogLevel::notice, "KeyEvent", "Keyboard monitoring permissions granted"));
}

TEST_F(X11KeyEventMonitorTest, GrabbedChordIsSwallowedAndOtherKeysPass) {
    bool swallowChord = true;
    listen([&](const KeyEvent& event) {
        return swallowChord && event.key == Key::x &&
               chordMatches(Modifiers{Modifier::control}, event.modifiers);
    });
    grab("dictationHotkey", {ChordGrab{Key::x, Modifiers{Modifier::control}}});

    typist->chord(XK_Control_L, XK_x);
    typist->tap(XK_a);
    ASSERT_TRUE(awaitSeen(6));
    EXPECT_EQ(seen[1], (KeyEvent{Key::x, {Modifier{Kind::control, Side::left}}}));
    EXPECT_EQ(seen[4], (KeyEvent{Key::a, {}}));
    EXPECT_EQ(windowEvents(),
              (std::vector<WindowEvent>{
                  {true, XK_Control_L}, {false, XK_Control_L}, {true, XK_a}, {false, XK_a}}));

    // A grabbed chord that the handlers let pass reaches the window after all.
    swallowChord = false;
    seen.clear();
    typist->chord(XK_Control_L, XK_x);
    ASSERT_TRUE(awaitSeen(4));
    EXPECT_EQ(windowEvents(),
              (std::vector<WindowEvent>{
                  {true, XK_Control_L}, {true, XK_x}, {false, XK_x}, {false, XK_Control_L}}));

    // Once withdrawn, the chord is no longer grabbed.
    swallowChord = true;
    grab("dictationHotkey", {});
    seen.clear();
    typist->chord(XK_Control_L, XK_x);
    ASSERT_TRUE(awaitSeen(4));
    EXPECT_EQ(windowEvents().size(), 4u);
}

TEST_F(X11KeyEventMonitorTest, EscapeIsSwallowedOnlyWhileADictationRuns) {
    bool dictationRunning = false;
    listen([&](const KeyEvent& event) { return dictationRunning && event.key == Key::escape; });

    typist->tap(XK_Escape);
    ASSERT_TRUE(awaitSeen(2));
    EXPECT_EQ(windowEvents(), (std::vector<WindowEvent>{{true, XK_Escape}, {false, XK_Escape}}));

    dictationRunning = true;
    grab("dictationEscape", {ChordGrab{Key::escape, std::nullopt}});
    seen.clear();
    typist->chord(XK_Shift_L, XK_Escape);
    ASSERT_TRUE(awaitSeen(4));
    EXPECT_EQ(seen[1], (KeyEvent{Key::escape, {Modifier{Kind::shift, Side::left}}}));
    EXPECT_EQ(windowEvents(), (std::vector<WindowEvent>{{true, XK_Shift_L}, {false, XK_Shift_L}}));

    dictationRunning = false;
    grab("dictationEscape", {});
    seen.clear();
    typist->tap(XK_Escape);
    ASSERT_TRUE(awaitSeen(2));
    EXPECT_EQ(windowEvents().size(), 2u);
}

// A window manager that binds Alt+Escape (openbox does by default) holds those grabs before we
// ask for Escape: only its chords stay with it, every other Escape is still ours to swallow.
TEST_F(X11KeyEventMonitorTest, EscapeIsSwallowedBesideAWindowManagersAltEscape) {
    Display* manager = XOpenDisplay(server().display().c_str());
    ASSERT_NE(manager, nullptr);
    const Window root = DefaultRootWindow(manager);
    const int escape = XKeysymToKeycode(manager, XK_Escape);
    for (unsigned int locks :
         {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
        XGrabKey(manager, escape, Mod1Mask | locks, root, True, GrabModeAsync, GrabModeAsync);
    }
    XSync(manager, False);
    listen([](const KeyEvent& event) { return event.key == Key::escape; });

    struct Case {
        const char* name;
        KeySym held;  // NoSymbol: Escape alone
        KeySym lock;  // NoSymbol: no lock on
        std::vector<WindowEvent> reachesWindow;
    };
    const std::vector<Case> cases{
        {"Escape alone", NoSymbol, NoSymbol, {}},
        {"Shift+Escape", XK_Shift_L, NoSymbol, {{true, XK_Shift_L}, {false, XK_Shift_L}}},
        {"Escape with Caps Lock on", NoSymbol, XK_Caps_Lock, {}},
        // The window manager's own chord goes to it, never to the window.
        {"Alt+Escape", XK_Alt_L, NoSymbol, {{true, XK_Alt_L}, {false, XK_Alt_L}}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        if (testCase.lock != NoSymbol) {
            typist->tap(testCase.lock);
        }
        windowEvents();
        capture.clear();
        grab("dictationEscape", {ChordGrab{Key::escape, std::nullopt}});
        EXPECT_TRUE(capture.contains(LogLevel::notice, "KeyEvent", "Alt+Escape"));
        if (testCase.held != NoSymbol) {
            typist->chord(testCase.held, XK_Escape);
        } else {
            typist->tap(XK_Escape);
        }
        loop->runFor(200ms);
        EXPECT_EQ(windowEvents(), testCase.reachesWindow);
        grab("dictationEscape", {});
        if (testCase.lock != NoSymbol) {
            typist->tap(testCase.lock);
        }
    }
    int managerPresses = 0;
    while (XPending(manager) > 0) {
        XEvent event;
        XNextEvent(manager, &event);
        managerPresses += event.type == KeyPress ? 1 : 0;
    }
    EXPECT_EQ(managerPresses, 1);
    XCloseDisplay(manager);
}

// A dictation that starts while the window manager takes its keys anew after a keyboard change
// (the first key from another keyboard is one) must leave Alt+Escape to it: taken in between,
// the window manager's own grab would be refused and it would be without the binding for good.
TEST_F(X11KeyEventMonitorTest, DictationStartingWhileTheWindowManagerRegrabsLeavesItsAltEscape) {
    RegrabbingWindowManager manager(server().display());
    ASSERT_TRUE(manager.grabKeys());
    listen([](const KeyEvent& event) { return event.key == Key::escape; });

    // The keyboard is announced anew (the same keys: nothing else changes).
    const int keycode = typist->keycode(XK_Escape);
    int width = 0;
    KeySym* keysyms = XGetKeyboardMapping(typist->display(), keycode, 1, &width);
    XChangeKeyboardMapping(typist->display(), keycode, width, keysyms, 1);
    XFree(keysyms);
    typist->sync();
    ASSERT_TRUE(manager.letGoOnKeyboardChange());
    grab("dictationEscape", {ChordGrab{Key::escape, std::nullopt}});
    EXPECT_TRUE(manager.grabKeys()) << "the dictation took Alt+Escape from the window manager";

    // Once the window manager has answered, the dictation takes every other Escape.
    ASSERT_TRUE(loop->runUntil(
        [&] {
            manager.serveAll();
            return capture.contains(LogLevel::notice, "KeyEvent", "Alt+Escape");
        },
        5s));
    windowEvents();
    typist->tap(XK_Escape);
    loop->runFor(200ms);
    EXPECT_EQ(windowEvents(), std::vector<WindowEvent>{});
    grab("dictationEscape", {});
}

TEST_F(X11KeyEventMonitorTest, GrabbedChordIsSwallowedWithLocksOn) {
    listen([](const KeyEvent& event) { return event.key == Key::x; });
    grab("dictationHotkey", {ChordGrab{Key::x, Modifiers{Modifier::control}}});
    for (KeySym lock : {XK_Num_Lock, XK_Caps_Lock}) {
        SCOPED_TRACE(XKeysymToString(lock));
        typist->tap(lock);
        windowEvents();
        seen.clear();
        typist->chord(XK_Control_L, XK_x);
        ASSERT_TRUE(awaitSeen(4));
        EXPECT_EQ(windowEvents(),
                  (std::vector<WindowEvent>{{true, XK_Control_L}, {false, XK_Control_L}}));
        typist->tap(lock);
        loop->runFor(50ms);
        window->take();
    }
}

TEST_F(X11KeyEventMonitorTest, RepeatsOfASwallowedChordAreSwallowedToo) {
    // Like the hotkey state machine, the handler acts on the first press and not on repeats.
    int presses = 0;
    listen([&](const KeyEvent& event) { return event.key == Key::x && ++presses == 1; });
    grab("dictationHotkey", {ChordGrab{Key::x, Modifiers{Modifier::control}}});
    typist->press(XK_Control_L);
    typist->press(XK_x);
    // The server repeats a held key by itself: hold x until it has repeated.
    ASSERT_TRUE(loop->runUntil([&] { return presses >= 3; }, 3s));
    typist->release(XK_x);
    typist->release(XK_Control_L);
    loop->runFor(100ms);
    EXPECT_EQ(windowEvents(),
              (std::vector<WindowEvent>{{true, XK_Control_L}, {false, XK_Control_L}}));
}

TEST_F(X11KeyEventMonitorTest, KeyboardIsNotLeftFrozenByEventsReadWhileGrabbing) {
    listen([](const KeyEvent& event) { return event.key == Key::x; });
    grab("dictationHotkey", {ChordGrab{Key::x, Modifiers{Modifier::control}}});
    typist->press(XK_Control_L);
    typist->press(XK_x);
    ASSERT_TRUE(awaitSeen(2));
    // While the chord is held the keyboard waits for our answer on every key. A key that arrives
    // while the grabs are being changed is read during that round trip, not from the socket.
    typist->press(XK_a);
    typist->sync();
    backend->setGrabs({ChordGrab{Key::x, Modifiers{Modifier::control}}, escapeGrab});
    ASSERT_TRUE(awaitSeen(3));
    typist->release(XK_a);
    typist->release(XK_x);
    typist->release(XK_Control_L);
    ASSERT_TRUE(awaitSeen(6));
    const auto events = windowEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), WindowEvent{true, XK_a}), events.end());
}

TEST_F(X11KeyEventMonitorTest, ClicksAreReportedButScrollingIsNot) {
    listen([](const KeyEvent&) { return false; });
    typist->click(4);
    typist->click(5);
    typist->click(1);
    typist->click(3);
    ASSERT_TRUE(loop->runUntil([&] { return clicks >= 2; }, 3s));
    loop->runFor(100ms);
    EXPECT_EQ(clicks, 2);
}

TEST(X11KeyboardLayoutTest, KeyNamesComeFromTheLiveLayout) {
    ASSERT_FALSE(server().display().empty());
    Display* display = XOpenDisplay(server().display().c_str());
    ASSERT_NE(display, nullptr);
    auto layout = X11KeyboardLayout::fromDisplay(display);
    ASSERT_NE(layout, nullptr);
    const std::pair<KeySym, Key> rows[] = {
        {XK_a, Key::a},
        {XK_1, Key::one},
        {XK_BackSpace, Key::delete_},
        {XK_Delete, Key::forwardDelete},
        {XK_Return, Key::return_},
        {XK_KP_Enter, Key::keypadEnter},
        {XK_F12, Key::f12},
        {XK_Escape, Key::escape},
        {XK_bracketleft, Key::leftBracket},
        {XK_Prior, Key::pageUp},
        {XK_KP_Home, Key::keypadSeven},
    };
    for (const auto& [keysym, key] : rows) {
        const auto keycode = XKeysymToKeycode(display, keysym);
        EXPECT_EQ(layout->keyForKeycode(keycode), key) << XKeysymToString(keysym);
        const auto keycodes = layout->keycodesForKey(key);
        EXPECT_NE(std::find(keycodes.begin(), keycodes.end(), keycode), keycodes.end());
    }
    const auto role = layout->modifierRole(XKeysymToKeycode(display, XK_Super_R));
    ASSERT_TRUE(role.has_value());
    EXPECT_EQ(role->kind, Kind::command);
    EXPECT_EQ(role->side, Side::right);
    EXPECT_FALSE(layout->modifierRole(XKeysymToKeycode(display, XK_a)).has_value());
    XCloseDisplay(display);
}

TEST(X11KeyboardLayoutTest, AnotherLayoutNamesTheSameKeyCodesDifferently) {
    auto us = X11KeyboardLayout::fromNames("us");
    auto french = X11KeyboardLayout::fromNames("fr");
    ASSERT_TRUE(us && french);
    // Key code 24 is the first letter key of the top row: Q in QWERTY, A in AZERTY.
    EXPECT_EQ(us->keyForKeycode(24), Key::q);
    EXPECT_EQ(french->keyForKeycode(24), Key::a);
    // AZERTY's digit row types symbols unshifted; the digits are one level up.
    EXPECT_EQ(french->keyForKeycode(10), Key::one);
}

// The grants are what the server offers, so the watchdog rests while the tap runs. A server that
// goes away takes the tap down with it, and the checks that come back report the grants gone.
TEST(X11KeyEventWatchdogTest, RestsWhileTheTapRunsAndChecksAgainOnceTheServerIsLost) {
    testing::XvfbServer xvfb;  // of its own: it is ended below
    ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
    // Xlib's own handler ends the process on a lost server (the application installs one of its
    // own that saves and quits); the backend's connections are made to go on without it.
    const auto previousHandler = XSetIOErrorHandler([](Display*) { return 0; });
    LogCapture capture{LogCapture::Output::silenced};
    ScopedPrivateLogging showReasons{true};
    auto loop = std::make_shared<ManualMainExecutor>();
    auto clock = std::make_shared<TestClock>();
    KeyEventMonitorClientLive::Options options;
    options.clock = clock;
    const auto interval = options.trustCheckInterval;
    auto backend = std::make_shared<X11KeyEventBackend>(loop, xvfb.display());
    auto monitor = KeyEventMonitorClientLive::create(backend, loop, options);
    auto token = monitor->addKeyHandler([](const KeyEvent&) { return false; });

    // The first check comes before the main thread made the tap; the one after it finds the tap
    // running and is the last.
    ASSERT_TRUE(clock->waitForSleepers(1, 3s));
    ASSERT_TRUE(loop->runUntil([&] { return monitor->isMonitoring(); }, 5s));
    clock->advance(interval);
    EXPECT_FALSE(clock->waitForSleepers(1, 300ms));
    loop->runFor(50ms);
    EXPECT_FALSE(capture.contains("reason=revoked"));

    xvfb.stop();
    ASSERT_TRUE(loop->runUntil([&] { return capture.contains("Event tap disabled"); }, 5s));
    ASSERT_TRUE(clock->waitForSleepers(1, 3s));
    clock->advance(interval);
    ASSERT_TRUE(loop->runUntil([&] { return capture.contains("reason=revoked"); }, 5s));
    EXPECT_FALSE(monitor->isMonitoring());
    // Without a server the checks go on, for one that comes back.
    EXPECT_TRUE(clock->waitForSleepers(1, 3s));

    token.cancelHandler();
    loop->runFor(50ms);
    EXPECT_EQ(clock->sleeperCount(), 0u);
    XSetIOErrorHandler(previousHandler);
}

// Capability checks run on several threads at once at start-up (the permission probes, the key
// monitor's watchdog and its first check, the tap being made on the main thread), each with
// backends and connections coming and going; none of that may take the process down, and every
// check sees what the server offers.
TEST(X11CapabilityProbeTest, ConcurrentChecksAndTapsKeepWorking) {
    auto loop = std::make_shared<ManualMainExecutor>();
    std::atomic<int> wrong{0};
    {
        std::vector<std::jthread> probers;
        for (int thread = 0; thread < 4; ++thread) {
            probers.emplace_back([&wrong] {
                for (int round = 0; round < 150; ++round) {
                    const X11DisplayProbe probe = probeX11Display(server().display());
                    X11KeyEventBackend backend(std::make_shared<ManualMainExecutor>(),
                                               server().display());
                    if (!probe.problem.empty() || !probe.capabilities.rawInput ||
                        !backend.inputMonitoringGranted() || !backend.accessibilityTrusted()) {
                        ++wrong;
                    }
                }
            });
        }
        for (int round = 0; round < 40; ++round) {
            auto backend = std::make_shared<X11KeyEventBackend>(loop, server().display());
            if (!backend->createTap([](const BackendEvent&) { return false; },
                                    [](TapDisabledCause) {})) {
                ++wrong;
            }
            loop->runPending();
            backend->removeTap();
            loop->runPending();
        }
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace dictova
