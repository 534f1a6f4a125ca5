/*
 * Plays timed key events and mouse clicks into a HotKeyProcessor and compares what it returns and,
 * where a step asks for it, the state it is left in. The tables are lists of Scenario; run() gives
 * each one a fresh processor on a clock moved by hand and picks process() or processMouseClick()
 * from the step's input. State carries over from step to step but not between scenarios, so the
 * order of steps matters and nothing waits for real time. The later tests call the processor
 * directly, because they change settings in mid-press, read the log or compare state values.
 */
#include <gtest/gtest.h>

#include <variant>
#include <vector>

#include "core/hotkey/HotKeyProcessor.h"
#include "core/hotkey/ScriptedKeys.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using Output = HotKeyProcessor::Output;
using Case = HotKeyProcessor::State::Case;
using namespace testing;  // the words of the tables: at, Click, optionLeft, released, ...

const Modifier commandLeft{Kind::command, Side::left};

// One input and what must come of it. Steps run in list order, but time is free: it may be
// negative or smaller than the step before, as in the row where the clock goes backwards.
struct Step {
    double time;
    std::variant<KeyEvent, Click> input;
    // An empty output is a check too: the processor must return nothing for this input.
    std::optional<Output> output;
    // Unlike output, an empty state means that the state is not looked at, so a row names it only
    // where it matters.
    std::optional<Case> state = std::nullopt;
};

// The modifiers are the whole set held down at that moment, not just the one that changed.
KeyEvent keys(std::optional<Key> key, Modifiers modifiers) {
    return KeyEvent{key, std::move(modifiers)};
}
// An event without a key serves for modifier changes and for letting go of a key: after
// keys(Key::x, commandShift), mods(commandShift) says that X is up while both modifiers are still
// down.
KeyEvent mods(Modifiers modifiers) {
    return KeyEvent{std::nullopt, std::move(modifiers)};
}

struct Scenario {
    const char* name;
    HotKey hotkey;
    // In seconds, like the step times. It moves the limits between discarding, stopping and
    // ignoring, so the expected outputs of a scenario hold only for its own value.
    double minimumKeyTime;
    bool useDoubleTapOnly;
    std::vector<Step> steps;
};

// The processor's clock callback holds a pointer to this object, so it must stay where it was
// built: a copy's processor would go on reading the time of the original.
class ClockedProcessor {
  public:
    explicit ClockedProcessor(const Scenario& scenario)
        : processor([this] { return at(time); }, scenario.hotkey, scenario.useDoubleTapOnly,
                    scenario.minimumKeyTime) {}
    // Declared before processor so that it is initialised first; the callback could otherwise read
    // an unset time during the processor's construction.
    double time = 0;
    HotKeyProcessor processor;
};

// Failures are reported with EXPECT, so the remaining steps still run after a mismatch. As they
// share one processor, the first failing step is the one to look at; later ones may only follow
// from it.
void run(const Scenario& scenario) {
    SCOPED_TRACE(scenario.name);
    ClockedProcessor clocked(scenario);
    for (std::size_t index = 0; index < scenario.steps.size(); ++index) {
        const Step& step = scenario.steps[index];
        SCOPED_TRACE("step " + std::to_string(index + 1) + " at " + std::to_string(step.time));
        // Must come before the event goes in, since the processor asks the clock for the time
        // while it handles the event.
        clocked.time = step.time;
        const auto output = std::holds_alternative<Click>(step.input)
                                ? clocked.processor.processMouseClick()
                                : clocked.processor.process(std::get<KeyEvent>(step.input));
        EXPECT_EQ(output, step.output);
        // Compares only the kind of state. The start time inside pressAndHold is not covered here;
        // the settings test checks it.
        if (step.state) {
            EXPECT_EQ(clocked.processor.state().kind, *step.state);
        }
    }
}

// Names the kind of modifier without a side, so either Option key serves it. The row with the
// left-side hotkey uses optionLeft instead, and there the right key does not start a recording.
const HotKey optionHotKey{std::nullopt, {Modifier::option}};

