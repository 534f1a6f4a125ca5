#pragma once

#include <optional>

#include "core/hotkey/HotKey.h"
#include "core/hotkey/MonotonicTime.h"

namespace dictova {

// Decides whether a stopped recording goes on to transcription. Only recordings of a
// modifier-only hotkey are dropped, when shorter than max(minimumKeyTime, 0.3 s): a modifier
// tapped on its way into an ordinary shortcut should not produce a dictation.
struct RecordingDecisionEngine {
    struct Context {
        HotKey hotkey;
        double minimumKeyTime = 0.2;
        std::optional<MonotonicInstant> recordingStartTime;
        MonotonicInstant currentTime;

        bool operator==(const Context&) const = default;
    };

    enum class Decision { discardShortRecording, proceedToTranscription };

    static Decision decide(const Context& context);
};

}  // namespace dictova
