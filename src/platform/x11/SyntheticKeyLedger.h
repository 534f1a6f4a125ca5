#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace dictova {

// The key events this process posts through XTest, until the key monitor sees them come back.
// The monitor drops what it finds here, so a paste, a typed text or a mask tap is never taken
// for a key the user pressed. An entry the server never echoes (a press of a modifier that is
// already down is dropped) is forgotten after a second.
class SyntheticKeyLedger {
  public:
    static SyntheticKeyLedger& shared();

    // Called just before the event is posted.
    void expect(std::uint32_t keycode, bool press);
    // True, and the entry is used up, when an event like this one was posted and not yet seen.
    bool claim(std::uint32_t keycode, bool press);
    bool isExpected(std::uint32_t keycode, bool press);

    static constexpr std::chrono::milliseconds lifetime{1000};

  private:
    struct Entry {
        std::uint32_t keycode;
        bool press;
        std::chrono::steady_clock::time_point posted;
    };
    void forgetOld();

    std::mutex mutex_;
    std::deque<Entry> entries_;
};

}  // namespace dictova
