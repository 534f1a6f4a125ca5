#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "clients/speech_models/ModelLoadProgress.h"
#include "clients/speech_models/SpeechAudioFile.h"
#include "core/log/Logger.h"

// The steps every speech client takes the same way around its own engine, so the journal and
// the progress read alike whichever engine runs.
namespace dictova::SpeechModelSteps {

// One load of a model variant: "Starting <engine> load", the started report, `makeEngine`
// (which downloads what is missing and builds the engine, measuring the folder meanwhile),
// then `install` and the finished report. The folder measuring stops whichever way it ends, so
// no estimate follows a failure or the installed engine.
template <class MakeEngine, class Install>
void load(const Logger& logger, std::string_view engineName, const std::string& modelName,
          ModelLoadProgress& progress, MakeEngine&& makeEngine, const Install& install) {
    const auto start = std::chrono::steady_clock::now();
    logger.notice("Starting %{public}s load variant=%s", engineName, modelName);
    progress.report(ModelLoadProgress::started);
    try {
        auto engine = std::forward<MakeEngine>(makeEngine)();
        progress.stopPolling();
        install(std::move(engine));
    } catch (...) {
        progress.stopPolling();
        throw;
    }
    progress.report(ModelLoadProgress::finished);
    logger.notice("%{public}s ensureLoaded completed in %.2fs", engineName, secondsSince(start));
}

// One recognition of a recording: reads it as 16 kHz mono and hands the samples to
// `recognize`, logging the file and the time taken.
template <class Recognize>
std::string transcribe(const Logger& logger, std::string_view engineName,
                       const std::filesystem::path& audioFile, Recognize&& recognize) {
    const auto start = std::chrono::steady_clock::now();
    logger.notice("Transcribing with %{public}s file=%s", engineName,
                  audioFile.filename().string());
    const auto samples = SpeechAudioFile::readMono16k(audioFile);
    std::string text = std::forward<Recognize>(recognize)(samples);
    logger.info("%{public}s transcription finished in %.2fs", engineName, secondsSince(start));
    return text;
}

}  // namespace dictova::SpeechModelSteps
