/*
 * Runs a real store against a main executor that the test pumps by hand and a test clock that it
 * advances. An action goes in through send, its effect sleeps on the clock, and what the effect
 * sends back waits in the executor until runPending lets it reach the state and the subscribers.
 * The child-store test goes through a scope instead, and the last test sends from a second thread.
 */
#include "arch/Store.h"

#include <gtest/gtest.h>

#include <thread>

#include "arch/IssueReporting.h"
#include "arch/TestClock.h"
#include "arch/TimerFeature.h"

namespace dictova {
namespace {

using archtest::StopwatchFeature;
using archtest::TimerFeature;
using namespace std::chrono_literals;

class StoreTest : public ::testing::Test {
  protected:
    std::shared_ptr<ManualMainExecutor> main_ = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<TestClock> clock_ = std::make_shared<TestClock>();
    Dependencies dependencies() {
        auto dependencies = Dependencies::test();
        dependencies.setClock(clock_);
        return dependencies;
    }
};

TEST_F(StoreTest, EffectsReportBackOnTheMainThreadAndViewsHearOfIt) {
    Store<TimerFeature> store(TimerFeature::State{}, dependencies(), main_);
    std::vector<int> seen;
    auto subscription =
        store.subscribe([&](const TimerFeature::State& state) { seen.push_back(state.count); });

    store.send(TimerFeature::Start{});
    // The effect reaches its sleep in its own time. Advancing before that would start its second
    // later than the test counts on, and no tick would come.
    ASSERT_TRUE(clock_->waitForSleepers(1));
    clock_->advance(1s);
    ASSERT_TRUE(clock_->waitForSleepers(1));  // asleep again, so the tick is posted
    EXPECT_EQ(store.state().count, 0) << "nothing changes before the main thread runs";
    main_->runPending();
    EXPECT_EQ(store.state().count, 1);
    // Start changes only isRunning, so its notification still carries count 0; the tick brings 1.
    EXPECT_EQ(seen, (std::vector<int>{0, 1}));

    subscription.cancel();
    store.send(TimerFeature::Stop{});
    // Stop does change the state, but the cancelled subscription adds no third entry.
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(StoreTest, AChildStoreReadsAndSendsThroughItsParent) {
    Store<StopwatchFeature> stopwatch(StopwatchFeature::State{}, dependencies(), main_);
    Store<TimerFeature> timer = stopwatch.scope(StopwatchFeature::timerScope());
    int changes = 0;
    auto subscription = timer.subscribe([&](const TimerFeature::State&) { ++changes; });

    timer.send(TimerFeature::Start{});
    EXPECT_TRUE(stopwatch.state().timer.isRunning);
    EXPECT_TRUE(timer.state().isRunning);
    for (int lap = 0; lap < 3; ++lap) {
        stopwatch.send(StopwatchFeature::Lap{});
    }
    EXPECT_FALSE(timer.state().isRunning) << "the third lap stopped the timer";
    // Four matches one call per send, the start and three laps. Laps one and two count although
    // they leave the timer's own state as it was.
    EXPECT_EQ(changes, 4);
}

TEST_F(StoreTest, ASendOffTheMainThreadIsReported) {
    Store<TimerFeature> store(TimerFeature::State{}, dependencies(), main_);
    IssueCapture issues;
    std::thread([&] { store.send(TimerFeature::Tick{}); }).join();
    EXPECT_EQ(issues.messages(),
              std::vector<std::string>{
                  "A store handled archtest::TimerFeature::Tick off the main thread"});
}

}  // namespace
}  // namespace dictova
