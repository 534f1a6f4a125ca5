// Keeps a change callback registered for as long as it lives.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace dictova {

class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) {
            cancel();
        }
    }

  private:
    std::function<void()> cancel_;
};

using SharedSubscription = Subscription;

// The change callbacks of one observable thing, called in the order they were
// added. Callable from any thread; a callback removed while a notification is
// under way is not called after its removal.
template <class... Args>
class Subscribers {
  public:
    [[nodiscard]] Subscription add(std::function<void(Args...)> callback) {
        std::lock_guard lock(state_->mutex);
        const auto id = ++state_->nextId;
        state_->callbacks.emplace(id, std::move(callback));
        return Subscription([weak = std::weak_ptr(state_), id] {
            if (auto state = weak.lock()) {
                std::lock_guard lock(state->mutex);
                state->callbacks.erase(id);
            }
        });
    }

    bool empty() const {
        std::lock_guard lock(state_->mutex);
        return state_->callbacks.empty();
    }

    // Runs outside the lock, so a callback may add or remove subscriptions.
    void notify(const Args&... args) const {
        std::map<std::uint64_t, std::function<void(Args...)>> current;
        {
            std::lock_guard lock(state_->mutex);
            current = state_->callbacks;
        }
        for (auto& [id, callback] : current) {
            bool stillSubscribed = false;
            {
                std::lock_guard lock(state_->mutex);
                stillSubscribed = state_->callbacks.contains(id);
            }
            if (stillSubscribed) {
                callback(args...);
            }
        }
    }

  private:
    struct State {
        std::mutex mutex;
        std::uint64_t nextId = 0;
        std::map<std::uint64_t, std::function<void(Args...)>> callbacks;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace dictova
