#include "clients/transcription/TranscriptionClientLive.h"

#include <chrono>
#include <system_error>

#include "clients/local_streaming/LocalStreamingEngine.h"
#include "clients/local_streaming/TailPass.h"
#include "clients/speech_models/SpeechModelCache.h"
#include "clients/transcription/RecordingSamples.h"
#include "core/catalog/ModelPatternMatcher.h"
#include "core/files/AppFiles.h"
#include "core/log/DictovaLog.h"
#include "core/records/DictovaSettings.h"
#include "core/records/DownloadErrorMessage.h"
#include "core/records/ParakeetModel.h"
#include "core/records/Qwen3Model.h"
#include "core/values/DomainError.h"
#include "engines/common/EngineError.h"
#include "engines/hub/HubRepository.h"
#include "engines/hub/WhisperModelRepository.h"

namespace dictova {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kWhisper = "Whisper";
constexpr std::string_view kDomain = "TranscriptionClient";
constexpr double kMinimumClipSeconds = 1.5;

using Stopwatch = std::chrono::steady_clock;

double secondsSince(Stopwatch::time_point start) {
    return std::chrono::duration<double>(Stopwatch::now() - start).count();
}

bool isParakeet(const std::string& name) {
    return parakeetModelFromRawValue(name).has_value();
}
bool isQwen3(const std::string& name) {
    return qwen3ModelFromRawValue(name).has_value();
}

void report(Progress& progress, const ProgressCallback& callback, std::int64_t units) {
    progress.completedUnitCount = units;
    if (callback) {
        callback(progress);
    }
}

LocalModelClient unavailable(std::string family) {
    auto fail = [family] {
        return DomainError(family, -1, family + " models are not available in this build");
    };
    return LocalModelClient{
        [](const std::string&) { return false; },
        [fail](const std::string&, const ProgressCallback&) { throw fail(); },
        [fail](const fs::path&, const std::optional<std::string>&) -> std::string { throw fail(); },
        [](const std::string&) {},
        [](const std::string&) { return std::vector<std::string>(); },
    };
}

// A stop token that follows the caller's token and can also be stopped on its own.
class LinkedStop {
  public:
    explicit LinkedStop(const std::stop_token& outer)
        : forward_(outer, [source = source_]() mutable { source.request_stop(); }) {}
    std::stop_token token() const { return source_.get_token(); }
    std::stop_source source() const { return source_; }

  private:
    std::stop_source source_;
    std::stop_callback<std::function<void()>> forward_;
};

// Moves each entry of `source` into `destination`, in listing order; the first failing
// move is thrown and entries already moved stay moved.
void moveFolderContents(const fs::path& source, const fs::path& destination) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(source)) {
        entries.push_back(entry.path());
    }
    for (const auto& entry : entries) {
        fs::rename(entry, destination / entry.filename());
    }
}

}  // namespace

struct TranscriptionClientLive::Flight {
    std::timed_mutex busy;
    std::stop_source stop;  // of the call holding `busy`; read and replaced under mutex_
};

TranscriptionClientLive::Configuration TranscriptionClientLive::defaultConfiguration() {
    Configuration configuration;
    configuration.parakeet = unavailable("Parakeet");
    configuration.qwen3 = unavailable("Qwen3");
    // The settings live above the clients; the application wires their value in.
    configuration.selectedModelRepo = [] { return std::optional<std::string>(); };
    configuration.applicationFolder = [] { return AppFiles::applicationSupportDirectory(); };
    configuration.prepareClip = [](const fs::path& recording, const Logger&, double) {
        return PreparedClip{recording, std::nullopt};
    };
    configuration.readAudio = [](const fs::path& file) {
        return RecordingSamples::readMono16k(file);
    };
    configuration.createWhisperEngine = [](const fs::path& file) {
        return std::make_shared<WhisperEngine>(file);
    };
    configuration.clock = std::make_shared<ContinuousClock>();
    return configuration;
}

