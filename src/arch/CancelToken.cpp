/*
 * Implements cancellation as one shared state holding a flag and the callbacks still to run.
 * Sources and tokens own that state jointly, while subscriptions refer to it weakly. Cancelling
 * sets the flag, wakes the threads blocked in waitFor and then runs the callbacks on the calling
 * thread.
 */
#include "arch/CancelToken.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

namespace dictova {
namespace detail {

struct CancelState {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    std::uint64_t nextId = 0;
    std::map<std::uint64_t, std::function<void()>> callbacks;

    void cancel() {
        std::map<std::uint64_t, std::function<void()>> toRun;
        {
            std::lock_guard lock(mutex);
            if (cancelled) {
                return;
            }
            cancelled = true;
            // Taking the map in the same locked step as the flag gives each callback a single run:
            // later registrations see the flag, and dropping a subscription now finds nothing to
            // erase.
            toRun.swap(callbacks);
        }
        changed.notify_all();
        // Outside the lock: a callback may take locks of its own that a waiter holds
        // while it unsubscribes.
        for (auto& [id, callback] : toRun) {
            callback();
        }
    }
};

}  // namespace detail

CancelToken::CancelToken() : CancelToken(std::make_shared<detail::CancelState>()) {}
CancelToken::CancelToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}

bool CancelToken::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

Subscription CancelToken::onCancel(std::function<void()> onCancel) const {
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled) {
            id = ++state_->nextId;
            state_->callbacks.emplace(id, std::move(onCancel));
        }
    }
    // Ids start at 1, so 0 means the token was already cancelled and the callback was not moved
    // away.
    if (id == 0) {
        onCancel();
        return {};
    }
    return Subscription([weak = std::weak_ptr(state_), id] {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->callbacks.erase(id);
        }
    });
}

bool CancelToken::waitFor(std::chrono::nanoseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->cancelled; });
}

CancelSource::CancelSource() : state_(std::make_shared<detail::CancelState>()) {}
CancelToken CancelSource::token() const {
    return CancelToken(state_);
}
void CancelSource::cancel() const {
    state_->cancel();
}
bool CancelSource::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

bool CancelSource::hasTokens() const {
    // Weak references held by subscriptions do not count as owners here.
    return state_.use_count() > 1;
}

}  // namespace dictova
