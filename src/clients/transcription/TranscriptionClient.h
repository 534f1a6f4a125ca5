#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "core/records/ModelHealthStatus.h"
#include "core/values/Progress.h"
#include "engines/whisper/WhisperEngine.h"

namespace dictova {

// The Whisper engine's advice on which models suit this machine.
struct WhisperModelSupport {
    std::string defaultModel;
    std::vector<std::string> supported;
    std::vector<std::string> disabled;

    bool operator==(const WhisperModelSupport&) const = default;
};

// On-device speech recognition: turns a recording into text with a Parakeet, Qwen3 or
// Whisper model (chosen by the model's exact name) and manages those models on disk. One
// live value serves the whole program, so every feature shares one loaded engine.
//
// Progress callbacks are called on worker threads. Long operations take the effect's stop
// token; a stopped call throws URLError::cancelled or EngineError cancelled.
// Failures of the hub's own making are DomainError of the domain "TranscriptionClient".
struct TranscriptionClient {
    static constexpr std::string_view key = DependencyKeys::transcription;

    // The transcript of an audio file; downloads and loads the model first when needed.
    Operation<std::string(const std::filesystem::path& audioFile, const std::string& modelName,
                          const WhisperDecodingOptions& options, const ProgressCallback& progress,
                          std::stop_token stop)>
        transcribe{"TranscriptionClient.transcribe"};
    // Downloads (when not complete on disk) and loads a model; progress in 100 units.
    Operation<void(const std::string& modelName, const ProgressCallback& progress,
                   std::stop_token stop)>
        downloadModel{"TranscriptionClient.downloadModel"};
    Operation<void(const std::string& modelName)> deleteModel{"TranscriptionClient.deleteModel"};
    Operation<bool(const std::string& modelName)> isModelDownloaded{
        "TranscriptionClient.isModelDownloaded", false};
    Operation<ModelHealthStatus(const std::string& modelName)> validateModelHealth{
        "TranscriptionClient.validateModelHealth", ModelHealthStatus::notDownloaded()};
    Operation<WhisperModelSupport()> getRecommendedModels{
        "TranscriptionClient.getRecommendedModels"};
    // Qwen3 names, Parakeet names, the Whisper repository's models, "Breeze-ASR-25".
    Operation<std::vector<std::string>()> getAvailableModels{
        "TranscriptionClient.getAvailableModels"};

    static TranscriptionClient testValue() { return {}; }
};

}  // namespace dictova
