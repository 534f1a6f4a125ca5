/*
 * Turns one processor step into at most one request for a synthetic tap, judged from the hotkey,
 * the output, the modifiers still held and the state on either side of the step. The processor
 * must already have taken the step, since its present state is read as the result.
 */
#include "core/hotkey/LoneModifierMask.h"

namespace dictova {
namespace {

using Output = HotKeyProcessor::Output;
using Case = HotKeyProcessor::State::Case;

std::chrono::nanoseconds seconds(double value) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(value));
}

}  // namespace

std::optional<MaskTapRequest> maskTapAfterStep(
    const std::shared_ptr<const HotKeyProcessor>& processor, const HotKeyProcessor::State& before,
    const KeyEvent& event, std::optional<HotKeyProcessor::Output> output) {
    const HotKey& hotkey = processor->hotkey;
    // The empty set needs its own test: isCovered answers true for it, so it would pass the check
    // below.
    if (hotkey.key || hotkey.modifiers.isEmpty() || !output) {
        return std::nullopt;
    }
    // After a release the application has seen the lone tap already; nothing can mask it now.
    if (!hotkey.modifiers.isCovered(event.modifiers)) {
        return std::nullopt;
    }
    switch (*output) {
        case Output::startRecording: {
            const HotKeyProcessor::State started = processor->state();
            if (started.kind != Case::pressAndHold) {
                return std::nullopt;
            }
            // A weak pointer keeps a waiting request from prolonging the processor's life; once it
            // is gone, the answer is no.
            std::weak_ptr<const HotKeyProcessor> weak = processor;
            return MaskTapRequest{hotkey.modifiers, seconds(processor->holdThreshold()),
                                  [weak, started] {
                                      const auto current = weak.lock();
                                      return current && current->state() == started;
                                  }};
        }
        case Output::stopRecording:
            return MaskTapRequest{hotkey.modifiers, {}, {}};
        case Output::cancel: {
            // With a threshold of 0.3 s, Escape at 0.1 s finds the delayed tap still waiting, so
            // one goes out now; at 0.4 s that tap was already due.
            const bool tapPending = before.kind == Case::pressAndHold &&
                                    secondsBetween(before.startTime, processor->currentTime()) <
                                        processor->holdThreshold();
            if (before.kind == Case::doubleTapLock || tapPending) {
                return MaskTapRequest{hotkey.modifiers, {}, {}};
            }
            return std::nullopt;
        }
        case Output::discard:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace dictova
