// Holds a fake's caller until the test opens it. The wait counts as idle, so a TestStore does
// not wait for the effect that is held.
#pragma once

#include <condition_variable>
#include <mutex>

#include "arch/IdleWait.h"

namespace dictova::testing {

class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        IdleWait idle;
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace dictova::testing
