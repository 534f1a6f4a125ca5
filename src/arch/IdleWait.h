// How a TestStore knows that the effects it started have nothing to do until the
// test acts: an effect's thread is idle while it sleeps on a clock, waits for the
// next value of a stream or waits for its cancellation. Whoever wakes it (the test
// clock moving on, a value yielded to the stream) ends the idle wait at that very
// moment, so a TestStore never takes an effect that is about to act for an idle one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace dictova {

namespace detail {

struct EffectActivity {
    std::atomic<int> idleWaits{0};
    bool isIdle() const { return idleWaits.load() > 0; }
};

// The effect whose body runs on this thread; null on every other thread.
inline thread_local EffectActivity* currentEffect = nullptr;

}  // namespace detail

// Marks the effect of the calling thread idle while it lives or until end() is
// called, from any thread. Outside an effect it does nothing.
class IdleWait {
  public:
    IdleWait() : activity_(detail::currentEffect) {
        if (activity_) {
            ++activity_->idleWaits;
        }
    }
    ~IdleWait() { end(); }
    IdleWait(const IdleWait&) = delete;
    IdleWait& operator=(const IdleWait&) = delete;

    void end() {
        if (activity_ && !ended_.exchange(true)) {
            --activity_->idleWaits;
        }
    }

  private:
    detail::EffectActivity* activity_;
    std::atomic<bool> ended_{false};
};

// Blocks until `stop` is requested: the tail of an effect that keeps a subscription
// (to a shared value, to key events) for as long as it is not cancelled.
inline void waitUntilCancelled(std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any cancelled;
    std::unique_lock lock(mutex);
    IdleWait idle;
    cancelled.wait(lock, stop, [] { return false; });
}

}  // namespace dictova
