/*
 * Decides from single keyboard events when a recording starts, stops, is cancelled or is
 * discarded. process filters out Escape and events that follow a foreign chord, handles a full
 * match of the hotkey itself, and passes the rest to processUnmatched, which looks at releases and
 * interruptions. The state, the time of the last tap and the dirty flag carry over between events,
 * so events must arrive in the order they happened.
 */
#include "core/hotkey/HotKeyProcessor.h"

#include <algorithm>
#include <cstdio>

#include "core/log/DictovaLog.h"

namespace dictova {

std::string HotKeyProcessor::State::description() const {
    switch (kind) {
        case Case::idle:
            return "idle";
        case Case::doubleTapLock:
            return "doubleTapLock";
        case Case::pressAndHold: {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "pressAndHold(startTime: %.3fs)",
                          std::chrono::duration<double>(startTime).count());
            return buffer;
        }
    }
    return "";
}

std::string_view rawValue(HotKeyProcessor::Output output) {
    switch (output) {
        case HotKeyProcessor::Output::startRecording:
            return "startRecording";
        case HotKeyProcessor::Output::stopRecording:
            return "stopRecording";
        case HotKeyProcessor::Output::cancel:
            return "cancel";
        case HotKeyProcessor::Output::discard:
            return "discard";
    }
    return "";
}

HotKeyProcessor::HotKeyProcessor(MonotonicNow now, HotKey hotkey, bool useDoubleTapOnly,
                                 double minimumKeyTime)
    : hotkey(std::move(hotkey)),
      useDoubleTapOnly(useDoubleTapOnly),
      minimumKeyTime(minimumKeyTime),
      now_(std::move(now)) {}

// With a minimum of 0.2 s the threshold is 0.3 s; with 0.5 s it is 0.5 s.
double HotKeyProcessor::holdThreshold() const {
    return std::max(minimumKeyTime, doubleTapWindow);
}

bool HotKeyProcessor::isMatch(const KeyEvent& event) const {
    return event.key == hotkey.key && chordMatches(hotkey.modifiers, event.modifiers);
}

// Foreign means a key other than the hotkey's, any key at all for a modifier-only hotkey, or a
// modifier outside the hotkey's set. Fewer modifiers than the hotkey has are not foreign.
bool HotKeyProcessor::isForeign(const KeyEvent& event) const {
    const bool foreignKey =
        hotkey.key ? (event.key && event.key != hotkey.key) : event.key.has_value();
    return foreignKey || !event.modifiers.isCovered(hotkey.modifiers);
}

bool HotKeyProcessor::isRelease(const KeyEvent& event) const {
    if (event.key) {
        return false;
    }
    if (hotkey.key) {
        // The key went up; whatever modifiers are still held all belong to the hotkey.
        return event.modifiers.isCovered(hotkey.modifiers);
    }
    // At least one of the hotkey's modifiers was let go.
    return !hotkey.modifiers.isCovered(event.modifiers);
}

// Stricter than isRelease: every modifier must be up too. For a hotkey of Command and V, letting
// go of V while Command is held does not count yet.
bool HotKeyProcessor::isTapOnlyRelease(const KeyEvent& event) const {
    return useDoubleTapOnly && hotkey.key && !event.key && event.modifiers.isEmpty();
}

// Forgetting the last tap keeps a tap made before the interruption from pairing with one made
// after it.
void HotKeyProcessor::resetAfterInterruption() {
    isDirty_ = true;
    state_ = State::idle();
    lastTapAt_.reset();
}

