#pragma once

#include <chrono>
#include <functional>

namespace dictova {

// Hotkey timing is measured on a monotonic clock: a wall-clock jump (NTP, a manual change, a
// resume from suspend) must never turn a held key into a double tap or a long hold.
using MonotonicInstant = std::chrono::steady_clock::time_point;
using MonotonicNow = std::function<MonotonicInstant()>;

inline double secondsBetween(MonotonicInstant from, MonotonicInstant to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace dictova
