// What the recording overlay reads from the dictation feature's state. The application maps the
// feature's state onto this each time it changes; the overlay never reaches into the feature.
#pragma once

#include <optional>
#include <string>

#include "core/audio/Meter.h"

namespace dictova {

struct OverlayInput {
    bool isRecording = false;
    bool isTranscribing = false;
    bool isPrewarming = false;
    bool isStreaming = false;
    std::optional<std::string> errorMessage;
    Meter meter;
    std::optional<std::string> lastTranscriptionText;
    std::optional<std::string> partialTranscriptText;
    // The setting notchCapsuleFontSize, in points.
    double notchCapsuleFontSize = 13;

    friend bool operator==(const OverlayInput&, const OverlayInput&) = default;
};

}  // namespace dictova
