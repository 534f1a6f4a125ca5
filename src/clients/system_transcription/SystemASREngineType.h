#pragma once

#include <optional>
#include <string_view>
#include <type_traits>

namespace dictova {

// The recogniser family that serves system transcription. On Linux one family exists
// (PocketSphinx with its language packs), reported as `speechTranscriber`; `unavailable`
// when no language pack loads.
enum class SystemASREngineType { speechTranscriber, dictationTranscriber, unavailable };

// "SpeechTranscriber", "DictationTranscriber", "Unavailable".
std::string_view rawValue(SystemASREngineType type);
// Exact, case-sensitive match of a raw value; none for anything else.
std::optional<SystemASREngineType> fromRawValue(std::type_identity<SystemASREngineType>,
                                                std::string_view raw);

}  // namespace dictova
