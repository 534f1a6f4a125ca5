// Cooperative cancellation of effects and sleeps. A token is a cheap handle on
// state shared with the CancelSource that cancels it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "arch/Subscription.h"

namespace dictova {

namespace detail {
struct CancelState;
}

class CancelToken {
  public:
    // A token that is never cancelled.
    CancelToken();

    bool isCancelled() const;

    // Runs `onCancel` once when the token is cancelled (at once when it already is),
    // on the cancelling thread. Dropping the subscription stops a later call, but a
    // call already under way may still finish: hold what it touches by shared_ptr.
    [[nodiscard]] Subscription onCancel(std::function<void()> onCancel) const;

    // Blocks up to `timeout`; true when the token was cancelled meanwhile.
    bool waitFor(std::chrono::nanoseconds timeout) const;

  private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<detail::CancelState> state);
    std::shared_ptr<detail::CancelState> state_;
};

class CancelSource {
  public:
    CancelSource();
    CancelToken token() const;
    void cancel() const;
    bool isCancelled() const;
    // True while a token of this source exists (an action an effect posted to the
    // main thread holds one until it is handled).
    bool hasTokens() const;

  private:
    std::shared_ptr<detail::CancelState> state_;
};

}  // namespace dictova
