/*
 * Ties each failure code to one fixed sentence, which the constructor hands to std::runtime_error
 * so that what() returns it.
 */
#include "clients/system_transcription/SystemASRError.h"

#include <string>

namespace dictova {

// runtime_error keeps its own copy of the text, so the temporary string may go; the code is kept
// beside it because equality compares codes, not texts.
SystemASRError::SystemASRError(Code code)
    : std::runtime_error(std::string(description(code))), code_(code) {}

std::string_view SystemASRError::description(Code code) {
    switch (code) {
        case Code::unavailable:
            return "System speech recognition requires macOS 26 or later.";
        case Code::noLocaleSelected:
            return "No language selected for system transcription.";
        case Code::localeNotSupported:
            return "The selected language is not supported on this device.";
        case Code::noCompatibleAudioFormat:
            return "No compatible audio format found for the speech analyzer.";
        case Code::audioConversionFailed:
            return "Failed to convert audio to the required format.";
        case Code::noActiveSession:
            return "No active streaming session.";
        case Code::assetEvicted:
            return "Language pack was removed by the system. Please re-download in Settings → "
                   "System.";
    }
    // Reached only by a value outside the enum; the text is then empty.
    return {};
}

}  // namespace dictova
