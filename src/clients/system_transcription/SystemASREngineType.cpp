/*
 * Converts the engine type to its raw text and back, with the switch in rawValue as the one table
 * of spellings that both directions use.
 */
#include "clients/system_transcription/SystemASREngineType.h"

namespace dictova {

std::string_view rawValue(SystemASREngineType type) {
    switch (type) {
        case SystemASREngineType::speechTranscriber:
            return "SpeechTranscriber";
        case SystemASREngineType::dictationTranscriber:
            return "DictationTranscriber";
        case SystemASREngineType::unavailable:
            return "Unavailable";
    }
    return {};
}

std::optional<SystemASREngineType> fromRawValue(std::type_identity<SystemASREngineType>,
                                                std::string_view raw) {
    // Values are listed by hand: one missing here would have a raw text that could not be read
    // back.
    for (const auto type :
         {SystemASREngineType::speechTranscriber, SystemASREngineType::dictationTranscriber,
          SystemASREngineType::unavailable}) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

}  // namespace dictova
