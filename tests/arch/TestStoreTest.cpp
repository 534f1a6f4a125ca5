// The test store's own failures, caught instead of failing this test.
#include <gtest/gtest.h>

#include <stdexcept>

#include "arch/IssueReporting.h"
#include "arch/TestStore.h"
#include "arch/TimerFeature.h"

namespace dictova {
namespace {

using archtest::TimerFeature;
using archtest::TimerSheetFeature;
using namespace std::chrono_literals;
using Start = TimerFeature::Start;
using Stop = TimerFeature::Stop;
using Tick = TimerFeature::Tick;

// One script for a fresh test store and the messages it must cause, in order. An empty list means
// that the script must run without a report.
struct Case {
    const char* name;
    std::function<void(TestStore<TimerFeature>&)> steps;
    std::vector<std::string> expected;
};

// Expectations are written as changes to the state before the step; the test store compares the
// result with what the reducer made.
const auto running = [](TimerFeature::State& state) { state.isRunning = true; };
const auto stopped = [](TimerFeature::State& state) { state.isRunning = false; };

TEST(TestStoreTest, ReportsEveryStepThatDoesNotGoAsExpected) {
    const std::vector<Case> cases = {
        {"a change nobody expected",
         [](auto& store) {
             // Without a closure the state is expected to stay as it was, but Start sets
             // isRunning.
             store.send(Start{});
             store.send(Stop{}, stopped);
         },
         {"The state changed unexpectedly after sending archtest::TimerFeature::Start\n"
          "  expected: {count 0, running 0}\n"
          "    actual: {count 0, running 1}"}},
        {"another change than the expected one",
         [](auto& store) {
             // The closure yields count 1, running 0, while the reducer yields count 0, running 1.
             store.send(Start{}, [](auto& state) { state.count = 1; });
             // This step adds no second message, so the store goes on from the actual state: from
             // the wrongly expected count 1, the stop would not match the real count 0.
             store.send(Stop{}, stopped);
         },
         {"The state after sending archtest::TimerFeature::Start is not the expected one\n"
          "  expected: {count 1, running 0}\n"
          "    actual: {count 0, running 1}"}},
        {"an action received but never checked",
         [](auto& store) {
             store.send(Start{}, running);
             store.advance(1s);
             // Ends the timer effect, so that the unchecked tick is the one thing left to report
             // when the store goes away.
             store.cancelInFlightEffects();
         },
         {"The store received 1 action(s) that the test did not check: "
          "archtest::TimerFeature::Tick"}},
        {"a new action before the received ones were checked",
         [](auto& store) {
             store.send(Start{}, running);
             store.advance(2s);
             // Both ticks have already run, so the state after the stop is count 2, running 0, and
             // the closure sets both fields to match. The ticks are named once, here, and not
             // again at the end of the store.
             store.send(Stop{}, [](auto& state) {
                 state.isRunning = false;
                 state.count = 2;
             });
         },
         {"Must handle 2 received action(s) before sending archtest::TimerFeature::Stop: "
          "archtest::TimerFeature::Tick, archtest::TimerFeature::Tick"}},
        {"another action than the expected one",
         [](auto& store) {
             store.send(Start{}, running);
             store.advance(1s);
             // The tick is taken although its name does not match, and count 1 is what that tick
             // really did. That is why the stop below needs to change only isRunning.
             store.receive(Stop{}, [](auto& state) { state.count = 1; });
             store.send(Stop{}, stopped);
         },
         {"Received archtest::TimerFeature::Tick instead of archtest::TimerFeature::Stop"}},
        {"an action that never comes",
         [](auto& store) {
             // The receive below waits in real time for an action that cannot come, so a short
             // limit keeps the test quick.
             store.timeout = 50ms;
             store.send(Start{}, running);
             // One millisecond short of the timer's one-second sleep, so no tick is due.
             store.advance(999ms);
             // The count set here is not carried on after the failure: the stop below still
             // matches a state with count 0.
             store.receive(Tick{}, [](auto& state) { state.count = 1; });
             store.send(Stop{}, stopped);
         },
         {"Expected to receive archtest::TimerFeature::Tick, but no action was received"}},
        {"an effect still running at the end",
         [](auto& store) { store.send(Start{}, running); },
         {"1 effect(s) still running at the end of the test; let them finish or cancel them"}},
        {"skipped actions leave their state for the next step",
         [](auto& store) {
             store.send(Start{}, running);
             store.advance(2s);
             // Skipping takes over the state the two ticks left, count 2, running 1, so the stop
             // has only isRunning to change.
             store.skipReceivedActions();
             store.send(Stop{}, stopped);
         },
         {}},
        {"ignored actions count as checked, in the order they came",
         [](auto& store) {
             // Set before the first tick can arrive, so that both ticks fall under it.
             store.ignoreReceived(
                 [](const auto& action) { return std::holds_alternative<Tick>(action); });
             store.send(Start{}, running);
             store.advance(2s);
             // The two ticks' count is already in the state the stop is compared against.
             store.send(Stop{}, stopped);
         },
         {}},
        {"a test that goes as expected",
         [](auto& store) {
             store.send(Start{}, running);
             store.advance(1s);
             store.receive(Tick{}, [](auto& state) { state.count = 1; });
             store.send(Stop{}, stopped);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the block below because the store makes its last reports, on unchecked
        // actions and running effects, when it is destroyed. The messages are read only after
        // that.
        IssueCapture issues;
        {
            TestStore<TimerFeature> store(TimerFeature::State{});
            c.steps(store);
        }
        EXPECT_EQ(issues.messages(), c.expected);
    }
}

TEST(TestStoreTest, NamesChildActionsAndReportsOnesForAnAbsentChild) {
    IssueCapture issues;
    using Timer = TimerSheetFeature::Timer;
    TestStore<TimerSheetFeature> store(TimerSheetFeature::State{});
    // The sheet has no timer yet, so the scope reports the action and the state stays as it was,
    // which is why no change is given.
    store.send(Timer{Start{}});
    store.send(TimerSheetFeature::Present{},
               [](auto& state) { state.timer = TimerFeature::State{}; });
    store.send(Timer{Start{}}, [](auto& state) { state.timer->isRunning = true; });
    store.advance(1s);
    // Names the wrong child action on purpose; the count is the one the real tick leaves. The
    // message shows the parent's wrapper around the child's action.
    store.receive(Timer{Stop{}}, [](auto& state) { state.timer->count = 1; });
    // Dismiss also cancels the timer, so no running effect is reported at the end.
    store.send(TimerSheetFeature::Dismiss{}, [](auto& state) { state.timer.reset(); });
    EXPECT_EQ(issues.messages(),
              (std::vector<std::string>{
                  "The action archtest::TimerFeature::Start of archtest::TimerFeature arrived "
                  "while its state is absent",
                  "Received archtest::TimerSheetFeature::Timer(archtest::TimerFeature::Tick) "
                  "instead of archtest::TimerSheetFeature::Timer(archtest::TimerFeature::Stop)",
              }));
}

// An effect whose client throws: the error is reported, the program goes on.
struct ThrowingFeature {
    struct State {
        // The state has no fields, so all its values are equal and Go needs no expected change.
        bool operator==(const State&) const = default;
    };
    struct Go {};
    using Action = std::variant<Go>;
    static Effect<Action> reduce(State&, const Action&, const Dependencies&) {
        // The throw happens when the effect runs, not in reduce, so the caller of send does not
        // get the exception.
        return Effect<Action>::run([](Send<Action>, std::stop_token) {
            throw std::runtime_error("the microphone is gone");
        });
    }
};

TEST(TestStoreTest, ReportsAnEffectThatThrows) {
    IssueCapture issues;
    {
        TestStore<ThrowingFeature> store(ThrowingFeature::State{});
        // The block ends the store before the messages are read, so whatever it reports up to its
        // end is included.
        store.send(ThrowingFeature::Go{});
    }
    EXPECT_EQ(
        issues.messages(),
        std::vector<std::string>{"An effect ended with an uncaught error: the microphone is gone"});
}

}  // namespace
}  // namespace dictova
