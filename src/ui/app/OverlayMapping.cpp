#include "ui/app/OverlayMapping.h"

namespace dictova {

OverlayInput overlayInput(const TranscriptionFeature::State& state, double notchCapsuleFontSize) {
    OverlayInput input;
    input.isRecording = state.isRecording;
    input.isTranscribing = state.isTranscribing;
    input.isPrewarming = state.isPrewarming;
    input.isStreaming = state.isStreaming;
    input.errorMessage = state.errorMessage;
    input.meter = state.meter;
    input.lastTranscriptionText = state.lastTranscriptionText;
    input.partialTranscriptText = state.partialTranscriptText;
    input.notchCapsuleFontSize = notchCapsuleFontSize;
    return input;
}

}  // namespace dictova