// Covers a hotkey made of modifiers alone. Once a recording is discarded or cancelled with Option
// still down, the processor stays dirty: after Option+A at 0.1, Option alone at 0.15 returns
// nothing, and only a press after the full release at 0.2 starts again. Escape while idle has the
// same effect.
TEST(HotKeyProcessorTest, ModifierOnlyHotKey) {
    // The two double-tap rows differ only in the second release: with the first at 0.1, one at
    // 0.35 (0.25 later) locks and one at 0.45 (0.35 later) stops. For clicks, 0.5 after the press
    // is ignored with a minimum of 0.2 but discards with 1.5. In the last row the clock goes from
    // 5 to 1, so the elapsed time is -4, which is below the threshold and discards.
    const Scenario scenarios[] = {
        {"hold and release",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording, Case::pressAndHold},
          {1.0, released(), Output::stopRecording, Case::idle}}},
        {"a short tap stops too (the decision discards it later)",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, released(), Output::stopRecording}}},
        {"double tap locks until the next press",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, released(), Output::stopRecording},
          {0.2, mods({optionLeft}), Output::startRecording, Case::pressAndHold},
          {0.35, released(), std::nullopt, Case::doubleTapLock},
          {5.0, mods({optionLeft}), Output::stopRecording, Case::idle},
          {5.1, released(), std::nullopt, Case::idle}}},
        {"second tap too late is a new press-and-hold",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, released(), Output::stopRecording},
          {0.2, mods({optionLeft}), Output::startRecording},
          {0.45, released(), Output::stopRecording, Case::idle}}},
        {"Option+A early discards, its release is ignored",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, keys(Key::a, {optionLeft}), Output::discard, Case::idle},
          {0.15, mods({optionLeft}), std::nullopt},
          {0.2, released(), std::nullopt},
          {1.0, mods({optionLeft}), Output::startRecording}}},
        {"Option+A late is ignored, releasing Option stops",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {2.0, keys(Key::a, {optionLeft}), std::nullopt, Case::pressAndHold},
          {2.1, mods({optionLeft}), std::nullopt},
          {2.2, released(), Output::stopRecording}}},
        {"an extra kind early discards",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, mods({optionLeft, shiftLeft}), Output::discard}}},
        {"an extra kind late is ignored",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {2.0, mods({optionLeft, shiftLeft}), std::nullopt, Case::pressAndHold}}},
        {"the other Option key joining is no interruption",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, mods({optionLeft, optionRight}), std::nullopt, Case::pressAndHold},
          {1.0, mods({optionRight}), std::nullopt, Case::pressAndHold},
          {1.1, released(), Output::stopRecording}}},
        {"Escape cancels a recording with Option still held",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.5, keys(Key::escape, {optionLeft}), Output::cancel, Case::idle},
          {0.6, mods({optionLeft}), std::nullopt},
          {0.7, released(), std::nullopt},
          {1.0, mods({optionLeft}), Output::startRecording}}},
        {"Escape while idle only marks the processor dirty",
         optionHotKey,
         0.2,
         false,
         {{0, keys(Key::escape, {}), std::nullopt, Case::idle},
          {0.1, mods({optionLeft}), std::nullopt, Case::idle},
          {0.2, released(), std::nullopt},
          {0.3, mods({optionLeft}), Output::startRecording}}},
        {"Escape cancels a double-tap lock",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, released(), Output::stopRecording},
          {0.2, mods({optionLeft}), Output::startRecording},
          {0.3, released(), std::nullopt, Case::doubleTapLock},
          {3.0, keys(Key::escape, {}), Output::cancel, Case::idle},
          {3.1, released(), std::nullopt}}},
        {"a click within the threshold discards",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, Click{}, Output::discard, Case::idle},
          {0.2, released(), std::nullopt}}},
        {"a click after the threshold is ignored",
         optionHotKey,
         0.2,
         false,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.5, Click{}, std::nullopt, Case::pressAndHold}}},
        {"a long minimum key time stretches the threshold",
         optionHotKey,
         1.5,
         false,
         {{0, mods({optionLeft}), Output::startRecording}, {0.5, Click{}, Output::discard}}},
        {"clicks while idle or locked do nothing",
         optionHotKey,
         0.2,
         false,
         {{0, Click{}, std::nullopt},
          {1, mods({optionLeft}), Output::startRecording},
          {1.1, released(), Output::stopRecording},
          {1.2, mods({optionLeft}), Output::startRecording},
          {1.3, released(), std::nullopt, Case::doubleTapLock},
          {1.4, Click{}, std::nullopt, Case::doubleTapLock}}},
        {"a left-side hotkey ignores the right key and goes dirty",
         {std::nullopt, {optionLeft}},
         0.2,
         false,
         {{0, mods({optionRight}), std::nullopt, Case::idle},
          {0.1, mods({optionRight, optionLeft}), std::nullopt, Case::idle},
          {0.2, released(), std::nullopt},
          {0.3, mods({optionLeft}), Output::startRecording}}},
        {"tap-only mode does not apply without a key",
         optionHotKey,
         0.2,
         true,
         {{0, mods({optionLeft}), Output::startRecording},
          {0.1, released(), Output::stopRecording},
          {0.2, mods({optionLeft}), Output::startRecording},
          {0.35, released(), std::nullopt, Case::doubleTapLock},
          {5.0, mods({optionLeft}), Output::stopRecording, Case::idle}}},
        {"a clock going backwards counts as short",
         optionHotKey,
         0.2,
         false,
         {{5, mods({optionLeft}), Output::startRecording}, {1, Click{}, Output::discard}}},
    };
    for (const auto& scenario : scenarios) {
        run(scenario);
    }
}

