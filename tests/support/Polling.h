// Waiting in real time for something another thread or process does.
#pragma once

#include <chrono>
#include <thread>

namespace dictova::testing {

// Calls `done` until it holds or `timeout` passes; whether it held. `interval` is the pause
// between calls: longer for checks that start a process or read a file.
template <class Predicate>
bool pollUntil(Predicate&& done, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(interval);
    }
    return true;
}

}  // namespace dictova::testing