namespace {

// Missing pieces of a configuration take the running program's.
TranscriptionClientLive::Configuration withDefaults(
    TranscriptionClientLive::Configuration configuration) {
    const auto defaults = TranscriptionClientLive::defaultConfiguration();
    auto fill = [](auto& field, const auto& fallback) {
        if (!field) {
            field = fallback;
        }
    };
    fill(configuration.selectedModelRepo, defaults.selectedModelRepo);
    fill(configuration.applicationFolder, defaults.applicationFolder);
    fill(configuration.prepareClip, defaults.prepareClip);
    fill(configuration.readAudio, defaults.readAudio);
    fill(configuration.createWhisperEngine, defaults.createWhisperEngine);
    fill(configuration.clock, defaults.clock);
    for (auto* family : {&configuration.parakeet, &configuration.qwen3}) {
        const auto& fallback =
            family == &configuration.parakeet ? defaults.parakeet : defaults.qwen3;
        fill(family->isModelAvailable, fallback.isModelAvailable);
        fill(family->ensureLoaded, fallback.ensureLoaded);
        fill(family->transcribe, fallback.transcribe);
        fill(family->deleteCache, fallback.deleteCache);
        fill(family->damagedFiles, fallback.damagedFiles);
    }
    return configuration;
}

}  // namespace

TranscriptionClientLive::TranscriptionClientLive(Configuration configuration)
    : configuration_(withDefaults(std::move(configuration))),
      store_(configuration_.applicationFolder),
      streaming_(configuration_.clock) {}

TranscriptionClient TranscriptionClientLive::client(
    const std::shared_ptr<TranscriptionClientLive>& live) {
    TranscriptionClient client;
    client.transcribe = [live](const fs::path& file, const std::string& model,
                               const WhisperDecodingOptions& options,
                               const ProgressCallback& progress, std::stop_token stop) {
        return live->transcribe(file, model, options, progress, std::move(stop));
    };
    client.downloadModel = [live](const std::string& model, const ProgressCallback& progress,
                                  std::stop_token stop) {
        live->downloadModel(model, progress, std::move(stop));
    };
    client.deleteModel = [live](const std::string& model) { live->deleteModel(model); };
    client.isModelDownloaded = [live](const std::string& model) {
        return live->isModelDownloaded(model);
    };
    client.validateModelHealth = [live](const std::string& model) {
        return live->validateModelHealth(model);
    };
    client.getRecommendedModels = [] { return getRecommendedModels(); };
    client.getAvailableModels = [live] { return live->getAvailableModels(); };
    client.startStreamingTranscription = [live](const std::string& model,
                                                const WhisperDecodingOptions& options,
                                                std::shared_ptr<AsyncStream<AudioBuffer>> buffers,
                                                const AudioFormat& format, std::stop_token stop) {
        return live->startStreamingTranscription(model, options, std::move(buffers), format,
                                                 std::move(stop));
    };
    client.stopStreamingTranscription = [live](const WhisperDecodingOptions& options) {
        return live->stopStreamingTranscription(options);
    };
    client.transcribeTailAudio = [live](const TailContext& context) {
        return live->transcribeTailAudio(context);
    };
    return client;
}

std::optional<std::string> TranscriptionClientLive::currentModelName() const {
    std::lock_guard lock(mutex_);
    return currentModelName_;
}

bool TranscriptionClientLive::hasWhisperEngine() const {
    std::lock_guard lock(mutex_);
    return whisperEngine_ != nullptr;
}

std::shared_ptr<TranscriptionClientLive::Flight> TranscriptionClientLive::flightFor(
    const std::string& modelName) {
    std::lock_guard lock(mutex_);
    auto& flight = flights_[WhisperModelStore::sanitizedName(modelName)];
    if (!flight) {
        flight = std::make_shared<Flight>();
    }
    return flight;
}

// MARK: - Transcription