const HotKey commandShiftX{Key::x, {Modifier::command, Modifier::shift}};
// The events carry sided modifiers while commandShiftX names only kinds, so these rows also rely
// on a left key matching a hotkey without a side.
const Modifiers commandShift{commandLeft, shiftLeft};
// The hotkey's modifiers plus one that does not belong to it, for the rows where something joins
// in during a recording.
const Modifiers commandShiftOption{commandLeft, shiftLeft, optionLeft};

// A hotkey with a key has a middle band that the modifier-only table lacks. With a minimum of 0.5,
// an extra modifier at 0.2 discards, at 0.7 stops and keeps the recording, and at 1.2 is ignored.
// After that late one, X being up no longer stops anything: mods(commandShift) at 1.3 returns
// nothing, and the recording ends with the full release at 1.6.
TEST(HotKeyProcessorTest, KeyHotKey) {
    // Repeated events for the held chord, at 0.5 and 1.5 in the first row, return nothing.
    // Command+X without Shift leaves the processor clean, so the full chord at 0.1 starts without
    // a release in between. The lock in the last row outlives the full release at 0.4 and ends on
    // the next press of the chord.
    const Scenario scenarios[] = {
        {"hold and release the key",
         commandShiftX,
         0.5,
         false,
         {{-0.2, mods({commandLeft}), std::nullopt},
          {-0.1, mods(commandShift), std::nullopt},
          {0, keys(Key::x, commandShift), Output::startRecording, Case::pressAndHold},
          {0.5, keys(Key::x, commandShift), std::nullopt},
          {1.5, keys(Key::x, commandShift), std::nullopt},
          {2.0, mods(commandShift), Output::stopRecording, Case::idle},
          {2.1, mods({commandLeft}), std::nullopt},
          {2.2, released(), std::nullopt, Case::idle}}},
        {"an extra modifier before the minimum key time discards",
         commandShiftX,
         0.5,
         false,
         {{0, keys(Key::x, commandShift), Output::startRecording},
          {0.2, mods(commandShiftOption), Output::discard, Case::idle}}},
        {"an extra modifier within the first second stops",
         commandShiftX,
         0.5,
         false,
         {{0, keys(Key::x, commandShift), Output::startRecording},
          {0.7, mods(commandShiftOption), Output::stopRecording, Case::idle}}},
        {"a late extra modifier is ignored until everything is released",
         commandShiftX,
         0.5,
         false,
         {{0, keys(Key::x, commandShift), Output::startRecording},
          {1.2, mods(commandShiftOption), std::nullopt, Case::pressAndHold},
          {1.3, mods(commandShift), std::nullopt},
          {1.4, mods(commandShift), std::nullopt},
          {1.5, mods({commandLeft}), std::nullopt},
          {1.6, released(), Output::stopRecording, Case::idle}}},
        {"another key early discards",
         commandShiftX,
         0.5,
         false,
         {{0, keys(Key::x, commandShift), Output::startRecording},
          {0.1, keys(Key::a, commandShift), Output::discard}}},
        {"a chord with a missing modifier neither starts nor marks dirty",
         commandShiftX,
         0.5,
         false,
         {{0, keys(Key::x, {commandLeft}), std::nullopt, Case::idle},
          {0.1, keys(Key::x, commandShift), Output::startRecording}}},
        {"double tap of a key hotkey locks",
         commandShiftX,
         0.1,
         false,
         {{0, keys(Key::x, commandShift), Output::startRecording},
          {0.1, mods(commandShift), Output::stopRecording},
          {0.2, keys(Key::x, commandShift), Output::startRecording},
          {0.3, mods(commandShift), std::nullopt, Case::doubleTapLock},
          {0.4, released(), std::nullopt, Case::doubleTapLock},
          {4.0, keys(Key::x, commandShift), Output::stopRecording, Case::idle}}},
    };
    for (const auto& scenario : scenarios) {
        run(scenario);
    }
}

