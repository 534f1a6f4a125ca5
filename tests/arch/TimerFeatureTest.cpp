/*
 * Runs the example features through the test store, where each change of state is spelled out and
 * each action sent by an effect is received in turn. Time passes only through advance, so a test
 * states exactly when a tick is due. The last advance in a test, where there is one, gives a timer
 * that failed to stop the chance to send a tick, which the store would then report as unchecked.
 */
#include <gtest/gtest.h>

#include "arch/TestStore.h"
#include "arch/TimerFeature.h"

namespace dictova {
namespace {

using archtest::StopwatchFeature;
using archtest::TimerFeature;
using archtest::TimerSheetFeature;
using namespace std::chrono_literals;

TEST(TimerFeatureTest, CountsWhileRunningAndStopsOnStop) {
    TestStore<TimerFeature> store(TimerFeature::State{});
    store.send(TimerFeature::Start{}, [](auto& state) { state.isRunning = true; });
    store.advance(3s);
    // The three ticks are waiting already, but each receive is compared with the state after its
    // own tick, so count goes 1, 2, 3.
    for (int expected = 1; expected <= 3; ++expected) {
        store.receive(TimerFeature::Tick{}, [&](auto& state) { state.count = expected; });
    }
    // Half a second into the fourth: no tick is due, and the stop finds nothing left to check.
    store.advance(500ms);
    store.send(TimerFeature::Stop{}, [](auto& state) { state.isRunning = false; });
    store.advance(10s);  // nothing more arrives
}

TEST(TimerFeatureTest, StartingAgainReplacesTheRunningTimer) {
    TestStore<TimerFeature> store(TimerFeature::State{});
    store.send(TimerFeature::Start{}, [](auto& state) { state.isRunning = true; });
    store.advance(600ms);
    store.send(TimerFeature::Start{});  // restarts the second from here
    // Now at 1200 ms. The first timer would have ticked at 1000 ms; the second is due at 600 +
    // 1000 = 1600 ms, which the next advance reaches.
    store.advance(600ms);
    store.advance(400ms);
    store.receive(TimerFeature::Tick{}, [](auto& state) { state.count = 1; });
    store.send(TimerFeature::Stop{}, [](auto& state) { state.isRunning = false; });

    // Restarting keeps the count of 1, so the next tick makes it 2.
    store.send(TimerFeature::Start{}, [](auto& state) { state.isRunning = true; });
    store.advance(1s);
    // This form names only the type of the action, with no value to compare.
    store.receive<TimerFeature::Tick>([](auto& state) { state.count = 2; });
    store.send(TimerFeature::Stop{}, [](auto& state) { state.isRunning = false; });
}

TEST(TimerFeatureTest, AParentRunsItsChildThroughItsScope) {
    TestStore<StopwatchFeature> store(StopwatchFeature::State{});
    using Timer = StopwatchFeature::Timer;
    store.send(Timer{TimerFeature::Start{}}, [](auto& state) { state.timer.isRunning = true; });
    store.advance(1s);
    store.receive(Timer{TimerFeature::Tick{}}, [](auto& state) { state.timer.count = 1; });
    store.send(StopwatchFeature::Lap{}, [](auto& state) { state.laps = 1; });
    store.send(StopwatchFeature::Lap{}, [](auto& state) { state.laps = 2; });
    store.send(StopwatchFeature::Lap{}, [](auto& state) { state.laps = 3; });
    // The third lap's stop comes from an effect, so it is received as an action of its own and is
    // not part of that lap's change.
    store.receive(Timer{TimerFeature::Stop{}}, [](auto& state) { state.timer.isRunning = false; });
    store.advance(5s);
}

TEST(TimerFeatureTest, APresentedChildEndsWithItsParentDismissingIt) {
    TestStore<TimerSheetFeature> store(TimerSheetFeature::State{});
    using Timer = TimerSheetFeature::Timer;
    store.send(TimerSheetFeature::Present{},
               [](auto& state) { state.timer = TimerFeature::State{}; });
    store.send(Timer{TimerFeature::Start{}}, [](auto& state) { state.timer->isRunning = true; });
    store.advance(1s);
    store.receive(Timer{TimerFeature::Tick{}}, [](auto& state) { state.timer->count = 1; });
    store.send(TimerSheetFeature::Dismiss{}, [](auto& state) { state.timer.reset(); });
    // A tick after the dismissal would find no child state and be reported.
    store.advance(5s);
}

}  // namespace
}  // namespace dictova