std::string TranscriptionClientLive::transcribe(const fs::path& audioFile,
                                                const std::string& modelName,
                                                const WhisperDecodingOptions& options,
                                                const ProgressCallback& progress,
                                                std::stop_token stop) {
    const auto requestStart = Stopwatch::now();
    const auto& log = DictovaLog::transcription();
    const std::string fileName = audioFile.filename().string();

    if (isParakeet(modelName) || isQwen3(modelName)) {
        const bool parakeet = isParakeet(modelName);
        const std::string family = parakeet ? "Parakeet" : "Qwen3";
        auto& engine = parakeet ? configuration_.parakeet : configuration_.qwen3;
        log.notice("Transcribing with " + family + " model=%s file=%s", modelName, fileName);
        const auto loadStart = Stopwatch::now();
        ensureModelLoaded(modelName, progress, stop);
        log.info(family + " ensureLoaded took %.2fs", secondsSince(loadStart));
        const auto clip = configuration_.prepareClip(
            audioFile, parakeet ? DictovaLog::parakeet() : DictovaLog::qwen3(),
            kMinimumClipSeconds);
        auto cleanup = [&clip] {
            if (clip.cleanupURL) {
                std::error_code ignored;
                fs::remove(*clip.cleanupURL, ignored);
            }
        };
        const auto recognitionStart = Stopwatch::now();
        std::string text;
        try {
            text = engine.transcribe(clip.url, parakeet ? std::nullopt : options.language);
        } catch (...) {
            cleanup();
            throw;
        }
        log.info(family + " transcription took %.2fs", secondsSince(recognitionStart));
        log.info(family + " request total elapsed %.2fs", secondsSince(requestStart));
        cleanup();
        return text;
    }

    const std::string resolved = resolveModelName(modelName, stop);
    bool needsLoad = false;
    {
        std::lock_guard lock(mutex_);
        needsLoad = !whisperEngine_ || !currentModelName_ || *currentModelName_ != resolved;
        if (needsLoad) {
            whisperEngine_.reset();
            currentModelName_.reset();
        }
    }
    if (needsLoad) {
        const auto loadStart = Stopwatch::now();
        ensureModelLoaded(resolved, progress, stop);
        log.info(std::string(kWhisper) + " ensureLoaded model=%s took %.2fs", resolved,
                 secondsSince(loadStart));
    }
    std::shared_ptr<WhisperEngine> engine;
    {
        std::lock_guard lock(mutex_);
        engine = whisperEngine_;
    }
    if (!engine) {
        throw DomainError(
            std::string(kDomain), -1,
            "Failed to initialize " + std::string(kWhisper) + " for model: " + resolved);
    }
    log.notice("Transcribing with " + std::string(kWhisper) + " model=%s file=%s", resolved,
               fileName);
    const auto recognitionStart = Stopwatch::now();
    const auto samples = configuration_.readAudio(audioFile);
    const auto result = engine->transcribe(samples, options, stop);
    log.info(std::string(kWhisper) + " transcription took %.2fs", secondsSince(recognitionStart));
    log.info(std::string(kWhisper) + " request total elapsed %.2fs", secondsSince(requestStart));
    return result.text();
}

// MARK: - Local streaming

std::shared_ptr<LocalStreamingEventStream> TranscriptionClientLive::startStreamingTranscription(
    const std::string& modelName, const WhisperDecodingOptions& options,
    std::shared_ptr<AsyncStream<AudioBuffer>> buffers, const AudioFormat& format,
    std::stop_token stop) {
    const auto cancelled = [] {
        return URLError(URLError::cancelled, "The streaming start was cancelled.");
    };
    // The run before this one ends first, also when the model below fails to load; a start
    // already cancelled leaves it, since it may be a later start's.
    if (!streaming_.cancel(stop)) {
        throw cancelled();
    }
    std::shared_ptr<WhisperEngine> engine;
    {
        std::lock_guard lock(mutex_);
        if (whisperEngine_ && currentModelName_ == modelName) {
            engine = whisperEngine_;
        }
    }
    if (!engine) {
        // Not stopped by `stop`: the model a cancelled start loads serves the next one.
        ensureModelLoaded(modelName, {});
        std::lock_guard lock(mutex_);
        engine = whisperEngine_;
    }
    if (!engine) {
        throw DomainError(std::string(kDomain), -1,
                          std::string(kWhisper) + " not loaded for streaming");
    }
    auto events = streaming_.start(localStreamingEngine(std::move(engine)), options,
                                   std::move(buffers), format, stop);
    if (!events) {
        throw cancelled();
    }
    DictovaLog::transcription().notice("Local streaming started for model=%s", modelName);
    return events;
}

LocalStreamingStopResult TranscriptionClientLive::stopStreamingTranscription(
    const WhisperDecodingOptions& options) {
    return streaming_.stop(options);
}

std::optional<std::string> TranscriptionClientLive::transcribeTailAudio(
    const TailContext& context) {
    std::shared_ptr<WhisperEngine> engine;
    {
        std::lock_guard lock(mutex_);
        engine = whisperEngine_;
    }
    if (!engine) {
        return std::nullopt;
    }
    return dictova::transcribeTailAudio(localStreamingEngine(std::move(engine)), context);
}

// MARK: - Model bookkeeping

