/*
 * Measures the recording's length and applies a minimum to modifier-only hotkeys.
 */
#include "core/hotkey/RecordingDecisionEngine.h"

#include <algorithm>

#include "core/hotkey/HotKeyProcessor.h"

namespace dictova {

RecordingDecisionEngine::Decision RecordingDecisionEngine::decide(const Context& context) {
    // A missing start time counts as zero length, which discards a modifier-only recording.
    const double duration = context.recordingStartTime
                                ? secondsBetween(*context.recordingStartTime, context.currentTime)
                                : 0.0;
    if (context.hotkey.key) {
        return Decision::proceedToTranscription;
    }
    // A smaller minimumKeyTime cannot lower the limit below the double-tap window.
    const double threshold = std::max(context.minimumKeyTime, HotKeyProcessor::doubleTapWindow);
    return duration >= threshold ? Decision::proceedToTranscription
                                 : Decision::discardShortRecording;
}

}  // namespace dictova