std::optional<HotKeyProcessor::Output> HotKeyProcessor::process(const KeyEvent& event) {
    if (event.key) {
        if (*event.key == Key::escape) {
            DictovaLog::hotKey().notice("ESC pressed while state=%s", state_.description());
        }
        // Tested before the dirty flag, so Escape still cancels a recording that goes on after a
        // foreign key was pressed.
        if (*event.key == Key::escape && state_.kind != State::Case::idle) {
            resetAfterInterruption();
            return Output::cancel;
        }
        if (isDirty_) {
            return std::nullopt;
        }
    } else if (isDirty_) {
        // After a foreign chord everything stays ignored until the keyboard is fully released,
        // so that the keys of a shortcut going up neither start nor stop anything.
        if (!event.modifiers.isEmpty()) {
            return std::nullopt;
        }
        // The event that completes the release is not swallowed: it goes on below and can end a
        // recording that outlasted the foreign chord.
        isDirty_ = false;
    }

    const MonotonicInstant now = now_();
    if (isMatch(event)) {
        switch (state_.kind) {
            case State::Case::pressAndHold:
                // The hotkey is already down and recording, so a repeated match must not restart
                // it or move the start time.
                return std::nullopt;
            case State::Case::doubleTapLock:
                state_ = State::idle();
                lastTapAt_.reset();
                return Output::stopRecording;
            case State::Case::idle:
                // In tap-only mode the press just notes the time; the release decides. A
                // modifier-only hotkey ignores this mode and starts at once.
                if (useDoubleTapOnly && hotkey.key) {
                    lastTapAt_ = now;
                    return std::nullopt;
                }
                state_ = State::pressAndHold(now);
                return Output::startRecording;
        }
    }
    if (isForeign(event)) {
        isDirty_ = true;
    }
    return processUnmatched(event, now);
}

std::optional<HotKeyProcessor::Output> HotKeyProcessor::processUnmatched(const KeyEvent& event,
                                                                         MonotonicInstant now) {
    switch (state_.kind) {
        case State::Case::pressAndHold: {
            if (isRelease(event)) {
                // The time runs from release to release. Released at 1.1 s, pressed again at 1.2 s
                // and released at 1.3 s gives 0.2 s, so the second recording is locked on instead
                // of stopped.
                if (lastTapAt_ && secondsBetween(*lastTapAt_, now) < doubleTapWindow) {
                    state_ = State::doubleTapLock();
                    return std::nullopt;
                }
                state_ = State::idle();
                lastTapAt_ = now;
                return Output::stopRecording;
            }
            const double elapsed = secondsBetween(state_.startTime, now);
            if (hotkey.key) {
                // With a minimum key time of 0.2 s, an interruption after 0.1 s discards the
                // recording, one after 0.5 s stops it, and one after 1.0 s or later leaves it
                // running.
                if (elapsed >= interruptWindow) {
                    return std::nullopt;
                }
                resetAfterInterruption();
                return elapsed < minimumKeyTime ? Output::discard : Output::stopRecording;
            }
            // A modifier-only hotkey is discarded or left running, never stopped, by an
            // interruption: at a threshold of 0.3 s, 0.25 s discards and 0.3 s continues.
            if (elapsed >= holdThreshold()) {
                return std::nullopt;
            }
            resetAfterInterruption();
            return Output::discard;
        }
        case State::Case::idle:
            if (!isTapOnlyRelease(event) || !lastTapAt_) {
                return std::nullopt;
            }
            // Pressed at 5.0 s and fully released at 5.2 s, the tap starts a locked recording.
            // After a longer hold the tap is forgotten and nothing starts.
            if (secondsBetween(*lastTapAt_, now) < doubleTapWindow) {
                state_ = State::doubleTapLock();
                return Output::startRecording;
            }
            lastTapAt_.reset();
            return std::nullopt;
        case State::Case::doubleTapLock:
            // Outside tap-only mode no release ends a locked recording; it takes another press of
            // the hotkey or Escape.
            if (!isTapOnlyRelease(event)) {
                return std::nullopt;
            }
            state_ = State::idle();
            lastTapAt_.reset();
            return Output::stopRecording;
    }
    return std::nullopt;
}

std::optional<HotKeyProcessor::Output> HotKeyProcessor::processMouseClick() {
    // A click matters only while a modifier-only hotkey is held, where it may be an ordinary click
    // with a modifier. Past the threshold the recording goes on.
    if (hotkey.key || state_.kind != State::Case::pressAndHold) {
        return std::nullopt;
    }
    if (secondsBetween(state_.startTime, now_()) < holdThreshold()) {
        resetAfterInterruption();
        return Output::discard;
    }
    return std::nullopt;
}

}  // namespace dictova
