#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "arch/AsyncStream.h"
#include "arch/DependencyKeys.h"
#include "arch/Operation.h"
#include "clients/local_streaming/LocalStreamingEvent.h"
#include "core/audio/AudioBuffer.h"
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

    // Local streaming: one run for the whole program, on the loaded Whisper engine (loaded
    // first when the name differs). A new start stops the run before it. The events end when
    // the run ends. A start whose `stop` was requested fails cancelled without touching the
    // run of another start; one requested during the model load lets the load finish (the
    // model stays for the next use) and drops its result.
    Operation<std::shared_ptr<LocalStreamingEventStream>(
        const std::string& modelName, const WhisperDecodingOptions& options,
        std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format,
        std::stop_token stop)>
        startStreamingTranscription{"TranscriptionClient.startStreamingTranscription"};
    // Ends the run: the text so far and the audio for a final pass. Waits until the buffer
    // stream has ended, so the caller stops the recorder first. Never throws.
    Operation<LocalStreamingStopResult(const WhisperDecodingOptions& options)>
        stopStreamingTranscription{"TranscriptionClient.stopStreamingTranscription"};
    // One pass over a run's tail with the loaded engine; none when nothing is left or the
    // engine fails. Never throws.
    Operation<std::optional<std::string>(const TailContext& context)> transcribeTailAudio{
        "TranscriptionClient.transcribeTailAudio"};

    static TranscriptionClient testValue() { return {}; }
};

}  // namespace dictova