// In this mode the press of the chord returns nothing and the state stays idle; the recording
// starts, already locked, when everything is released soon enough. X going up at 0.1 with the
// modifiers still down is not yet that release; the one at 0.2 is.
TEST(HotKeyProcessorTest, TapOnlyMode) {
    // A full release 0.5 after the press is too late, and the one at 0.55 shows that the tap is
    // not kept for later. A locked recording ends in two ways: the chord stops it on the press,
    // while another key such as A does nothing when pressed and stops it on the release.
    const Scenario scenarios[] = {
        {"a quick tap starts a locked recording, another key's release stops it",
         commandShiftX,
         0.5,
         true,
         {{0, keys(Key::x, commandShift), std::nullopt, Case::idle},
          {0.05, keys(Key::x, commandShift), std::nullopt, Case::idle},
          {0.1, mods(commandShift), std::nullopt},
          {0.2, released(), Output::startRecording, Case::doubleTapLock},
          {3.0, keys(Key::a, {}), std::nullopt, Case::doubleTapLock},
          {3.1, released(), Output::stopRecording, Case::idle}}},
        {"a slow release starts nothing and forgets the tap",
         commandShiftX,
         0.5,
         true,
         {{0, keys(Key::x, commandShift), std::nullopt},
          {0.1, mods(commandShift), std::nullopt},
          {0.5, released(), std::nullopt, Case::idle},
          {0.55, released(), std::nullopt, Case::idle}}},
        {"pressing the chord again stops the locked recording",
         commandShiftX,
         0.5,
         true,
         {{0, keys(Key::x, commandShift), std::nullopt},
          {0.1, released(), Output::startRecording},
          {2.0, keys(Key::x, commandShift), Output::stopRecording, Case::idle}}},
    };
    for (const auto& scenario : scenarios) {
        run(scenario);
    }
}

