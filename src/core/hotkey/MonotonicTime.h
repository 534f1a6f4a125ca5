#pragma once

#include <chrono>
#include <functional>

namespace dictova {

// Hotkey timing is measured on a monotonic clock: a wall-clock jump (NTP, a manual change, a
// resume from suspend) must never turn a held key into a double tap or a long hold. An instant
// is the time since the clock's own origin, as the application's continuous clock gives it.
using MonotonicInstant = std::chrono::nanoseconds;
using MonotonicNow = std::function<MonotonicInstant()>;

inline double secondsBetween(MonotonicInstant from, MonotonicInstant to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace dictova
