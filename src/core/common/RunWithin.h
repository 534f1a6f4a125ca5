// Work that must not hold its caller past a limit, such as a clean-up at quit: a hung device
// must not keep the program from writing the user's documents and ending.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace dictova {

// Runs `task` on a thread of its own and waits at most `limit` for it. True when it returned
// (or threw) in time. Otherwise the caller moves on and the task goes on alone, detached:
// it must own what it uses (capture by value, shared pointers).
inline bool runWithin(std::chrono::milliseconds limit, std::function<void()> task) {
    // The promise is shared so that a task finishing after the caller left still has it.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, task = std::move(task)] {
        try {
            task();
        } catch (...) {
            // The caller only asked whether the task ended; how is its own business.
        }
        done->set_value();
    }).detach();
    return finished.wait_for(limit) == std::future_status::ready;
}

}  // namespace dictova
