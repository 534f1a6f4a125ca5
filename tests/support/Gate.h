// Holds a fake's caller until the test opens it. The wait counts as idle, so a TestStore does
// not wait for the effect that is held; opening ends the idle wait at that very moment, so a
// TestStore never takes the effect that is about to go on for an idle one.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "arch/IdleWait.h"

namespace dictova::testing {

class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        if (open_) {
            return;
        }
        IdleWait idle;
        waiting_.push_back(&idle);
        changed_.wait(lock, [this] { return open_; });
        std::erase(waiting_, &idle);
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
            for (IdleWait* waiter : waiting_) {
                waiter->end();
            }
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<IdleWait*> waiting_;
};

}  // namespace dictova::testing