// The settings are public fields that can be written between events. Writing them must leave the
// current state alone and take effect from the next event on.
TEST(HotKeyProcessorTest, SettingsChangesApplyToTheNextEventWithoutReset) {
    double time = 0;
    HotKeyProcessor processor([&] { return at(time); }, optionHotKey, false, 0.2);
    EXPECT_EQ(processor.process(mods({optionLeft})), Output::startRecording);
    EXPECT_TRUE(processor.isActive());

    processor.hotkey = HotKey{std::nullopt, {Modifier::control}};
    // This comparison includes the start time, so it would also catch a press that was restarted
    // at the moment of the change.
    EXPECT_EQ(processor.state(), HotKeyProcessor::State::pressAndHold(at(0)));
    time = 0.4;
    // Option is now foreign to the control hotkey; releasing it still ends the recording.
    EXPECT_EQ(processor.process(released()), Output::stopRecording);
    // The tap is remembered by its release at 0.4, not by its press at 0.
    EXPECT_EQ(processor.lastTapAt(), at(0.4));
    EXPECT_FALSE(processor.isActive());

    time = 2;
    // The right Control key starts a recording, which shows that the new hotkey is in force and,
    // having no side, accepts either key.
    EXPECT_EQ(processor.process(mods({Modifier{Kind::control, Side::right}})),
              Output::startRecording);
    // Changed while the press from time 2 is running. The click at 2.8 comes after 0.8 seconds,
    // which is within the new minimum of 1.0 and so discards; under the old 0.2 it would have been
    // ignored.
    processor.minimumKeyTime = 1.0;
    time = 2.8;
    EXPECT_EQ(processor.processMouseClick(), Output::discard);
    // Control is still down after the discard, so the processor has to wait for a release before
    // it may start again.
    EXPECT_TRUE(processor.isDirty());
}

TEST(HotKeyProcessorTest, EveryEscapeIsLoggedWithTheState) {
    // Created before the processor gets its first event, so that both Escape presses fall within
    // the capture.
    LogCapture capture(LogCapture::Output::silenced);
    ScopedPrivateLogging showValues(true);
    double time = 0;
    HotKeyProcessor processor([&] { return at(time); }, optionHotKey, false, 0.2);
    processor.process(keys(Key::escape, {}));
    // Escape while idle has left the processor dirty. Without this release the Option press below
    // would start nothing, and the second line would say idle again.
    processor.process(released());
    processor.process(mods({optionLeft}));
    processor.process(keys(Key::escape, {Modifier::shift}));
    // A key other than Escape, so that the count of two lines below also shows that ordinary keys
    // add none.
    processor.process(keys(Key::a, {}));
    const auto lines = capture.lines("HotKey");
    // ASSERT rather than EXPECT, because indexing a shorter list below would be undefined
    // behaviour.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "ESC pressed while state=idle");
    // The state in the line is the one Escape found, not the one it leaves behind. The clock never
    // moves in this test, so the press started at 0.
    EXPECT_EQ(lines[1], "ESC pressed while state=" +
                            HotKeyProcessor::State::pressAndHold(at(0)).description());
    EXPECT_TRUE(capture.contains(LogLevel::notice, "HotKey", "ESC pressed"));
}

TEST(HotKeyProcessorTest, StateDescriptions) {
    EXPECT_EQ(HotKeyProcessor::State::idle().description(), "idle");
    EXPECT_EQ(HotKeyProcessor::State::doubleTapLock().description(), "doubleTapLock");
    // 12345 milliseconds after the zero point of the clock, which must be printed in seconds with
    // three decimals, as 12.345s.
    const auto start = MonotonicInstant{} + std::chrono::milliseconds(12345);
    EXPECT_EQ(HotKeyProcessor::State::pressAndHold(start).description(),
              "pressAndHold(startTime: 12.345s)");
    // Two holds that began at different times are not equal. The settings test depends on this
    // when it checks that a press was not restarted.
    EXPECT_NE(HotKeyProcessor::State::pressAndHold(start),
              HotKeyProcessor::State::pressAndHold(start + std::chrono::seconds(1)));
}

}  // namespace
}  // namespace dictova
