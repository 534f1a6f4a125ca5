// The mask tap on a real X server: a focused probe window records every key press and release
// it receives while a hotkey handler built like the dictation's drives the hotkey processor
// through the live key monitor.
// gtest first: Xlib defines macros (None, Bool) that clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <sstream>

#include "clients/key_event_monitor/KeyEventMonitorClientLive.h"
#include "core/hotkey/LoneModifierMask.h"
#include "core/log/DictovaLog.h"
#include "platform/x11/X11KeyEventBackend.h"
#include "support/TextProbe.h"
#include "support/XTestKeyboard.h"
#include "support/XvfbServer.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;
using Stroke = testing::TextProbe::Stroke;
using Output = HotKeyProcessor::Output;

testing::XvfbServer& server() {
    static testing::XvfbServer instance;
    return instance;
}

std::string describe(const std::vector<Stroke>& strokes) {
    std::ostringstream text;
    for (const auto& stroke : strokes) {
        text << (stroke.press ? "+" : "-") << stroke.name << " ";
    }
    return text.str();
}

bool isControl(const Stroke& stroke) {
    return stroke.name == "Control";
}
bool isAlt(const Stroke& stroke) {
    return stroke.name == "Alt";
}

class LoneModifierTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(server().display().empty()) << "Xvfb did not start";
        probe = std::make_unique<testing::TextProbe>(
            testing::TextProbe::Options{.display = server().display()});
        ASSERT_TRUE(probe->waitUntilReady());
        typist = std::make_unique<testing::XTestKeyboard>(server().display());
        ASSERT_TRUE(typist->opened());
        backend = std::make_shared<X11KeyEventBackend>(loop, server().display());
        monitor = KeyEventMonitorClientLive::create(backend, loop, {});
        client = KeyEventMonitorClientLive::client(monitor);
    }
    void TearDown() override {
        if (token.cancelHandler) {
            token.cancelHandler();
        }
        if (monitor) {
            loop->runUntil([&] { return !monitor->isMonitoring(); }, 2s);
        }
        client = {};
        monitor.reset();
        backend.reset();
    }

    // Registers a handler that steps a processor for `hotkey` and asks for mask taps the way
    // the dictation's hotkey monitor does.
    void listen(HotKey hotkey) {
        // The processor reads the time the test gives each key, so a loaded machine cannot turn
        // two quick taps into slow ones. The mask tap's wait is real: a hold threshold of a whole
        // second keeps the short presses below well inside it.
        processor = std::make_shared<HotKeyProcessor>(
            [this] {
                return std::chrono::duration_cast<MonotonicInstant>(
                    std::chrono::duration<double>(1000.0 + keyTime));
            },
            hotkey, false, 1.0);
        token = client.handleInputEvent([this](const InputEvent& event) {
            const KeyEvent* key = event.keyEvent();
            if (key == nullptr) {
                processor->processMouseClick();
                return false;
            }
            seen.push_back(*key);
            const auto before = processor->state();
            const auto output = processor->process(*key);
            if (output) {
                outputs.push_back(*output);
            }
            if (auto mask = maskTapAfterStep(processor, before, *key, output)) {
                client.maskLoneModifier(std::move(*mask));
            }
            return false;
        });
        ASSERT_TRUE(loop->runUntil([&] { return monitor->isMonitoring(); }, 5s));
    }

    // The key goes down (or up) at `time` in the processor's eyes; the main loop then runs for
    // `wait` of real time (at least a few milliseconds: the monitor takes two events of one key
    // with the same server time for the same event).
    void press(KeySym keysym, double time, std::chrono::milliseconds wait) {
        send(keysym, true, time, wait);
    }
    void release(KeySym keysym, double time, std::chrono::milliseconds wait) {
        send(keysym, false, time, wait);
    }
    void send(KeySym keysym, bool down, double time, std::chrono::milliseconds wait) {
        keyTime = time;
        const std::size_t before = seen.size();
        down ? typist->press(keysym) : typist->release(keysym);
        ASSERT_TRUE(loop->runUntil([&] { return seen.size() > before; }, 5s));
        loop->runFor(wait);
    }

    // The probe's strokes once it has received `count` releases of Alt.
    std::vector<Stroke> strokesAfterAltReleases(std::size_t count) {
        std::vector<Stroke> strokes;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            strokes = probe->strokes();
            if (static_cast<std::size_t>(std::count_if(strokes.begin(), strokes.end(), [](auto& s) {
                    return !s.press && isAlt(s);
                })) >= count) {
                break;
            }
            loop->runFor(20ms);
        }
        return strokes;
    }

    // For each Alt press and its release: how many Control taps the probe received in between.
    static std::vector<int> controlTapsPerAltHold(const std::vector<Stroke>& strokes) {
        std::vector<int> taps;
        bool altDown = false;
        int controlPresses = 0, controlReleases = 0;
        for (const auto& stroke : strokes) {
            if (isAlt(stroke)) {
                if (stroke.press && !altDown) {
                    altDown = true;
                    controlPresses = controlReleases = 0;
                } else if (!stroke.press && altDown) {
                    altDown = false;
                    taps.push_back(controlPresses == controlReleases ? controlPresses : -1);
                }
            } else if (isControl(stroke)) {
                (stroke.press ? controlPresses : controlReleases)++;
            }
        }
        return taps;
    }

    LogCapture capture{LogCapture::Output::silenced};
    std::shared_ptr<ManualMainExecutor> loop = std::make_shared<ManualMainExecutor>();
    std::unique_ptr<testing::TextProbe> probe;
    // The user's keyboard, played through the server's XTest device.
    std::unique_ptr<testing::XTestKeyboard> typist;
    std::shared_ptr<X11KeyEventBackend> backend;
    std::shared_ptr<KeyEventMonitorClientLive> monitor;
    KeyEventMonitorClient client;
    KeyEventMonitorToken token;
    std::shared_ptr<HotKeyProcessor> processor;
    std::vector<KeyEvent> seen;
    std::vector<Output> outputs;
    double keyTime = 0;
};

