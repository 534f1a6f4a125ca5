#pragma once

#include <optional>
#include <string>

#include "core/hotkey/HotKey.h"
#include "core/hotkey/MonotonicTime.h"

namespace dictova {

// Turns the key events and mouse clicks of the key-event monitor into recording decisions:
// press-and-hold, the double-tap lock, tap-only mode for key hotkeys, Escape to cancel, and
// ending or discarding recordings that another key, an extra modifier or a click interrupted.
// A plain mutable value: its owner feeds it one event at a time on one thread.
class HotKeyProcessor {
  public:
    struct State {
        enum class Case { pressAndHold, idle, doubleTapLock };

        Case kind = Case::idle;
        // When the recording of a press-and-hold started; unused by the other cases.
        MonotonicInstant startTime{};

        static State idle() { return {}; }
        static State pressAndHold(MonotonicInstant startTime) {
            return {Case::pressAndHold, startTime};
        }
        static State doubleTapLock() { return {Case::doubleTapLock, {}}; }

        bool operator==(const State& other) const {
            return kind == other.kind &&
                   (kind != Case::pressAndHold || startTime == other.startTime);
        }
        // "idle", "doubleTapLock", "pressAndHold(startTime: 12.345s)".
        std::string description() const;
    };

    enum class Output { startRecording, stopRecording, cancel, discard };

    static constexpr double doubleTapWindow = 0.3;
    static constexpr double interruptWindow = 1.0;

    HotKeyProcessor(MonotonicNow now, HotKey hotkey, bool useDoubleTapOnly, double minimumKeyTime);

    std::optional<Output> process(const KeyEvent& event);
    std::optional<Output> processMouseClick();

    const State& state() const { return state_; }
    const std::optional<MonotonicInstant>& lastTapAt() const { return lastTapAt_; }
    bool isDirty() const { return isDirty_; }
    bool isActive() const { return state_.kind != State::Case::idle; }
    // The processor's own time source, read now.
    MonotonicInstant currentTime() const { return now_(); }

    // max(minimumKeyTime, 0.3 s): how long a modifier-only hotkey must be held before an
    // interruption no longer discards the recording.
    double holdThreshold() const;

    // Writable at any time; a change takes effect with the next event and resets nothing.
    HotKey hotkey;
    bool useDoubleTapOnly = false;
    double minimumKeyTime = 0.2;

  private:
    bool isMatch(const KeyEvent& event) const;
    bool isForeign(const KeyEvent& event) const;
    bool isRelease(const KeyEvent& event) const;
    bool isTapOnlyRelease(const KeyEvent& event) const;
    std::optional<Output> processUnmatched(const KeyEvent& event, MonotonicInstant now);
    void resetAfterInterruption();

    MonotonicNow now_;
    State state_;
    std::optional<MonotonicInstant> lastTapAt_;
    bool isDirty_ = false;
};

std::string_view rawValue(HotKeyProcessor::Output output);

}  // namespace dictova
