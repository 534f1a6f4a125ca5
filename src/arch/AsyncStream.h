#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>

#include "arch/IdleWait.h"

namespace dictova {

// An unbounded stream of values handed out by a client (key events, app activations). The
// producer yields from any thread; one consumer reads with next(). Finishing the stream, or
// dropping the last reference to it, runs its termination action once (the key-event monitor
// removes the stream's handler there). An effect waiting for the next value counts as idle
// for a TestStore until a value or the end arrives.
template <class T>
class AsyncStream {
  public:
    AsyncStream() = default;
    ~AsyncStream() { finish(); }
    AsyncStream(const AsyncStream&) = delete;
    AsyncStream& operator=(const AsyncStream&) = delete;

    // Waits for the next value; none once the stream has finished and is drained, or
    // once `stop` is requested (an effect's cancellation).
    std::optional<T> next(std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        waitLocked(lock, [&](auto& ready) { changed_.wait(lock, stop, ready); });
        return popLocked();
    }
    // Waits at most `timeout`; none when nothing came.
    std::optional<T> next(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        waitLocked(lock, [&](auto& ready) { changed_.wait_for(lock, timeout, ready); });
        return popLocked();
    }

    void yield(T event) {
        {
            std::lock_guard lock(mutex_);
            if (finished_) {
                return;
            }
            buffer_.push_back(std::move(event));
            wakeLocked();
        }
        changed_.notify_all();
    }

    // Ends the stream from any thread; events already buffered can still be read.
    void finish() {
        std::function<void()> onTermination;
        {
            std::lock_guard lock(mutex_);
            if (finished_) {
                return;
            }
            finished_ = true;
            onTermination = std::move(onTermination_);
            wakeLocked();
        }
        changed_.notify_all();
        if (onTermination) {
            onTermination();
        }
    }

    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    void setOnTermination(std::function<void()> action) {
        std::lock_guard lock(mutex_);
        onTermination_ = std::move(action);
    }

  private:
    template <class Wait>
    void waitLocked(std::unique_lock<std::mutex>&, Wait&& wait) {
        auto ready = [&] { return !buffer_.empty() || finished_; };
        if (ready()) {
            return;
        }
        IdleWait idle;
        waiting_ = &idle;
        wait(ready);
        waiting_ = nullptr;
    }

    void wakeLocked() {
        if (waiting_) {
            waiting_->end();
        }
    }

    std::optional<T> popLocked() {
        if (buffer_.empty()) {
            return std::nullopt;
        }
        T event = std::move(buffer_.front());
        buffer_.pop_front();
        return event;
    }

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<T> buffer_;
    bool finished_ = false;
    std::function<void()> onTermination_;
    // The consumer's idle wait while it waits for a value.
    IdleWait* waiting_ = nullptr;
};

}  // namespace dictova
