// Work that must run one piece at a time, after the caller has moved on: the recorder's media
// steps after a start, the sound effects' plays. One thread of its own, started on first use.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace dictova {

class SerialQueue {
  public:
    SerialQueue() : state_(std::make_shared<State>()) {}
    // Runs what is queued, then ends the thread. When the last job itself drops the queue's
    // owner, the thread finishes on its own instead of waiting for itself.
    ~SerialQueue() {
        {
            std::lock_guard lock(state_->mutex);
            state_->stopping = true;
        }
        state_->changed.notify_all();
        if (!thread_.joinable()) {
            return;
        }
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(state_->mutex);
            state_->jobs.push_back(std::move(job));
            if (!thread_.joinable()) {
                thread_ = std::thread([state = state_] { run(*state); });
            }
        }
        state_->changed.notify_all();
    }

    // Waits until everything posted before this call has run. Not from a job.
    void waitUntilIdle() {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->jobs.empty() && !state_->busy; });
    }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> jobs;
        bool busy = false;
        bool stopping = false;
    };

    static void run(State& state) {
        std::unique_lock lock(state.mutex);
        for (;;) {
            state.changed.wait(lock, [&] { return !state.jobs.empty() || state.stopping; });
            if (state.jobs.empty()) {
                return;
            }
            auto job = std::move(state.jobs.front());
            state.jobs.pop_front();
            state.busy = true;
            lock.unlock();
            try {
                job();
            } catch (...) {
                // A job reports its own failures; one that escapes must not end the queue.
            }
            job = nullptr;  // what the job held goes before the queue counts as idle
            lock.lock();
            state.busy = false;
            state.changed.notify_all();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace dictova