ModelHealthStatus TranscriptionClientLive::validateModelHealth(const std::string& modelName) {
    if (isParakeet(modelName) || isQwen3(modelName)) {
        const bool parakeet = isParakeet(modelName);
        const auto& family = parakeet ? configuration_.parakeet : configuration_.qwen3;
        const bool available = family.isModelAvailable(modelName);
        if (parakeet) {
            DictovaLog::parakeet().debug("Parakeet available? %{bool}d", available);
        } else {
            DictovaLog::qwen3().debug("Qwen3 available? %{bool}d", available);
        }
        if (available) {
            return ModelHealthStatus::downloaded();
        }
        // Files that failed the engine's check make the model one to repair, as a Whisper
        // model's do (WhisperModelStore::health).
        auto damaged = family.damagedFiles(modelName);
        return damaged.empty() ? ModelHealthStatus::notDownloaded()
                               : ModelHealthStatus::incomplete(std::move(damaged));
    }
    return store_.health(modelName);
}

bool TranscriptionClientLive::isModelDownloaded(const std::string& modelName) {
    return validateModelHealth(modelName) == ModelHealthStatus::downloaded();
}

std::vector<std::string> TranscriptionClientLive::getAvailableModels() {
    std::vector<std::string> names;
    for (const auto& model : WhisperModelRepository::fetchModelList()) {
        names.push_back(model.name);
    }
    auto insertFront = [&](std::string_view name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.insert(names.begin(), std::string(name));
        }
    };
    for (auto it = ParakeetModels::allCases.rbegin(); it != ParakeetModels::allCases.rend(); ++it) {
        insertFront(rawValue(*it));
    }
    for (auto it = Qwen3Models::allCases.rbegin(); it != Qwen3Models::allCases.rend(); ++it) {
        insertFront(rawValue(*it));
    }
    if (std::find(names.begin(), names.end(), "Breeze-ASR-25") == names.end()) {
        names.emplace_back("Breeze-ASR-25");
    }
    return names;
}

WhisperModelSupport TranscriptionClientLive::getRecommendedModels() {
    // whisper.cpp has no device advice; the program's own default model leads, and the
    // Whisper models of the catalogue all run on an ordinary machine.
    return WhisperModelSupport{
        DictovaSettings{}.selectedModel,
        {"large-v3-turbo", "large-v3-turbo-q5_0", "small", "base.en", "Breeze-ASR-25"},
        {},
    };
}

std::string TranscriptionClientLive::resolveModelName(const std::string& modelName,
                                                      std::stop_token stop) {
    if (modelName.find_first_of("*?") == std::string::npos) {
        return modelName;
    }
    std::vector<WhisperModelRepository::ModelFile> listed;
    try {
        listed = WhisperModelRepository::fetchModelList(stop);
    } catch (const std::exception&) {
        return modelName;
    }
    std::vector<ModelPatternMatcher::Candidate> candidates;
    for (const auto& model : listed) {
        if (ModelPatternMatcher::matches(modelName, model.name)) {
            candidates.push_back(
                {model.name, store_.health(model.name) == ModelHealthStatus::downloaded()});
        }
    }
    return ModelPatternMatcher::resolve(modelName, candidates).value_or(modelName);
}

void TranscriptionClientLive::deleteModel(const std::string& modelName) {
    if (isParakeet(modelName) || isQwen3(modelName)) {
        (isParakeet(modelName) ? configuration_.parakeet : configuration_.qwen3)
            .deleteCache(modelName);
        std::lock_guard lock(mutex_);
        if (currentModelName_ == modelName) {
            whisperEngine_.reset();
            currentModelName_.reset();
        }
        return;
    }
    // The empty name would name the folder of every Whisper model.
    if (WhisperModelStore::sanitizedName(modelName).empty()) {
        throw DomainError(std::string(kDomain), -3, "Cannot delete model: Empty model name");
    }
    auto flight = flightFor(modelName);
    {
        std::lock_guard lock(mutex_);
        if (currentModelName_ == modelName) {
            whisperEngine_.reset();
            currentModelName_.reset();
        }
        flight->stop.request_stop();  // a running download of this model ends first
    }
    std::lock_guard held(flight->busy);
    store_.deleteFolder(modelName);
}

// MARK: - Download and load

void TranscriptionClientLive::downloadModel(const std::string& modelName,
                                            const ProgressCallback& progress,
                                            std::stop_token stop) {
    ensureModelLoaded(modelName, progress, std::move(stop));
}

