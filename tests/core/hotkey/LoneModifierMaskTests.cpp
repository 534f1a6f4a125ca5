// Which presses of the hotkey get a mask tap, traced through every row of the hotkey state
// machine: the processor runs on a scripted clock and a fake key layer plays the part of the
// X server (it taps only while the hotkey's modifier is down, after the request's delay, and
// asks the request whether it is still due).
#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "core/hotkey/LoneModifierMask.h"
#include "core/hotkey/ScriptedKeys.h"
#include "core/log/DictovaLog.h"

namespace dictova {
namespace {

using Kind = Modifier::Kind;
using Side = Modifier::Side;
using Output = HotKeyProcessor::Output;
using namespace testing;  // the words of the tables: at, Click, optionLeft, released, ...

// The kinds alone, for the hotkey; the set below has the sided keys that the events report as
// held.
const Modifiers commandShift{Modifier::command, Modifier::shift};
const Modifiers commandShiftLeft{{Kind::command, Side::left}, shiftLeft};

const HotKey option{std::nullopt, Modifiers{Modifier::option}};
const HotKey commandShiftX{Key::x, commandShift};

// Has no column for the state: the outputs, together with the times of the taps, show whether a
// row went the way its gesture says.
struct Step {
    double time;
    std::variant<KeyEvent, Click> input;
    std::optional<Output> output;
};

// Without a key this stands for a modifier going down or up, and also for a key being let go while
// the modifiers stay down.
KeyEvent held(Modifiers modifiers) {
    return KeyEvent{std::nullopt, std::move(modifiers)};
}
KeyEvent pressed(Key key, Modifiers modifiers = {}) {
    return KeyEvent{key, std::move(modifiers)};
}

// Stands in for the key layer: a tap goes out only while a modifier of the request's kinds is
// down, a delayed one only if it is still due then, and a newer request replaces a waiting one.
class FakeKeyLayer {
  public:
    // When each tap went out, in seconds and in order; for a delayed tap this is the time it was
    // due.
    std::vector<double> taps;

    void request(double now, MaskTapRequest request) {
        // Dropped even when the new request is immediate. With Option down at 0.0 a tap waits for
        // 0.3; Escape at 0.1 asks for one at once, and the row expects only 0.1, not 0.1 and 0.3.
        pending_.reset();
        const double delay = std::chrono::duration<double>(request.delay).count();
        // An immediate request goes out without asking stillDue; only the held modifiers decide.
        if (delay <= 0) {
            tapIfHeld(now, request);
        } else {
            pending_ = Pending{now + delay, std::move(request)};
        }
    }
    // Call it before the next event reaches the processor, because stillDue has to see the state
    // as it was when the tap fell due. A tap due exactly at the given time still goes out.
    void advanceTo(double time) {
        if (pending_ && pending_->due <= time) {
            const Pending pending = std::move(*pending_);
            // Cleared before the check runs, so a request gets one chance: if it is no longer due,
            // it is gone.
            pending_.reset();
            // A request without a check counts as due.
            if (!pending.request.stillDue || pending.request.stillDue()) {
                // Recorded at its due time, not at the time advanced to: a press at 0.0 released
                // at 1.0 gives 0.3, although this runs only when the step at 1.0 arrives.
                tapIfHeld(pending.due, pending.request);
            }
        }
    }
    // The whole set held after the latest key event. trace() keeps it up to date; this class never
    // changes it.
    Modifiers down;

