#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "arch/Clock.h"
#include "clients/local_streaming/LocalStreamingRunner.h"
#include "clients/transcription/TranscriptionClient.h"
#include "clients/transcription/WhisperModelStore.h"

namespace dictova {

class Logger;

// A Parakeet or Qwen3 model family as the hub reaches it (their clients' records map
// onto this where the live values are wired).
struct LocalModelClient {
    std::function<bool(const std::string& modelName)> isModelAvailable;
    std::function<void(const std::string& modelName, const ProgressCallback& progress)>
        ensureLoaded;
    std::function<std::string(const std::filesystem::path& audioFile,
                              const std::optional<std::string>& language)>
        transcribe;
    std::function<void(const std::string& modelName)> deleteCache;
    // The model's files that failed the engine's check; the model is then offered for repair.
    std::function<std::vector<std::string>(const std::string& modelName)> damagedFiles;
};

// The audio handed to Parakeet or Qwen3 for one recording, and the padded copy to delete.
struct PreparedClip {
    std::filesystem::path url;
    std::optional<std::filesystem::path> cleanupURL;
};

// The one transcription hub of the program. Its state (the loaded Whisper engine, the name
// of the model made ready last, the running downloads) sits under one mutex; downloads,
// loads and recognition run outside it, and the state is checked again afterwards.
// Downloads and loads of one Whisper model run one at a time: a second call waits for the
// first and then finds the model on disk, and deleting a model cancels its download first.
class TranscriptionClientLive : public std::enable_shared_from_this<TranscriptionClientLive> {
  public:
    struct Configuration {
        LocalModelClient parakeet;
        LocalModelClient qwen3;
        // The settings' `selectedModelRepo`, read once per model preparation.
        std::function<std::optional<std::string>()> selectedModelRepo;
        // The application's data folder; default: AppFiles::applicationSupportDirectory.
        std::function<std::filesystem::path()> applicationFolder;
        // Pads short recordings for Parakeet and Qwen3; default: the recording as it is.
        std::function<PreparedClip(const std::filesystem::path& recording, const Logger& logger,
                                   double minimumDuration)>
            prepareClip;
        // A recording as 16 kHz mono samples; default: RecordingSamples::readMono16k.
        std::function<std::vector<float>(const std::filesystem::path&)> readAudio;
        // Loads a Whisper model file; default: a WhisperEngine.
        std::function<std::shared_ptr<WhisperEngine>(const std::filesystem::path& modelFile)>
            createWhisperEngine;
        // Paces local streaming's passes; default: a ContinuousClock.
        std::shared_ptr<Clock> clock;
    };

    // The configuration of the running program; Parakeet and Qwen3 are set by the caller.
    static Configuration defaultConfiguration();

    explicit TranscriptionClientLive(Configuration configuration);

    // The record whose operations call this object. Build it once per program.
    static TranscriptionClient client(const std::shared_ptr<TranscriptionClientLive>& live);

    std::string transcribe(const std::filesystem::path& audioFile, const std::string& modelName,
                           const WhisperDecodingOptions& options, const ProgressCallback& progress,
                           std::stop_token stop = {});
    void downloadModel(const std::string& modelName, const ProgressCallback& progress,
                       std::stop_token stop = {});
    void deleteModel(const std::string& modelName);
    ModelHealthStatus validateModelHealth(const std::string& modelName);
    bool isModelDownloaded(const std::string& modelName);
    std::vector<std::string> getAvailableModels();
    static WhisperModelSupport getRecommendedModels();

    // Local streaming on the Whisper engine; see the record for what each one promises.
    std::shared_ptr<LocalStreamingEventStream> startStreamingTranscription(
        const std::string& modelName, const WhisperDecodingOptions& options,
        std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format,
        std::stop_token stop = {});
    LocalStreamingStopResult stopStreamingTranscription(const WhisperDecodingOptions& options);
    std::optional<std::string> transcribeTailAudio(const TailContext& context);

    // Makes a model of any family ready: downloads it when its folder is not complete and
    // loads it. Progress in 100 units: download 0 to 50, load 50 to 100.
    void ensureModelLoaded(const std::string& modelName, const ProgressCallback& progress,
                           std::stop_token stop = {});
    // A concrete Whisper model name for a name or a wildcard pattern.
    std::string resolveModelName(const std::string& modelName, std::stop_token stop = {});

    std::optional<std::string> currentModelName() const;
    bool hasWhisperEngine() const;
    WhisperModelStore& store() { return store_; }

  private:
    struct Flight;

    std::shared_ptr<Flight> flightFor(const std::string& modelName);
    void downloadModelFiles(const std::string& modelName,
                            const std::optional<std::string>& repository, Progress& progress,
                            const ProgressCallback& callback, std::stop_token stop);
    void loadWhisperEngine(const std::string& modelName, Progress& progress,
                           const ProgressCallback& callback);

    Configuration configuration_;
    WhisperModelStore store_;

    mutable std::mutex mutex_;
    std::shared_ptr<WhisperEngine> whisperEngine_;
    std::optional<std::string> currentModelName_;
    std::map<std::string, std::shared_ptr<Flight>> flights_;

    // Has its own lock: a stop waits there for the recorder's buffers to end, which must not
    // hold up the hub's other operations.
    LocalStreamingRunner streaming_;
};

}  // namespace dictova
