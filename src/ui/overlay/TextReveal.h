// Shows a text one character at a time: how many characters stand at a given moment.
#pragma once

#include <chrono>
#include <cstddef>

namespace dictova {

class TextReveal {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds defaultInterval{30};

    explicit TextReveal(std::chrono::milliseconds interval = defaultInterval)
        : interval_(interval) {}

    // A new text starts again from its first character (all at once under reduced motion).
    void start(std::size_t characterCount, bool reduceMotion, Clock::time_point now) {
        count_ = characterCount;
        reduceMotion_ = reduceMotion;
        startedAt_ = now;
    }

    std::size_t revealedCount(Clock::time_point now) const {
        if (reduceMotion_ || count_ == 0)
            return count_;
        if (now <= startedAt_)
            return 0;
        const auto steps = static_cast<std::size_t>((now - startedAt_) / interval_);
        return steps < count_ ? steps : count_;
    }

    bool isComplete(Clock::time_point now) const { return revealedCount(now) >= count_; }

  private:
    std::chrono::milliseconds interval_;
    std::size_t count_ = 0;
    bool reduceMotion_ = false;
    Clock::time_point startedAt_{};
};

}  // namespace dictova
