// Keeps a change callback registered for as long as it lives.
#pragma once

#include <functional>
#include <utility>

namespace dictova {

// Holds a callback that this object runs at most once, on cancel(), on destruction or when another
// subscription is assigned over it. Moving hands the callback on, and an empty subscription does
// nothing.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    // A moved-from std::function may still hold its target, so the exchange empties it explicitly.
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

}  // namespace dictova
