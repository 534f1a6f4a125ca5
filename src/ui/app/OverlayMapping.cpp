/*
 * Copies what the overlay draws from the dictation state into a fresh record, translating the
 * error message on the way.
 */
#include "ui/app/OverlayMapping.h"

#include "ui/common/Localization.h"

namespace dictova {

OverlayInput overlayInput(const TranscriptionFeature::State& state, double notchCapsuleFontSize) {
    // A field not assigned below keeps OverlayInput's default, as errorMessage does when the state
    // has no error.
    OverlayInput input;
    input.isRecording = state.isRecording;
    input.isTranscribing = state.isTranscribing;
    input.isPrewarming = state.isPrewarming;
    input.isStreaming = state.isStreaming;
    // The program's own messages are English keys, shown in the interface language.
    if (state.errorMessage) {
        input.errorMessage = localized(QString::fromStdString(*state.errorMessage)).toStdString();
    }
    input.meter = state.meter;
    input.lastTranscriptionText = state.lastTranscriptionText;
    input.partialTranscriptText = state.partialTranscriptText;
    input.notchCapsuleFontSize = notchCapsuleFontSize;
    return input;
}

}  // namespace dictova
