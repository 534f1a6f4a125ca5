/*
 * Checks the promise both clocks share: sleep returns true when its time has passed and false when
 * its stop token ended it. The real clock is measured against wall time while a second thread
 * cancels, and the manual one is moved with advance while two asynchronous sleeps wait on it.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "arch/Clock.h"
#include "arch/TestClock.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

TEST(ClockTest, AContinuousSleepEndsAtItsTimeOrAtCancellation) {
    ContinuousClock clock;
    const auto start = clock.now();
    EXPECT_TRUE(clock.sleep(20ms));
    EXPECT_GE(clock.now() - start, 20ms);

    std::stop_source source;
    std::thread canceller([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    const auto before = std::chrono::steady_clock::now();
    // The 60 s sleep has to end through the stop after about 20 ms; the 5 s limit leaves room for
    // a slow machine.
    EXPECT_FALSE(clock.sleep(60s, source.get_token()));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    canceller.join();
    EXPECT_FALSE(clock.sleep(1ms, source.get_token())) << "a stopped token does not sleep again";
}

TEST(ClockTest, ATestSleepEndsOnlyWhenTimeIsMovedOrItIsCancelled) {
    TestClock clock;
    std::stop_source source;
    auto first = std::async(std::launch::async, [&] { return clock.sleep(2s); });
    auto second =
        std::async(std::launch::async, [&] { return clock.sleep(5s, source.get_token()); });
    // Both sleeps have to be waiting before time moves, or one that started late could count its
    // duration from the later time.
    ASSERT_TRUE(clock.waitForSleepers(2));

    clock.advance(1999ms);
    // At 1999 ms the sleep of 2 s is still one millisecond short. The next advance ends it, while
    // the sleep of 5 s stays until the stop.
    EXPECT_EQ(first.wait_for(20ms), std::future_status::timeout);
    clock.advance(1ms);
    EXPECT_TRUE(first.get());
    EXPECT_EQ(clock.now(), Clock::Instant(2s));

    source.request_stop();
    EXPECT_FALSE(second.get());
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

}  // namespace
}  // namespace dictova