  private:
    struct Pending {
        double due;
        MaskTapRequest request;
    };
    // Compares kinds, so either Option key will do, and returns at the first match so that several
    // held modifiers still give one tap.
    void tapIfHeld(double time, const MaskTapRequest& request) {
        for (const Modifier& modifier : request.modifiers.modifiers()) {
            if (down.containsKind(modifier.kind)) {
                taps.push_back(time);
                return;
            }
        }
    }
    std::optional<Pending> pending_;
};

// A gesture with the outputs it must give and the exact list of taps; an empty list demands that
// none goes out.
struct Row {
    const char* row;
    const char* gesture;
    HotKey hotkey;
    std::vector<Step> steps;
    std::vector<double> taps;
    // Last and with a default, so that only the rows for tap-only mode have to spell it out.
    bool useDoubleTapOnly = false;
};

// Plays one row on a fresh processor and key layer. Each step has a fixed order: let a waiting tap
// fall due, move the clock, process the event, update the held modifiers, then pass on any new
// request.
void trace(const Row& row) {
    SCOPED_TRACE(std::string(row.row) + ": " + row.gesture);
    double time = 0;
    auto processor = std::make_shared<HotKeyProcessor>([&time] { return at(time); }, row.hotkey,
                                                       row.useDoubleTapOnly, 0.2);
    FakeKeyLayer keyLayer;
    for (std::size_t index = 0; index < row.steps.size(); ++index) {
        const Step& step = row.steps[index];
        SCOPED_TRACE("step " + std::to_string(index + 1));
        // Comes before the event is processed: otherwise the release at 1.0 would already have
        // ended the hold, and the tap due at 0.3 would be dropped.
        keyLayer.advanceTo(step.time);
        time = step.time;
        if (std::holds_alternative<Click>(step.input)) {
            EXPECT_EQ(processor->processMouseClick(), step.output);
            // A click makes no request and changes no held modifiers, but a waiting tap stays in
            // place. After the click that discards at 0.1, it is stillDue that has to turn down
            // the tap due at 0.3.
            continue;
        }
        const KeyEvent& event = std::get<KeyEvent>(step.input);
        // A copy taken before process() changes the state; maskTapAfterStep needs both sides of
        // the step.
        const HotKeyProcessor::State before = processor->state();
        const auto output = processor->process(event);
        EXPECT_EQ(output, step.output);
        // Must be set before the request is made. When a press at 2.0 stops a locked recording,
        // the set still left from the last release is empty, and an immediate tap would find
        // nothing held.
        keyLayer.down = event.modifiers;
        if (auto request = maskTapAfterStep(processor, before, event, output)) {
            keyLayer.request(step.time, std::move(*request));
        }
    }
    // Runs well past the last step, so that a tap still waiting there either goes out or is turned
    // down by its check instead of being left unseen.
    keyLayer.advanceTo(row.steps.back().time + 10);
    // Exact equality of doubles works here because each expected time is a step's own time or a
    // press at 0.0 plus the delay.
    EXPECT_EQ(keyLayer.taps, row.taps);
}

// A hold asks for a tap 0.3 after the press. Escape during a hold and the press that ends a locked
// recording ask for one at once, and the tap goes out only if Option is down at that moment.
TEST(LoneModifierMask, ModifierOnlyHotkeyThroughEveryRow) {
    const auto start = Output::startRecording;
    const auto stop = Output::stopRecording;
    // Two quick taps: the second release locks the recording on.
    const std::vector<Step> lock{{0.0, held({optionLeft}), start},
                                 {0.1, released(), stop},
                                 {0.2, held({optionLeft}), start},
                                 {0.3, released(), std::nullopt}};
    // Appends steps to the lock, which ends at 0.3, so their times start later. The lock itself
    // gives no tap: the second press at 0.2 replaces the request of the first, and its own, due at
    // 0.5, is void after the release at 0.3.
    auto locked = [&](std::vector<Step> then) {
        std::vector<Step> steps = lock;
        steps.insert(steps.end(), then.begin(), then.end());
        return steps;
    };
    const Row rows[] = {
        {"M4",
         "held past the hold threshold: one tap once it is held that long",
         option,
         {{0.0, held({optionLeft}), start}, {1.0, released(), stop}},
         {0.3}},
        {"N2",
         "a short tap starts nothing and keeps its own meaning",
         option,
         {{0.0, held({optionLeft}), start}, {0.1, released(), stop}},
         {}},
        {"M1",
         "the other Option key joining in changes nothing",
         option,
         {{0.0, held({optionLeft}), start},
          {0.1, held({optionLeft, optionRight}), std::nullopt},
          {1.0, released(), stop}},
         {0.3}},
        {"N1", "the taps of a double-tap lock were released: none", option, lock, {}},
        {"M2",
         "the press that stops a locked recording: at once",
         option,
         locked({{2.0, held({optionLeft}), stop}, {2.1, released(), std::nullopt}}),
         {2.0}},
        {"K1",
         "Escape while the hold is still undecided: at once, in place of the hold tap",
         option,
         {{0.0, held({optionLeft}), start},
          {0.1, pressed(Key::escape, {optionLeft}), Output::cancel}},
         {0.1}},
        {"K1",
         "Escape after the hold tap went out: no second one",
         option,
         {{0.0, held({optionLeft}), start},
          {0.5, pressed(Key::escape, {optionLeft}), Output::cancel}},
         {0.3}},
        {"K1",
         "Escape in the lock while Option is held",
         option,
         locked({{2.0, held({shiftLeft, optionLeft}), std::nullopt},
                 {2.1, pressed(Key::escape, {shiftLeft, optionLeft}), Output::cancel}}),
         {2.1}},
        {"K1",
         "bare Escape in the lock: Option is up, nothing to mask",
         option,
         locked({{2.0, pressed(Key::escape), Output::cancel}}),
         {}},
        {"K2",
         "Escape while idle goes on as a key and starts nothing",
         option,
         {{0.0, pressed(Key::escape), std::nullopt}},
         {}},
        {"F, K3, K4, K5",
         "Option+Shift as a shortcut neither starts nor taps",
         option,
         {{0.0, held({shiftLeft, optionLeft}), std::nullopt},
          {0.1, pressed(Key::a, {shiftLeft, optionLeft}), std::nullopt},
          {0.2, held({optionLeft}), std::nullopt},
          {0.3, released(), std::nullopt}},
         {}},
        {"N6",
         "another key after the hold threshold: the tap went out before it",
         option,
         {{0.0, held({optionLeft}), start},
          {0.5, pressed(Key::a, {optionLeft}), std::nullopt},
          {1.0, released(), stop}},
         {0.3}},
        {"N7",
         "another key in the first moment is a shortcut: discarded, none",
         option,
         {{0.0, held({optionLeft}), start},
          {0.1, pressed(Key::a, {optionLeft}), Output::discard},
          {1.0, released(), std::nullopt}},
         {}},
        {"N8", "releases while idle", option, {{0.0, released(), std::nullopt}}, {}},
        {"N12",
         "another key in the lock",
         option,
         locked({{2.0, pressed(Key::a), std::nullopt}}),
         {}},
        {"C2", "a click while idle", option, {{0.0, Click{}, std::nullopt}}, {}},
        {"C3",
         "a click in the first moment (Option+click): discarded, none",
         option,
         {{0.0, held({optionLeft}), start}, {0.1, Click{}, Output::discard}},
         {}},
        {"C4",
         "a click after the hold threshold",
         option,
         {{0.0, held({optionLeft}), start}, {0.5, Click{}, std::nullopt}, {1.0, released(), stop}},
         {0.3}},
    };
    for (const Row& row : rows) {
        trace(row);
    }
}

// A hotkey with a key is grabbed, so the application never sees its chord: never a tap.
TEST(LoneModifierMask, KeyHotkeyRowsNeverTap) {
    const auto start = Output::startRecording;
    const auto stop = Output::stopRecording;
    // Serves as the press and, when it comes again during the hold, as a repeat that must return
    // nothing.
    const auto x = pressed(Key::x, commandShiftLeft);
    const Row rows[] = {
        {"M4, M1, N2",
         "held and released",
         commandShiftX,
         {{0.0, x, start}, {0.5, x, std::nullopt}, {1.5, held(commandShiftLeft), stop}},
         {}},
        {"N3",
         "another key after a second",
         commandShiftX,
         {{0.0, x, start}, {1.5, pressed(Key::a, commandShiftLeft), std::nullopt}},
         {}},
        {"N4",
         "another key at once",
         commandShiftX,
         {{0.0, x, start}, {0.1, pressed(Key::a, commandShiftLeft), Output::discard}},
         {}},
        {"N5",
         "another key within the second",
         commandShiftX,
         {{0.0, x, start}, {0.5, pressed(Key::a, commandShiftLeft), stop}},
         {}},
        {"N1, M2",
         "double-tap lock and the press that stops it",
         commandShiftX,
         {{0.0, x, start},
          {0.1, held(commandShiftLeft), stop},
          {0.2, x, start},
          {0.3, held(commandShiftLeft), std::nullopt},
          {2.0, x, stop}},
         {}},
        {"C1", "a click", commandShiftX, {{0.0, x, start}, {0.1, Click{}, std::nullopt}}, {}},
        {"M3, N9, N10, N13",
         "tap-only mode locks and stops",
         commandShiftX,
         {{0.0, released(), std::nullopt},
          {0.1, x, std::nullopt},
          {0.2, released(), start},
          {1.0, released(), stop}},
         {},
         true},
        {"N11",
         "tap-only release too late",
         commandShiftX,
         {{0.0, x, std::nullopt}, {0.5, released(), std::nullopt}},
         {},
         true},
    };
    for (const Row& row : rows) {
        trace(row);
    }
}

// A request hands its check to the key layer; it must follow the processor, not a copy of it.
TEST(LoneModifierMask, HoldTapIsDueOnlyWhileThatSamePressIsHeld) {
    double time = 0;
    auto processor =
        std::make_shared<HotKeyProcessor>([&time] { return at(time); }, option, false, 0.5);
    const auto before = processor->state();
    const auto output = processor->process(held({optionLeft}));
    auto request = maskTapAfterStep(processor, before, held({optionLeft}), output);
    // Stops the test here if there is no request, since the lines below dereference it.
    ASSERT_TRUE(request);
    // The hold threshold follows minimumKeyTime when it is the longer one.
    EXPECT_EQ(request->delay, std::chrono::milliseconds(500));
    EXPECT_EQ(request->modifiers, option.modifiers);
    EXPECT_TRUE(request->stillDue());

    // Released and pressed again: a new press, which the old request must not stand for.
    time = 0.1;
    processor->process(released());
    // Long enough after the release for this to be a plain new press and not part of a double tap.
    time = 2.0;
    processor->process(held({optionLeft}));
    // The processor is in a hold again, but one that began at 2.0 instead of 0, so a check that
    // looked only at the kind of state would wrongly say yes.
    EXPECT_FALSE(request->stillDue());

    // Gives up the test's own pointer. The key layer may keep a request for longer than the
    // processor lives, so the check must still be callable then and answer no.
    processor.reset();
    EXPECT_FALSE(request->stillDue());
}

}  // namespace
}  // namespace dictova
