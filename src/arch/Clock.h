// Timers of effects and clients are sleeps on a clock taken from the
// dependencies, so tests can move time by hand (TestClock).
#pragma once

#include <chrono>

#include <stop_token>

namespace dictova {

class Clock {
  public:
    using Duration = std::chrono::nanoseconds;
    // Time since the clock's own origin; only differences mean anything.
    using Instant = std::chrono::nanoseconds;

    virtual ~Clock() = default;
    virtual Instant now() const = 0;
    // Sleeps `duration`; returns false as soon as `stop` is requested, true when the
    // whole duration passed. An effect asleep here counts as idle for a TestStore.
    virtual bool sleep(Duration duration, std::stop_token stop = {}) = 0;
};

// Keeps counting while the machine is suspended (CLOCK_BOOTTIME), so a timer whose
// time passed during suspend fires shortly after resume.
class ContinuousClock final : public Clock {
  public:
    Instant now() const override;
    bool sleep(Duration duration, std::stop_token stop = {}) override;
};

}  // namespace dictova