void TranscriptionClientLive::ensureModelLoaded(const std::string& modelName,
                                                const ProgressCallback& callback,
                                                std::stop_token stop) {
    if (isParakeet(modelName) || isQwen3(modelName)) {
        (isParakeet(modelName) ? configuration_.parakeet : configuration_.qwen3)
            .ensureLoaded(modelName, callback);
        std::lock_guard lock(mutex_);
        currentModelName_ = modelName;
        return;
    }
    const std::string resolved = resolveModelName(modelName, stop);
    if (WhisperModelStore::sanitizedName(resolved).empty()) {
        throw DomainError(std::string(kDomain), -3, "Cannot download model: Empty model name");
    }
    Progress progress{100, 0};
    report(progress, callback, 0);
    DictovaLog::models().info("Preparing model download and load for %s", resolved);
    auto repository = configuration_.selectedModelRepo();
    if (repository && repository->empty()) {
        repository.reset();
    }

    // One download and load of a model at a time; a later caller waits, then finds the
    // model on disk.
    auto flight = flightFor(resolved);
    while (!flight->busy.try_lock_for(std::chrono::milliseconds(50))) {
        if (stop.stop_requested()) {
            throw URLError(URLError::cancelled, "The download was cancelled.");
        }
    }
    std::unique_lock held(flight->busy, std::adopt_lock);
    LinkedStop linked(stop);
    {
        std::lock_guard lock(mutex_);
        flight->stop = linked.source();
    }

    if (store_.health(resolved) == ModelHealthStatus::downloaded()) {
        report(progress, callback, 50);
    } else {
        downloadModelFiles(resolved, repository, progress, callback, linked.token());
    }
    loadWhisperEngine(resolved, progress, callback);
    report(progress, callback, 100);
}

void TranscriptionClientLive::downloadModelFiles(const std::string& modelName,
                                                 const std::optional<std::string>& repository,
                                                 Progress& progress,
                                                 const ProgressCallback& callback,
                                                 std::stop_token stop) {
    const auto destination = store_.modelPath(modelName);
    const auto health = store_.health(modelName);
    if (fs::exists(fs::symlink_status(destination))) {
        if (health == ModelHealthStatus::downloaded()) {
            return;
        }
        fs::remove_all(destination);
    }
    if (health == ModelHealthStatus::downloaded()) {
        return;
    }
    const auto& log = DictovaLog::models();
    log.info("Downloading model %s", modelName);
    fs::create_directories(destination.parent_path());
    try {
        if (repository && *repository != WhisperModelRepository::defaultRepository) {
            HubRepository::downloadCustomRepo(*repository, destination, progress, stop);
        } else {
            const auto folder = WhisperModelRepository::download(
                modelName, destination,
                [&](double fraction) {
                    report(progress, callback, static_cast<std::int64_t>(fraction * 0.5 * 100.0));
                },
                stop);
            try {
                fs::create_directories(destination);
                moveFolderContents(folder, destination);
            } catch (...) {
                std::error_code ignored;
                fs::remove_all(folder, ignored);
                throw;
            }
            std::error_code ignored;
            fs::remove_all(folder, ignored);  // our own temporary folder, empty by now
        }
        log.info("Downloaded model to %s", destination.string());
    } catch (const std::exception& error) {
        std::error_code exists;
        if (fs::exists(fs::symlink_status(destination, exists))) {
            std::error_code removal;
            fs::remove_all(destination, removal);
            if (removal) {
                log.error("Failed to clean up partial download at %s: %s", destination.string(),
                          removal.message());
            }
        }
        log.error("Error downloading model %s: %s", modelName, std::string(error.what()));
        throw;
    }
}

void TranscriptionClientLive::loadWhisperEngine(const std::string& modelName, Progress& progress,
                                                const ProgressCallback& callback) {
    report(progress, callback, 50);
    const auto file = store_.modelFile(modelName).value_or(
        store_.modelPath(modelName) / WhisperModelRepository::modelFileName(modelName));
    std::shared_ptr<WhisperEngine> engine;
    try {
        engine = configuration_.createWhisperEngine(file);
    } catch (const EngineError& error) {
        // A file that is no whole model stays unusable until it is downloaded again; the
        // model list must not go on showing it as downloaded.
        if (SpeechModelCache::noteFailedCheck(error, file, DictovaLog::models())) {
            DictovaLog::models().error("Model %s failed its check: %s", modelName,
                                       std::string(error.what()));
        }
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        whisperEngine_ = std::move(engine);
        currentModelName_ = modelName;
    }
    report(progress, callback, 100);
    DictovaLog::models().info("Loaded model %s", modelName);
}

}  // namespace dictova
