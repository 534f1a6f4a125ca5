// A bounded wait for work on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <stdexcept>

#include "core/common/RunWithin.h"

namespace dictova {
namespace {

using namespace std::chrono_literals;

TEST(RunWithin, ATaskThatNeverEndsInTimeDoesNotHoldTheCaller) {
    // The task waits for the caller to have returned, so only a wait that really ends at the
    // limit lets the call come back at all.
    auto callerReturned = std::make_shared<std::latch>(1);
    auto taskEnded = std::make_shared<std::latch>(1);
    const bool inTime = runWithin(50ms, [callerReturned, taskEnded] {
        callerReturned->wait();
        taskEnded->count_down();
    });
    EXPECT_FALSE(inTime);
    callerReturned->count_down();
    taskEnded->wait();
}

TEST(RunWithin, ATaskThatEndsOrThrowsInTimeCounts) {
    std::atomic<bool> ran = false;
    EXPECT_TRUE(runWithin(30s, [&ran] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(runWithin(30s, [] { throw std::runtime_error("device gone"); }));
}

}  // namespace
}  // namespace dictova
