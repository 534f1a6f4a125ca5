// Opens once and stays open: one thread waits until another says that something has happened
// (a recording has started, a download has returned), or until the waiter is cancelled.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace dictova {

class OneShotLatch {
  public:
    void open() {
        {
            std::lock_guard lock(mutex_);
            isOpen_ = true;
        }
        opened_.notify_all();
    }

    // True once open; false when `stop` was requested first.
    bool wait(std::stop_token stop) {
        std::unique_lock lock(mutex_);
        return opened_.wait(lock, stop, [this] { return isOpen_; });
    }
    // The same, giving up (false) after `limit` too.
    bool waitFor(std::chrono::milliseconds limit, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        return opened_.wait_for(lock, stop, limit, [this] { return isOpen_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any opened_;
    bool isOpen_ = false;
};

}  // namespace dictova
