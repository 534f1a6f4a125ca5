// A clock whose time moves only when a test says so.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "arch/Clock.h"

namespace dictova {

class TestClock final : public Clock {
  public:
    explicit TestClock(Instant start = Instant::zero());

    Instant now() const override;
    bool sleep(Duration duration, std::stop_token stop = {}) override;

    // Moves time forward by `duration`, waking sleepers in deadline order. After each
    // wake the settle hook runs, so a sleeper that sleeps again within the span wakes
    // again: a repeating one-second timer fires three times in advance(3 s).
    void advance(Duration duration);

    // Threads currently asleep on this clock.
    std::size_t sleeperCount() const;
    // Waits (in real time, up to `timeout`) until at least `count` threads sleep here.
    bool waitForSleepers(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(1)) const;

    // Runs after each wake of advance(), once the woken threads have left sleep();
    // it lets them reach their next stop before time moves on (TestStore installs it).
    void setSettleHook(std::function<void()> hook);

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace dictova
