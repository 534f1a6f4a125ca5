#pragma once

#include "features/transcription/TranscriptionFeature.h"
#include "ui/overlay/OverlayInput.h"

namespace dictova {

// What the recording overlay draws of the dictation state, with the capsule's font size from
// the settings.
OverlayInput overlayInput(const TranscriptionFeature::State& state, double notchCapsuleFontSize);

}  // namespace dictova