const Modifier altLeft{Modifier::Kind::option, Modifier::Side::left};

TEST_F(LoneModifierTest, DictationHeldOnAltGetsOneMaskTapThatIsNotTheUsersKey) {
    listen(HotKey{std::nullopt, Modifiers{Modifier::option}});
    press(XK_Alt_L, 0, 20ms);
    // Held until the tap went out, however long a loaded machine takes to send it.
    ASSERT_TRUE(loop->runUntil([&] { return capture.count("Sent a mask key tap") > 0; }, 10s));
    release(XK_Alt_L, 1.5, 100ms);

    const auto strokes = strokesAfterAltReleases(1);
    EXPECT_EQ(controlTapsPerAltHold(strokes), std::vector<int>{1}) << describe(strokes);
    // The monitor dropped our own tap: the processor saw the press and the release alone, so
    // the recording ran from start to stop.
    EXPECT_EQ(seen, (std::vector<KeyEvent>{{std::nullopt, {altLeft}}, {std::nullopt, {}}}));
    EXPECT_EQ(outputs, (std::vector<Output>{Output::startRecording, Output::stopRecording}));
    EXPECT_EQ(capture.count("Sent a mask key tap"), 1u);
}

TEST_F(LoneModifierTest, ShortTapAndKeyHotkeyGetNone) {
    listen(HotKey{std::nullopt, Modifiers{Modifier::option}});
    // A short tap starts nothing; the application may take it for what it is.
    press(XK_Alt_L, 0, 20ms);
    release(XK_Alt_L, 0.1, 1500ms);
    // A hotkey with a key: its chord is grabbed by the dictation, nothing to mask.
    processor->hotkey = HotKey{Key::x, Modifiers{Modifier::option}};
    press(XK_Alt_L, 5, 20ms);
    press(XK_x, 5.1, 1500ms);
    release(XK_x, 6.6, 20ms);
    release(XK_Alt_L, 6.7, 100ms);

    const auto strokes = strokesAfterAltReleases(2);
    EXPECT_EQ(controlTapsPerAltHold(strokes), (std::vector<int>{0, 0})) << describe(strokes);
    EXPECT_EQ(outputs, (std::vector<Output>{Output::startRecording, Output::stopRecording,
                                            Output::startRecording, Output::stopRecording}));
    EXPECT_EQ(capture.count("Sent a mask key tap"), 0u);
}

TEST_F(LoneModifierTest, DoubleTapLockGetsNoneAndTheStopPressGetsOne) {
    listen(HotKey{std::nullopt, Modifiers{Modifier::option}});
    press(XK_Alt_L, 0, 20ms);
    release(XK_Alt_L, 0.05, 20ms);
    press(XK_Alt_L, 0.1, 20ms);
    // The second press waits for the hold threshold, which it never reaches.
    release(XK_Alt_L, 0.15, 1500ms);
    ASSERT_EQ(processor->state(), HotKeyProcessor::State::doubleTapLock());
    // The press that stops the locked recording, held for a moment.
    press(XK_Alt_L, 3, 300ms);
    release(XK_Alt_L, 3.3, 100ms);

    const auto strokes = strokesAfterAltReleases(3);
    EXPECT_EQ(controlTapsPerAltHold(strokes), (std::vector<int>{0, 0, 1})) << describe(strokes);
    EXPECT_EQ(outputs, (std::vector<Output>{Output::startRecording, Output::stopRecording,
                                            Output::startRecording, Output::stopRecording}));
}

}  // namespace
}  // namespace dictova
