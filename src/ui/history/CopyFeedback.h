// The "Copied" confirmation of a row's copy button: shown at every press and hidden 1.5
// seconds after the newest one, so an earlier press never hides the confirmation of a later.
#pragma once

#include <chrono>
#include <optional>

namespace dictova {

class CopyFeedback {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds shownFor{1500};

    void press(Clock::time_point now) { hideAt_ = now + shownFor; }
    bool isShown(Clock::time_point now) const { return hideAt_ && now < *hideAt_; }
    // How long until the confirmation hides; none when it is not shown.
    std::optional<std::chrono::milliseconds> remaining(Clock::time_point now) const {
        if (!isShown(now)) {
            return std::nullopt;
        }
        return std::chrono::ceil<std::chrono::milliseconds>(*hideAt_ - now);
    }

  private:
    std::optional<Clock::time_point> hideAt_;
};

}  // namespace dictova
